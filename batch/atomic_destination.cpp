#include "atomic_destination.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "lexicon/word_lists.hpp"

namespace stemkit::batch {
namespace {

// The temporary file to remove when a signal ends the run; empty when there is none.
std::mutex temporary_mutex;
std::string temporary_to_remove;
// Whether a progress line stands on standard error, to be cleared when a signal ends the run.
bool progress_line_shown = false;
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
      if (!temporary_to_remove.empty()) unlink(temporary_to_remove.c_str());
      temporary_to_remove.clear();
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

// Where a symbolic link at `path` finally leads (the path itself when it is none), so that
// the file replaced is the link's target and the link stays. A link that leads nowhere yet
// gives the path of the file it names; a loop gives ELOOP.
bool follow_links(std::string& path, int& error) {
  for (int followed = 0; followed < 40; ++followed) {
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

// The temporary file's name pattern, beside `path`: the file's name with a dot in front and a
// random tail, its name cut short when the whole would pass the directory's limit.
std::string temporary_pattern(const std::string& directory, const std::string& base) {
  const std::string tail = ".stemkit-XXXXXX";
  long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  const std::size_t room =
      static_cast<std::size_t>(longest) -
      std::min<std::size_t>(static_cast<std::size_t>(longest), 1 + tail.size());
  return directory + "/." + base.substr(0, room) + tail;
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
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      failure = failure_of(path, errno);
      return false;
    }
    owns_fd_ = true;
    return true;
  }
  int link_error = 0;
  if (!follow_links(path_, link_error)) {
    failure = failure_of(path, link_error);
    return false;
  }
  const std::string directory = directory_of(path_);
  std::string pattern = temporary_pattern(directory, base_name_of(path_));
  if (pattern.size() >= PATH_MAX) {
    failure = failure_of(path, ENAMETOOLONG);
    return false;
  }
  if (!watch_for_interruption(failure)) return false;
  const std::lock_guard lock(temporary_mutex);
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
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
  temporary_path_ = pattern;
  temporary_to_remove = pattern;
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
  if (temporary_path_.empty()) {
    if (owns_fd_ && close(fd_) != 0) {
      failure = failure_of(name_, errno);
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    return true;
  }
  if (fsync(fd_) != 0 || close(fd_) != 0) {
    failure = failure_of(name_, errno);
    fd_ = -1;
    discard();
    return false;
  }
  fd_ = -1;
  const std::lock_guard lock(temporary_mutex);
  if (temporary_to_remove.empty()) return false;  // a signal is ending the run
  const bool renamed = rename(temporary_path_.c_str(), path_.c_str()) == 0;
  if (!renamed) {
    failure = failure_of(name_, errno);
    unlink(temporary_path_.c_str());
  }
  temporary_to_remove.clear();
  temporary_path_.clear();
  return renamed;
}

void AtomicDestination::discard() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_path_.empty()) {
    const std::lock_guard lock(temporary_mutex);
    unlink(temporary_path_.c_str());
    temporary_to_remove.clear();
    temporary_path_.clear();
  }
}

}  // namespace stemkit::batch
