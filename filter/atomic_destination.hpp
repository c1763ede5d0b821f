// The destination of -o: a regular file replaced atomically, whole or not at all; or standard
// output or a device, written directly.
#ifndef STEMKIT_FILTER_ATOMIC_DESTINATION_HPP
#define STEMKIT_FILTER_ATOMIC_DESTINATION_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/byte_sink.hpp"
#include "failure.hpp"

namespace stemkit::filter {

// A regular file (existing or not) is written to a temporary file beside it, renamed over it
// by commit(); a symbolic link is followed and its target replaced. If the run fails, or ends
// by SIGINT, SIGTERM or SIGHUP, the temporary file is removed and the old file is left as it
// was. Anything else (standard output, /dev/null, a FIFO, a path naming an open descriptor
// such as /dev/stdout or /dev/fd/3, the file standard output writes to) is written directly.
// SIGINT, SIGTERM and SIGHUP are then taken by a thread of their own, which cleans up before
// the signal ends the process as it would have: the temporary file of an AtomicDestination
// goes, and a progress line is cleared. Must be called before any other thread starts; false,
// with `failure` set, when the thread cannot be started. AtomicDestination::open calls it when
// it needs it.
bool watch_for_interruption(Failure& failure);
void clear_progress_line_on_interruption(bool shown);
// Writes progress text on standard error under a lock the signal thread holds from clearing
// the line until the signal ends the process, so that nothing is drawn after the clearing.
void write_progress_text(std::string_view text);

class AtomicDestination final : public engine::ByteSink {
 public:
  AtomicDestination() = default;
  AtomicDestination(const AtomicDestination&) = delete;
  AtomicDestination& operator=(const AtomicDestination&) = delete;
  ~AtomicDestination();

  // Opens `path`, or standard output when it is empty; false, with `failure` set, when it
  // cannot.
  bool open(const std::string& path, Failure& failure);

  // Writes all of `size` bytes; on failure returns false with errno set.
  bool write_all(const char* data, std::size_t size) override;

  // Flushes and, for a regular file, renames the temporary file over it.
  bool commit(Failure& failure);

  // Gives up: removes the temporary file, leaving the old file as it was.
  void discard();

  // The descriptor written to, once open.
  int descriptor() const { return fd_; }

  // "standard output" or the path, for messages.
  const std::string& name() const { return name_; }

  // Whether a regular file is being replaced whole: then any failure must leave it as it was.
  bool replaces_file() const { return !temporary_name_.empty(); }

 private:
  int fd_ = -1;
  bool owns_fd_ = false;
  std::string name_;
  std::string path_;
  // When a regular file is replaced: its directory, open, and the names of the file and of
  // the temporary file in it (empty unless writing a regular file atomically).
  int directory_fd_ = -1;
  std::string base_name_;
  std::string temporary_name_;
};

}  // namespace stemkit::filter

#endif  // STEMKIT_FILTER_ATOMIC_DESTINATION_HPP
