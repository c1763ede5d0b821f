// Loads and stores of a few bytes at any address, for the module's word-at-a-time loops.
#ifndef STEMKIT_WEB_WORD_BYTES_HPP
#define STEMKIT_WEB_WORD_BYTES_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stemkit::web {

inline std::uint64_t load64(const char* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline void store64(char* bytes, std::uint64_t value) {
  std::memcpy(bytes, &value, sizeof value);
}

inline std::uint32_t load32(const char* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline void store32(char* bytes, std::uint32_t value) {
  std::memcpy(bytes, &value, sizeof value);
}

// The bytes of the first `size` bytes of a 64-bit word (all of them from 8 on).
inline std::uint64_t low_bytes(std::size_t size) {
  return size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
}

}  // namespace stemkit::web

#endif  // STEMKIT_WEB_WORD_BYTES_HPP
