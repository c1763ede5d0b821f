#include "atomic_destination.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "lexicon/word_lists.hpp"

namespace stemkit::filter {
namespace {

// The temporary file to remove when a signal ends the run, by its name in the directory
// open as `temporary_directory`; empty when there is none.
std::mutex temporary_mutex;
std::string temporary_to_remove;
int temporary_directory = -1;
// Whether a progress line stands on standard error, to be cleared when a signal ends the run.
bool progress_line_shown = false;
// Taken for each piece of progress written, and by the signal thread to clear the line.
std::mutex progress_mutex;
bool signals_watched = false;

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one thread that waits
// for them: it removes the temporary file, then lets the signal end the process as it would
// have. Waiting in a thread, not a handler, keeps the removal out of signal context.
[[noreturn]] void remove_temporary_on_signal(sigset_t signals) {
  for (;;) {
    int signal_number = 0;
    if (sigwait(&signals, &signal_number) != 0) continue;
    {
      const std::lock_guard lock(temporary_mutex);
      if (!temporary_to_remove.empty()) {
        unlinkat(temporary_directory, temporary_to_remove.c_str(), 0);
      }
      temporary_to_remove.clear();
      // Held until the signal ends the process: no progress is drawn after the clearing.
      const std::lock_guard progress_lock(progress_mutex);
      constexpr std::string_view clear_line = "\r\x1b[K";
      if (progress_line_shown && write(STDERR_FILENO, clear_line.data(), clear_line.size()) < 0) {
        // Nothing more to do for a courtesy on the way out.
      }
      std::signal(signal_number, SIG_DFL);
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, signal_number);
      pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
      raise(signal_number);
    }
  }
}

}  // namespace

bool watch_for_interruption(Failure& failure) {
  if (signals_watched) return true;
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    // A signal our parent had us ignore stays ignored, as for any filter.
    if (previous.sa_handler != SIG_IGN) sigaddset(&signals, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    std::thread(remove_temporary_on_signal, signals).detach();
  } catch (const std::system_error& refused) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    failure = failure_of("cannot start a thread", refused.code().value());
    return false;
  }
  signals_watched = true;
  return true;
}

void clear_progress_line_on_interruption(bool shown) {
  const std::lock_guard lock(temporary_mutex);
  progress_line_shown = shown;
}

void write_progress_text(std::string_view text) {
  const std::lock_guard lock(progress_mutex);
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nothing to do: progress is a courtesy.
  }
}

namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file's name beside `base` in the directory `directory`: the file's name with
// a dot in front and a random tail, its name cut short when the whole would pass the
// directory's limit. Made relative to the open directory, so that a path as long as the
// system allows stays usable however long the directory's own path is.
int create_temporary(int directory, const std::string& base, std::string& name) {
  constexpr std::string_view tail = ".stemkit-";
  constexpr std::size_t random_letters = 6;
  long longest = fpathconf(directory, _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  const std::size_t room =
      static_cast<std::size_t>(longest) -
      std::min<std::size_t>(static_cast<std::size_t>(longest), 1 + tail.size() + random_letters);
  constexpr std::string_view letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = "." + base.substr(0, room) + std::string(tail);
    for (std::size_t k = 0; k < random_letters; ++k) name += letters[entropy() % letters.size()];
    const int fd =
        openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The descriptor that `path` names as /dev/stdout, /dev/fd/N or /proc/self/fd/N do (the
// process's own descriptors), or -1 when it names none.
int descriptor_named_by(std::string_view path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view digits = path.substr(prefix.size());
    int descriptor = -1;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
    if (error == std::errc{} && end == digits.data() + digits.size() && !digits.empty()) {
      return descriptor;
    }
  }
  return -1;
}

// Where a symbolic link at `path` finally leads (the path itself when it is none), so that
// the file replaced is the link's target and the link stays. A link that leads nowhere yet
// gives the path of the file it names; a loop gives ELOOP. Stops early at a path that names
// one of the process's descriptors, setting `descriptor`.
bool follow_links(std::string& path, int& descriptor, int& error) {
  for (int followed = 0; followed < 40; ++followed) {
    descriptor = descriptor_named_by(path);
    if (descriptor >= 0) return true;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::string target(PATH_MAX, '\0');
    const ssize_t size = readlink(path.c_str(), target.data(), target.size());
    if (size < 0) {
      error = errno;
      return false;
    }
    target.resize(static_cast<std::size_t>(size));
    if (!target.starts_with('/') && path.find('/') != std::string::npos) {
      target.insert(0, path, 0, path.rfind('/') + 1);
    }
    path = target;
  }
  error = ELOOP;
  return false;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

AtomicDestination::~AtomicDestination() {
  discard();
}

bool AtomicDestination::open(const std::string& path, Failure& failure) {
  if (path.empty()) {
    fd_ = STDOUT_FILENO;
    name_ = "standard output";
    return true;
  }
  name_ = path;
  path_ = path;
  int descriptor = -1;
  int link_error = 0;
  if (!follow_links(path_, descriptor, link_error)) {
    failure = failure_of(path, link_error);
    return false;
  }
  // A descriptor already open is written through, as a shell's redirection of standard
  // output would be: a file it appends to keeps what it holds, and what comes after.
  if (descriptor >= 0) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      failure = failure_of(path, EBADF);
      return false;
    }
    fd_ = descriptor;
    return true;
  }
  struct stat existing {};
  const bool exists = stat(path_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      failure = failure_of(path, errno);
      return false;
    }
    owns_fd_ = true;
    return true;
  }
  // The very file standard output writes to is written through standard output, for the
  // same reason.
  struct stat standard_output {};
  if (exists && fstat(STDOUT_FILENO, &standard_output) == 0 &&
      same_file(existing, standard_output)) {
    fd_ = STDOUT_FILENO;
    return true;
  }
  const std::string directory = directory_of(path_);
  directory_fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd_ < 0) {
    failure = failure_of(path, errno);
    return false;
  }
  base_name_ = base_name_of(path_);
  if (!watch_for_interruption(failure)) return false;
  const std::lock_guard lock(temporary_mutex);
  std::string temporary;
  fd_ = create_temporary(directory_fd_, base_name_, temporary);
  if (fd_ < 0) {
    const int why = errno;
    failure = failure_of(path, why);
    if (why == EACCES || why == EROFS || why == EPERM) {
      failure = {directory, "cannot create the temporary file that replaces " +
                                lexicon::printable(path) +
                                " whole once all is written: " + std::strerror(why)};
    }
    return false;
  }
  temporary_name_ = temporary;
  temporary_to_remove = temporary;
  temporary_directory = directory_fd_;
  owns_fd_ = true;
  // The new file gets the old one's permissions, or those a new file would get.
  mode_t mode = existing.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
  return true;
}

bool AtomicDestination::write_all(const char* data, std::size_t size) {
  while (size != 0) {
    const ssize_t put = write(fd_, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool AtomicDestination::commit(Failure& failure) {
  if (temporary_name_.empty()) {
    if (owns_fd_ && close(fd_) != 0) {
      failure = failure_of(name_, errno);
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    return true;
  }
  // On the disk before it takes the old file's name, so that a crash leaves one or the other.
  if (fsync(fd_) != 0 || close(fd_) != 0) {
    failure = failure_of(name_, errno);
    fd_ = -1;
    discard();
    return false;
  }
  fd_ = -1;
  const std::lock_guard lock(temporary_mutex);
  if (temporary_to_remove.empty()) return false;  // a signal is ending the run
  const bool renamed =
      renameat(directory_fd_, temporary_name_.c_str(), directory_fd_, base_name_.c_str()) == 0;
  if (!renamed) {
    failure = failure_of(name_, errno);
    unlinkat(directory_fd_, temporary_name_.c_str(), 0);
  }
  temporary_to_remove.clear();
  temporary_name_.clear();
  return renamed;
}

void AtomicDestination::discard() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  const std::lock_guard lock(temporary_mutex);
  if (!temporary_name_.empty()) {
    unlinkat(directory_fd_, temporary_name_.c_str(), 0);
    temporary_to_remove.clear();
    temporary_name_.clear();
  }
  if (directory_fd_ >= 0) close(directory_fd_);
  directory_fd_ = -1;
}

}  // namespace stemkit::filter
