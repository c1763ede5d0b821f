// Zero-filled memory for a large table looked up at random.
#ifndef STEMKIT_ENGINE_ZEROED_PAGES_HPP
#define STEMKIT_ENGINE_ZEROED_PAGES_HPP

#include <cstddef>

namespace stemkit::engine {

// `bytes` of zero bytes, starting on a 2 MiB boundary natively, a 64-byte one in WebAssembly.
// Natively a mapping of its own in huge pages where the system has them (with small pages
// nearly every random lookup would also miss the TLB), whose pages the kernel zeroes as they
// are first touched, so that nothing fills them and the memory goes back to the system when
// it is let go; in WebAssembly, which maps no memory, from calloc. Throws std::bad_alloc when
// there is no memory.
class ZeroedPages {
 public:
  ZeroedPages() noexcept = default;  // none
  explicit ZeroedPages(std::size_t bytes);
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;
  ZeroedPages(ZeroedPages&& other) noexcept;
  ZeroedPages& operator=(ZeroedPages&& other) noexcept;
  ~ZeroedPages();

  [[nodiscard]] void* data() const noexcept { return data_; }

 private:
  void release() noexcept;

  void* mapping_ = nullptr;  // what was mapped or allocated, to be given back
  std::size_t mapped_ = 0;
  void* data_ = nullptr;
};

}  // namespace stemkit::engine

#endif  // STEMKIT_ENGINE_ZEROED_PAGES_HPP
