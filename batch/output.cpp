#include "output.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

namespace stemkit::batch {
namespace {

// The temporary file to remove when a signal ends the run; empty when there is none.
std::mutex temporary_mutex;
std::string temporary_to_remove;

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
      std::signal(signal_number, SIG_DFL);
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, signal_number);
      pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
      raise(signal_number);
    }
  }
}

// Must run before any other thread starts, so that they all inherit the blocked signals.
void start_signal_watch() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    // A signal our parent had us ignore stays ignored, as for any filter.
    if (previous.sa_handler != SIG_IGN) sigaddset(&signals, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(remove_temporary_on_signal, signals).detach();
}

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

std::string describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

Output::~Output() {
  discard();
}

bool Output::open(const std::string& path, std::string& error) {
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
      error = describe(path, errno);
      return false;
    }
    owns_fd_ = true;
    return true;
  }
  std::string pattern = directory_of(path) + "/." + base_name_of(path) + ".stemkit-XXXXXX";
  if (pattern.size() > PATH_MAX) {
    error = describe(path, ENAMETOOLONG);
    return false;
  }
  start_signal_watch();
  const std::lock_guard lock(temporary_mutex);
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error = describe(path, errno);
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

bool Output::write_all(const char* data, std::size_t size) const {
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

bool Output::commit(std::string& error) {
  if (temporary_path_.empty()) {
    if (owns_fd_ && close(fd_) != 0) {
      error = describe(name_, errno);
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    return true;
  }
  if (fsync(fd_) != 0 || close(fd_) != 0) {
    error = describe(name_, errno);
    fd_ = -1;
    discard();
    return false;
  }
  fd_ = -1;
  const std::lock_guard lock(temporary_mutex);
  if (temporary_to_remove.empty()) return false;  // a signal is ending the run
  if (rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    error = describe(name_, errno);
    unlink(temporary_path_.c_str());
  }
  temporary_to_remove.clear();
  temporary_path_.clear();
  return error.empty();
}

void Output::discard() {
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
