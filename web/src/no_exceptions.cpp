// The module is built without exception support, and the C++ runtime for wasm32-wasi has none
// to offer. Code that may throw but is never called here (the lexicon's list readers) still
// has to link: a throw traps, and stemkit.js answers a trap by starting a fresh instance.
#include <cstddef>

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
