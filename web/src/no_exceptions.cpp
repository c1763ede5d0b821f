// The module is built without exception support, and the C++ runtime for wasm32-wasi has none
// to offer. Code that may throw but is never called here (the lexicon's list readers) still
// has to link: a throw traps, and stemkit.js answers a trap by starting a fresh instance.
//
// So does memory running out: the runtime's operator new, with no exception to throw, returns
// null, and a container then writes through it, into the module's own data at the bottom of
// its memory, which may leave it looping or wrong instead of failing.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

void* allocate_or_trap(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) __builtin_trap();
  return memory;
}

void* allocate_aligned_or_trap(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  void* memory = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (memory == nullptr) __builtin_trap();
  return memory;
}

}  // namespace

// NOLINTBEGIN(misc-new-delete-overloads)
void* operator new(std::size_t size) {
  return allocate_or_trap(size);
}
void* operator new[](std::size_t size) {
  return allocate_or_trap(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned_or_trap(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned_or_trap(size, alignment);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
// NOLINTEND(misc-new-delete-overloads)

extern "C" {

// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
[[noreturn]] void* __cxa_allocate_exception(std::size_t /*size*/) noexcept {
  __builtin_trap();
}

[[noreturn]] void __cxa_throw(void* /*thrown*/, void* /*type*/, void (* /*destroy*/)(void*)) {
  __builtin_trap();
}

[[noreturn]] void __cxa_free_exception(void* /*thrown*/) noexcept {
  __builtin_trap();
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

}  // extern "C"
