/*
 * Redraws a line on standard error from a thread of its own, four times a second, until stop() is
 * called, by the owner or by the destructor. Workers only add to an atomic byte count, which
 * draw() reads; the mutex and condition variable are there for stopping_, which ends the loop.
 */
#include "progress.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

#include "atomic_destination.hpp"

namespace stemkit::filter {
namespace {

constexpr auto refresh_interval = std::chrono::milliseconds(250);

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

ProgressDisplay::ProgressDisplay(bool enabled, std::uint64_t total_bytes) : total_(total_bytes) {
  if (!enabled) return;
  try {
    thread_ = std::thread([this] { refresh_loop(); });
  } catch (const std::system_error&) {
    // Progress is a courtesy: without a thread for it, the run goes on without it.
  }
}

ProgressDisplay::~ProgressDisplay() {
  stop();
}

void ProgressDisplay::stop() {
  // Not joinable when disabled, when no thread could be started or when already stopped, so a
  // second call does nothing.
  if (!thread_.joinable()) return;
  {
    // Without the lock the loop could miss the wake-up between testing stopping_ and going to
    // sleep, and the join would wait out another interval.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ProgressDisplay::draw(double seconds) const {
  const std::uint64_t done = done_.load(std::memory_order_relaxed);
  std::string line = "\rstemkit: " + megabytes(done);
  if (total_ != 0) {
    char percent[32];
    std::snprintf(percent, sizeof percent, " of %s (%.0f%%)", megabytes(total_).c_str(),
                  100.0 * static_cast<double>(done) / static_cast<double>(total_));
    line += percent;
  }
  if (seconds > 0) {
    line +=
        ", " + megabytes(static_cast<std::uint64_t>(static_cast<double>(done) / seconds)) + "/s";
  }
  // Erases what a longer earlier line left behind.
  line += "\x1b[K";
  write_progress_text(line);
}

void ProgressDisplay::refresh_loop() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  draw(0);
  while (!wake_.wait_for(lock, refresh_interval, [this] { return stopping_; })) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    draw(elapsed.count());
  }
  write_progress_text("\r\x1b[K");
}

}  // namespace stemkit::filter
