// A byte buffer that JavaScript reads the module's results from, kept between calls.
#ifndef STEMKIT_WEB_OUTPUT_BUFFER_HPP
#define STEMKIT_WEB_OUTPUT_BUFFER_HPP

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace stemkit::web {

// malloc'd, so that growing costs no call into the C++ library, and running out of memory
// traps (stemkit.js then starts a fresh instance).
class OutputBuffer {
 public:
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { release(); }

  [[nodiscard]] const char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  void clear() noexcept { size_ = 0; }
  // Gives the memory back.
  void release() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  void append(const char* bytes, std::size_t size) {
    if (size == 0) return;
    std::memcpy(room(size), bytes, size);
    size_ += size;
  }
  // Room for `size` bytes at the end, to be written there and then kept with keep(), or not.
  char* room(std::size_t size) {
    if (size_ + size > capacity_) grow(size);
    return data_ + size_;
  }
  void keep(std::size_t size) noexcept { size_ += size; }

 private:
  void grow(std::size_t more) {
    const std::size_t wanted = std::max({size_ + more, 2 * capacity_, std::size_t{4096}});
    auto* grown = static_cast<char*>(std::realloc(data_, wanted));
    if (grown == nullptr) __builtin_trap();
    data_ = grown;
    capacity_ = wanted;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace stemkit::web

#endif  // STEMKIT_WEB_OUTPUT_BUFFER_HPP
