// A growable byte buffer that never zero-fills, for the chunks read and written.
#ifndef STEMKIT_BATCH_BYTE_BUFFER_HPP
#define STEMKIT_BATCH_BYTE_BUFFER_HPP

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace stemkit::batch {

// Every buffer has `slack` bytes past its capacity, that code may read and write freely.
// It grows with realloc, which moves a large buffer by remapping its pages instead of
// copying them, so that a buffer as large as a gigabyte line never needs twice its size.
class ByteBuffer {
 public:
  static constexpr std::size_t slack = 64;

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void clear() { size_ = 0; }
  void set_size(std::size_t size) { size_ = size; }

  // Makes room for at least `extra` more bytes past the end, keeping the contents.
  void reserve_more(std::size_t extra) {
    if (capacity_ - size_ >= extra) return;
    std::size_t capacity = capacity_ == 0 ? 4096 : capacity_;
    while (capacity - size_ < extra) capacity *= 2;
    void* bytes = std::realloc(bytes_.get(), capacity + slack);
    if (bytes == nullptr) throw std::bad_alloc();
    static_cast<void>(bytes_.release());
    bytes_.reset(static_cast<char*>(bytes));
    capacity_ = capacity;
  }

  // Gives the memory back, as after a chunk far larger than most.
  void release() {
    bytes_.reset();
    size_ = 0;
    capacity_ = 0;
  }

  char* end() { return bytes_.get() + size_; }

  void append(const char* bytes, std::size_t size) {
    reserve_more(size);
    if (size != 0) std::memcpy(end(), bytes, size);
    size_ += size;
  }

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_BYTE_BUFFER_HPP
