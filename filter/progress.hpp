// A one-line progress display on standard error: bytes done, percent, rate.
#ifndef STEMKIT_BATCH_PROGRESS_HPP
#define STEMKIT_BATCH_PROGRESS_HPP

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace stemkit::batch {

class ProgressDisplay {
 public:
  // Shows nothing unless `enabled`. `total_bytes` is 0 when the input size is unknown.
  ProgressDisplay(bool enabled, std::uint64_t total_bytes);
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;
  ~ProgressDisplay();

  void add(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }

  // Stops refreshing and clears the line.
  void stop();

 private:
  void refresh_loop();
  void draw(double seconds) const;

  std::uint64_t total_;
  std::atomic<std::uint64_t> done_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_PROGRESS_HPP
