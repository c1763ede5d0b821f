/*
 * Starts a program as a child process, on pipes or on a pseudo-terminal, collects what it writes
 * and records how it ended. Each runner forks and calls execv in the child, while the parent loops
 * on poll and hands over the input when due. wait_for_child then reaps the child and fills in the
 * result. The terminal runners read through read_terminal, whose short wait lets them also watch
 * the clock and kill a program that outlasts 20 seconds. Separately, screen_of replays terminal
 * bytes into the text they leave on the screen.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill() is declared here
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "ignore_sigpipe.hpp"

namespace stemkit::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The pointers refer to the strings in `argv`, which must outlive them; execv needs the null
// pointer at the end.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Retries when a signal interrupts the wait. Only one of the two fields is set: after a normal
// exit `signal` stays 0, and after a fatal signal `exit_status` stays -1.
void wait_for_child(pid_t pid, ProgramResult& result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Runs in the child, so a failure leaves through _exit with status 126 instead of throwing. The
// callers pass no O_CREAT, so the file must already exist.
void redirect(const std::string& path, int flags, int target) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0 || dup2(fd, target) < 0) _exit(126);
  close(fd);
}

// Waits up to 100 ms for what the program writes to its terminal and appends it to `out`;
// false once the program has exited and closed the terminal (read gives EIO).
bool read_terminal(int terminal, std::string& out) {
  pollfd fd{terminal, POLLIN, 0};
  // A timeout or an interrupted poll counts as "still running", which lets the caller check its
  // deadline.
  if (poll(&fd, 1, 100) <= 0) return true;
  char chunk[4096];
  const ssize_t got = read(terminal, chunk, sizeof chunk);
  if (got <= 0) return false;
  out.append(chunk, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input,
                          const ProgramOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec removes the original descriptors at execv, while the dup2 copies stay. Otherwise
  // the program would hold the write end of its own input pipe and never see end of input.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // An ignored signal stays ignored across execv, so the default is restored for the program.
    signal(SIGPIPE, SIG_DFL);
    // close_stdin takes precedence over stdin_path, and either one leaves the input pipe without a
    // reader.
    if (options.close_stdin) {
      close(STDIN_FILENO);
    } else if (!options.stdin_path.empty()) {
      redirect(options.stdin_path, O_RDONLY, STDIN_FILENO);
    } else {
      dup2(in_pipe[0], STDIN_FILENO);
    }
    if (!options.stdout_path.empty()) {
      redirect(options.stdout_path, O_WRONLY, STDOUT_FILENO);
    } else {
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    std::vector<char*> args = c_argv(argv);
    execv(args[0], args.data());
    // Reached only when execv fails; the caller sees exit status 127.
    _exit(127);
  }
  // While the parent held a write end of the output pipes, reading them would never reach end of
  // file and the loop below would not finish.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  const IgnoreSigpipe no_sigpipe;
  ProgramResult result;
  std::size_t written = 0;
  int to_child = in_pipe[1];
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  } else {
    // A blocking write of a large input could stall here while the program stalls on a full output
    // pipe that nobody is draining.
    fcntl(to_child, F_SETFL, O_NONBLOCK);
  }
  int from_out = out_pipe[0];
  int from_err = err_pipe[0];
  char chunk[1 << 16];
  while (from_out >= 0 || from_err >= 0) {
    // poll skips entries whose descriptor is negative, so setting a closed one to -1 takes it out
    // of the wait.
    pollfd fds[3] = {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? from_out : from_err;
      // Any event leads to a read, because a hang-up without POLLIN still has to be seen as end of
      // file.
      if (fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(got));
      } else {
        close(fd);
        fd = -1;
      }
    }
    if (to_child >= 0 && fds[2].revents != 0) {
      // A write may take only part: if 65536 of 100000 bytes go first, the next write sends the
      // remaining 34464. An event without POLLOUT means the reader is gone and is treated as a
      // failed write.
      const ssize_t put = (fds[2].revents & POLLOUT) != 0
                              ? write(to_child, input.data() + written, input.size() - written)
                              : -1;
      if (put > 0) written += static_cast<std::size_t>(put);
      if (put < 0 || written == input.size()) {  // done, or the child stopped reading
        close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  wait_for_child(pid, result);
  return result;
}

// Output and error share the terminal, so both arrive in `out` and `err` stays empty.
ProgramResult run_on_terminal(const std::vector<std::string>& argv, const std::string& wait_for,
                              const std::string& keystrokes) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) fail("forkpty");
  if (pid == 0) {
    std::vector<char*> args = c_argv(argv);
    execv(args[0], args.data());
    _exit(127);
  }
  ProgramResult result;
  bool typed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (!typed && result.out.find(wait_for) != std::string::npos) {
      if (write(terminal, keystrokes.data(), keystrokes.size()) < 0) fail("write to terminal");
      typed = true;
    }
    // After this kill, wait_for_child reports SIGKILL in `signal`, which is how a caller can tell
    // a timeout.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (!read_terminal(terminal, result.out)) break;
  }
  close(terminal);
  wait_for_child(pid, result);
  return result;
}

PipedInputTerminalRun run_on_terminal_with_piped_input(const std::vector<std::string>& argv,
                                                       const std::string& wait_for,
                                                       const std::string& input, int patience) {
  const IgnoreSigpipe guard;
  int in_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) fail("pipe");
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) fail("forkpty");
  if (pid == 0) {
    // forkpty has put all three standard streams on the terminal; this moves only standard input
    // to the pipe.
    if (dup2(in_pipe[0], STDIN_FILENO) < 0) _exit(126);
    std::vector<char*> args = c_argv(argv);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in_pipe[0]);
  PipedInputTerminalRun run;
  int to_child = in_pipe[1];
  const auto give_up_waiting = std::chrono::steady_clock::now() + std::chrono::seconds(patience);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (to_child >= 0) {
      const bool shown = run.result.out.find(wait_for) != std::string::npos;
      // Input goes out once, when the text appears or patience runs out. Closing the pipe
      // afterwards gives the program its end of input, even when `input` is empty.
      if (shown || std::chrono::steady_clock::now() > give_up_waiting) {
        run.shown_before_input = shown;
        if (!input.empty() && write(to_child, input.data(), input.size()) < 0) {
          // The program may have stopped reading; what it showed tells.
        }
        close(to_child);
        to_child = -1;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (!read_terminal(terminal, run.result.out)) break;
  }
  if (to_child >= 0) close(to_child);
  close(terminal);
  wait_for_child(pid, run.result);
  return run;
}

// Keeps a cursor and overwrites in place: "abc", a carriage return, "X" and ESC [ K give "Xbc",
// then "X".
std::string screen_of(const std::string& shown) {
  std::vector<std::string> lines(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char byte = shown[i];
    // Looked up again for each byte, since adding a line may move the others in memory.
    std::string& line = lines[row];
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      // A line feed keeps the column, so "ab\ncd" without a carriage return puts "cd" under column
      // 2, after two blanks.
      if (++row == lines.size()) lines.emplace_back();
    } else if (byte == '\b') {
      if (column != 0) --column;
    } else if (byte == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
      // Skips parameters up to the final byte, 0x40 to 0x7e. A sequence cut off by the end of
      // `shown` ends the loop.
      std::size_t end = i + 2;
      while (end < shown.size() && (shown[end] < 0x40 || shown[end] > 0x7e)) ++end;
      if (end < shown.size() && shown[end] == 'K' && line.size() > column) line.resize(column);
      i = end;
    } else {
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = byte;
    }
  }
  std::string screen;
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    screen += line + '\n';
  }
  while (screen.ends_with("\n\n")) screen.pop_back();
  // A screen with nothing on it has shrunk to a single newline by now and is returned as an empty
  // string.
  return screen == "\n" ? std::string() : screen;
}

}  // namespace stemkit::testing
