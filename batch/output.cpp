#include "output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <climits>
#include <cstring>

namespace stemkit::batch {
namespace {

// The temporary file for the signal handler to remove; empty when there is none. Written
// only while the handlers are not installed, or before they can run on it.
char temporary_to_remove[PATH_MAX + 1];

extern "C" void remove_temporary_and_die(int signal_number) {
  if (temporary_to_remove[0] != '\0') unlink(temporary_to_remove);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

void install_signal_cleanup() {
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_die;
  sigfillset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    // A signal our parent had us ignore stays ignored, as for any filter.
    if (previous.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  }
}

void block_cleanup_signals(bool block) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal_number);
  pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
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
  block_cleanup_signals(true);
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int open_error = errno;
    block_cleanup_signals(false);
    error = describe(path, open_error);
    return false;
  }
  temporary_path_ = pattern;
  std::memcpy(temporary_to_remove, pattern.c_str(), pattern.size() + 1);
  install_signal_cleanup();
  block_cleanup_signals(false);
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
  if (rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    error = describe(name_, errno);
    discard();
    return false;
  }
  block_cleanup_signals(true);
  temporary_to_remove[0] = '\0';
  temporary_path_.clear();
  block_cleanup_signals(false);
  return true;
}

void Output::discard() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_path_.empty()) {
    block_cleanup_signals(true);
    unlink(temporary_path_.c_str());
    temporary_to_remove[0] = '\0';
    temporary_path_.clear();
    block_cleanup_signals(false);
  }
}

}  // namespace stemkit::batch
