/*
 * Pumps data through a child process without holding the whole stream: input is pulled from
 * `source` one chunk at a time, and output goes to `sink` as it is read. A single poll loop serves
 * all three pipes, so neither side can block the other for good. Once they are closed, wait4
 * supplies both the exit status and the peak memory use.
 */
#include "stream_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction is declared here
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "ignore_sigpipe.hpp"

namespace stemkit::testing {
namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 16;
// Checked before each append, so the kept text can pass the limit by less than one chunk. Later
// bytes are still read but dropped, which keeps the program from blocking on a full pipe.
constexpr std::size_t stderr_limit = std::size_t{1} << 20;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The resident size of process `pid` now, from /proc, or 0 when it cannot be read.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number starts after the six characters of "VmRSS:"; strtol skips the blanks before it
    // and stops at the unit.
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace

StreamResult stream_program(const std::vector<std::string>& argv, const InputSource& source,
                            const OutputSink& sink) {
  const IgnoreSigpipe ignore_sigpipe;
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  int to_child = in_pipe[1];
  int from_out = out_pipe[0];
  int from_err = err_pipe[0];
  fcntl(to_child, F_SETFL, O_NONBLOCK);

  StreamResult result;
  std::vector<char> pending(chunk_size);
  std::size_t pending_start = 0;
  std::size_t pending_end = 0;
  std::vector<char> chunk(chunk_size);
  while (from_out >= 0 || from_err >= 0 || to_child >= 0) {
    // Asks for more only when the last chunk has been written in full. If a write takes 4096 of
    // 65536 bytes, the other 61440 go out first.
    if (to_child >= 0 && pending_start == pending_end) {
      pending_start = 0;
      pending_end = source(pending.data(), pending.size());
      if (pending_end == 0) {
        // Measured before the pipe is closed, because the program may exit as soon as it sees end
        // of input.
        result.rss_when_input_ended_kib = resident_kib(pid);
        close_fd(to_child);
      }
    }
    pollfd fds[3] = {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (to_child >= 0 && fds[2].revents != 0) {
      const ssize_t put =
          write(to_child, pending.data() + pending_start, pending_end - pending_start);
      if (put >= 0) {
        pending_start += static_cast<std::size_t>(put);
      } else if (errno == EPIPE) {
        // `source` is not called again after this, and rss_when_input_ended_kib keeps its 0.
        close_fd(to_child);  // the program stopped reading
      } else if (errno != EAGAIN && errno != EINTR) {
        fail("write");
      }
    }
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? from_out : from_err;
      if (fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fd, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail("read");
      if (got == 0) {
        close_fd(fd);
      } else if (i == 0) {
        // The view points into `chunk`, which the next read overwrites, so the sink must copy
        // whatever it wants to keep.
        sink(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
      } else if (result.err.size() < stderr_limit) {
        result.err.append(chunk.data(), static_cast<std::size_t>(got));
      }
    }
  }

  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this child alone, where getrusage would combine all children waited
  // for.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4");
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.peak_rss_kib = usage.ru_maxrss;
  return result;
}

}  // namespace stemkit::testing
