// The order of a file's chunks kept on the way out, whichever worker finishes first.
#ifndef STEMKIT_ENGINE_ORDERED_WRITER_HPP
#define STEMKIT_ENGINE_ORDERED_WRITER_HPP

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "byte_sink.hpp"

namespace stemkit::engine {

// Writes the chunks of a file in order without making a worker wait for its turn: a worker
// whose chunk is not next leaves it here and goes on with another chunk, and whoever writes
// the chunk before it writes it too. Each worker has `buffers_per_worker` output buffers,
// takes the first whose chunk is written (written() tells without waiting), and waits only
// when none is. Chunks are handed out in order, so the chunks not yet written are always
// within `workers * buffers_per_worker` of the turn: each has its own place and condition
// variable, index modulo that.
class OrderedWriter {
 public:
  // Enough for the others to go on while one worker's thread is preempted for a time slice
  // (a few milliseconds, tens of chunks) on a machine busier than its processors: with 2,
  // `-j 8` on such a machine took 1.2 to 1.4 times as long as with 16. Only the buffers a
  // worker needed are ever touched: at 15 threads a peak of about 27 MB on a file and on a
  // pipe (50 MB on a pipe when each worker went round all 16).
  static constexpr unsigned buffers_per_worker = 16;

  OrderedWriter(ByteSink& output, unsigned workers)
      : output_(output), places_(std::size_t{workers} * buffers_per_worker) {}

  void start_file() {
    const std::lock_guard lock(mutex_);
    turn_ = 0;
    written_before_.store(0, std::memory_order_release);
    end_ = UINT64_MAX;
    for (Place& place : places_) place.waiting = false;
  }

  // Hands over the output of chunk `index`, which must stay untouched until
  // wait_until_written(index) returns. Writes it, and the chunks left after it, if its turn
  // has come. Returns false once writing has failed.
  bool submit(std::uint64_t index, const char* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    if (failed_) return false;
    if (index >= end_) return true;
    if (turn_ != index) {
      Place& place = place_of(index);
      place.index = index;
      place.data = data;
      place.size = size;
      place.waiting = true;
      return true;
    }
    for (;;) {
      lock.unlock();
      const bool written = output_.write_all(data, size);
      const int error = errno;
      lock.lock();
      if (!written) {
        failed_ = true;
        error_ = error;
        lock.unlock();
        wake_all();
        return false;
      }
      Condition& done = place_of(turn_).written;
      ++turn_;
      written_before_.store(turn_, std::memory_order_release);
      done.notify_all();
      Place& next = place_of(turn_);
      if (turn_ >= end_ || !next.waiting || next.index != turn_) return true;
      next.waiting = false;
      data = next.data;
      size = next.size;
    }
  }

  // Writes part of the output of chunk `index` at once, waiting for its turn first; the rest
  // follows by submit(index, ...). Returns false once writing has failed.
  bool write_in_turn(std::uint64_t index, const char* data, std::size_t size) {
    {
      std::unique_lock lock(mutex_);
      if (index != 0) {
        place_of(index - 1).written.wait(
            lock, [&] { return turn_ >= index || failed_ || index >= end_; });
      }
      if (failed_) return false;
      if (index >= end_) return true;
    }
    // The turn is this chunk's until it is submitted: nobody else writes meanwhile.
    if (output_.write_all(data, size)) return true;
    const int error = errno;
    {
      const std::lock_guard lock(mutex_);
      failed_ = true;
      error_ = error;
    }
    wake_all();
    return false;
  }

  // Waits until the output of chunk `index` is no longer needed: written, dropped after a
  // read error, or never to be written because writing failed.
  void wait_until_written(std::uint64_t index) {
    std::unique_lock lock(mutex_);
    place_of(index).written.wait(lock, [&] { return turn_ > index || failed_ || index >= end_; });
  }

  // Whether the output of chunk `index` is written, without waiting or locking, so that a
  // worker can take the first of its buffers that is free. False also once writing has
  // stopped; wait_until_written then returns at once.
  bool written(std::uint64_t index) const {
    return written_before_.load(std::memory_order_acquire) > index;
  }

  // Reading failed at chunk `index`: it and the chunks after it are never written.
  void end_file_at(std::uint64_t index) {
    {
      const std::lock_guard lock(mutex_);
      end_ = std::min(end_, index);
    }
    wake_all();
  }

  // Stops all writing, as a failed write does, for a run that cannot go on.
  void abandon() {
    {
      const std::lock_guard lock(mutex_);
      failed_ = true;
    }
    wake_all();
  }

  bool failed() {
    const std::lock_guard lock(mutex_);
    return failed_;
  }
  int error() {
    const std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  using Condition = std::condition_variable;
  struct Place {
    std::uint64_t index = 0;
    const char* data = nullptr;
    std::size_t size = 0;
    bool waiting = false;
    Condition written;
  };

  Place& place_of(std::uint64_t index) { return places_[index % places_.size()]; }

  void wake_all() {
    for (Place& place : places_) place.written.notify_all();
  }

  ByteSink& output_;
  std::mutex mutex_;
  std::vector<Place> places_;
  std::uint64_t turn_ = 0;
  // turn_, for written(): a release store after each write, so the buffer is free to reuse.
  std::atomic<std::uint64_t> written_before_{0};
  std::uint64_t end_ = UINT64_MAX;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace stemkit::engine

#endif  // STEMKIT_ENGINE_ORDERED_WRITER_HPP
