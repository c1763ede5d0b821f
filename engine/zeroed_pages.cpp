#include "engine/zeroed_pages.hpp"

#if !defined(__wasi__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace stemkit::engine {

namespace {
// Where the memory starts: a huge page's boundary where pages are mapped, a cache line's in
// WebAssembly.
#if defined(__wasi__)
constexpr std::size_t boundary = 64;
#else
constexpr std::size_t boundary = std::size_t{2} << 20;
#endif
}  // namespace

ZeroedPages::ZeroedPages(std::size_t bytes) : mapped_(bytes + boundary) {
#if defined(__wasi__)
  mapping_ = std::calloc(mapped_, 1);
  if (mapping_ == nullptr) throw std::bad_alloc();
#else
  // An anonymous mapping takes no file: -1 is the descriptor that says so.
  // cppcheck-suppress invalidFunctionArg
  void* memory = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  mapping_ = memory;
#endif
  const auto address = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = static_cast<char*>(mapping_) + (boundary - address % boundary) % boundary;
#if !defined(__wasi__)
  madvise(data_, bytes, MADV_HUGEPAGE);  // a hint: without it, small pages serve as well
#endif
}

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

ZeroedPages::~ZeroedPages() {
  release();
}

void ZeroedPages::release() noexcept {
  if (mapping_ == nullptr) return;
#if defined(__wasi__)
  std::free(mapping_);
#else
  munmap(mapping_, mapped_);
#endif
  mapping_ = nullptr;
}

}  // namespace stemkit::engine
