// The rules on bytes that stemkit's modules share: which bytes are ASCII letters, how a byte
// is shown as \xNN, which bytes are well-formed UTF-8, where a line ends, eight bytes read and
// written at a time, and the hashes. Header-only and on the C++ standard library alone, so it
// builds for any target.
#ifndef STEMKIT_BYTES_HPP
#define STEMKIT_BYTES_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace stemkit::byte_rules {

// Letters.

// Whether `byte` is one of the ASCII letters A-Z and a-z, the only bytes the stemmer takes.
constexpr bool is_ascii_letter(unsigned char byte) noexcept {
  // Setting the 0x20 bit gives a-z exactly for the ASCII letters.
  return static_cast<unsigned>((byte | 0x20U) - 'a') < 26U;
}
constexpr bool is_ascii_letter(char byte) noexcept {
  return is_ascii_letter(static_cast<unsigned char>(byte));
}

// The lower-case form of an ASCII letter; for letters only.
constexpr unsigned char fold_ascii_letter(unsigned char letter) noexcept {
  return static_cast<unsigned char>(letter | 0x20U);
}

// `byte` in lower case when it is one of A-Z; every other byte as it is.
constexpr char to_lower_ascii(char byte) noexcept {
  return byte >= 'A' && byte <= 'Z'
             ? static_cast<char>(fold_ascii_letter(static_cast<unsigned char>(byte)))
             : byte;
}

// The case a word of ASCII letters is written in, which --keep-case gives its stem: all
// capitals ("RUNNING"), a capital then small letters ("Running"), or anything else ("running",
// "RuNNing"), whose stem stays in small letters.
enum class LetterCase : std::uint8_t { small, capitalised, capitals };

constexpr LetterCase letter_case(const char* word, std::size_t size) noexcept {
  if (size == 0 || word[0] < 'A' || word[0] > 'Z') return LetterCase::small;
  bool all_capitals = true;
  bool rest_small = true;
  for (std::size_t k = 1; k < size; ++k) {
    const bool capital = word[k] >= 'A' && word[k] <= 'Z';
    all_capitals = all_capitals && capital;
    rest_small = rest_small && !capital;
  }
  if (all_capitals) return LetterCase::capitals;
  return rest_small ? LetterCase::capitalised : LetterCase::small;
}

// Writes stem[0, size), in small letters, in `letter_case`.
constexpr void apply_letter_case(LetterCase letter_case, char* stem, std::size_t size) noexcept {
  if (letter_case == LetterCase::small || size == 0) return;
  const std::size_t end = letter_case == LetterCase::capitals ? size : 1;
  for (std::size_t k = 0; k < end; ++k) {
    if (stem[k] >= 'a' && stem[k] <= 'z') stem[k] = static_cast<char>(stem[k] - ('a' - 'A'));
  }
}

// Showing bytes.

// Appends `byte` as two upper-case hex digits.
inline void append_hex_digits(std::string& out, unsigned char byte) {
  constexpr char hex[] = "0123456789ABCDEF";
  out += hex[byte >> 4U];
  out += hex[byte & 0xFU];
}

// Appends `text` with each control byte and DEL shown as \xNN, so that it keeps to its line
// and a terminal acts on none of it (and a NUL does not end it early).
inline void append_visible(std::string& out, std::string_view text) {
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7F) {
      out += "\\x";
      append_hex_digits(out, code);
    } else {
      out += byte;
    }
  }
}

// UTF-8.

// The bytes a UTF-8 sequence takes in all, from its lead byte; 0 for a byte that cannot lead
// a sequence of two bytes or more.
constexpr std::size_t utf8_sequence_length(unsigned char lead) noexcept {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may stand at `index` (1 or more) of a sequence led by `lead`: a continuation
// byte, with the narrower second-byte ranges that rule out overlong forms, surrogates and
// code points past U+10FFFF.
constexpr bool fits_utf8_sequence(unsigned char lead, std::size_t index,
                                  unsigned char byte) noexcept {
  if (index == 1) {
    if (lead == 0xE0) return byte >= 0xA0 && byte <= 0xBF;
    if (lead == 0xED) return byte >= 0x80 && byte <= 0x9F;
    if (lead == 0xF0) return byte >= 0x90 && byte <= 0xBF;
    if (lead == 0xF4) return byte >= 0x80 && byte <= 0x8F;
  }
  return byte >= 0x80 && byte <= 0xBF;
}

// The length of the well-formed UTF-8 sequence at bytes[at] (1 for an ASCII byte), or 0 when
// none starts there.
constexpr std::size_t well_formed_utf8_length(std::string_view bytes, std::size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  const std::size_t length = utf8_sequence_length(lead);
  if (length == 0 || bytes.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!fits_utf8_sequence(lead, i, static_cast<unsigned char>(bytes[at + i]))) return 0;
  }
  return length;
}

// Lines. A line ends at a line feed, and a carriage return right before that line feed
// belongs to the line's end, not to the line.

// `line`, which a line feed ended, without the carriage return right before that line feed.
constexpr std::string_view without_carriage_return(std::string_view line) noexcept {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The next line of `text`, without its line ending; `text` is left holding what follows the
// line feed. The last line need not end in a line feed (and then keeps a final CR).
constexpr std::string_view next_line(std::string_view& text) noexcept {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::exchange(text, {});
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return without_carriage_return(line);
}

// The first carriage return in data[0, size), or null; `data` is not null.
inline char* find_carriage_return(char* data, std::size_t size) noexcept {
#if defined(__wasm_simd128__)
  // WebAssembly's C library searches four bytes a step; sixteen here, one vector compare.
  const v128_t returns = wasm_i8x16_splat('\r');
  std::size_t at = 0;
  for (; size - at >= sizeof(v128_t); at += sizeof(v128_t)) {
    const std::uint32_t found =
        wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(data + at), returns));
    if (found != 0) return data + at + __builtin_ctz(found);
  }
  for (; at < size; ++at) {
    if (data[at] == '\r') return data + at;
  }
  return nullptr;
#else
  return static_cast<char*>(std::memchr(data, '\r', size));
#endif
}

// Drops each carriage return that stands right before a line feed, in place; returns the new
// size. The other bytes keep their order.
inline std::size_t drop_carriage_returns(char* data, std::size_t size) noexcept {
  if (size == 0) return 0;  // data may then be null, which memchr must never see
  char* const found = find_carriage_return(data, size);
  if (found == nullptr) return size;
  char* to = found;
  for (const char* from = found; from < data + size; ++from) {
    if (*from == '\r' && from + 1 < data + size && from[1] == '\n') continue;
    *to++ = *from;
  }
  return static_cast<std::size_t>(to - data);
}

// Appends `text` with each carriage return right before a line feed dropped.
inline void append_without_carriage_returns(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  out.resize(start + drop_carriage_returns(out.data() + start, text.size()));
}

// Words at a time: eight bytes as one number in the machine's byte order, at any address.

inline std::uint64_t load_u64(const char* bytes) noexcept {
  std::uint64_t value;
  __builtin_memcpy(&value, bytes, sizeof value);
  return value;
}

inline void store_u64(char* bytes, std::uint64_t value) noexcept {
  __builtin_memcpy(bytes, &value, sizeof value);
}

inline void store_u32(char* bytes, std::uint32_t value) noexcept {
  __builtin_memcpy(bytes, &value, sizeof value);
}

inline std::uint32_t load_u32(const char* bytes) noexcept {
  std::uint32_t value;
  __builtin_memcpy(&value, bytes, sizeof value);
  return value;
}

// Up to sixteen bytes as two numbers, each byte past `size` zero: bytes[0, size) read without
// reading past them (two loads that may overlap, not a call to memcpy). `size` at most 16.
struct SixteenBytes {
  std::uint64_t low;
  std::uint64_t high;
};
inline SixteenBytes load_up_to_sixteen(const char* bytes, std::size_t size) noexcept {
  if (size >= 8) {
    // The last eight bytes shifted down past the ones `low` holds; none of them when 8.
    const std::uint64_t high = size == 8 ? 0 : load_u64(bytes + size - 8) >> (8 * (16 - size));
    return {load_u64(bytes), high};
  }
  if (size >= 4) {
    const std::uint64_t last = load_u32(bytes + size - 4);
    return {load_u32(bytes) | last << (8 * (size - 4)), 0};
  }
  if (size == 0) return {0, 0};
  const auto byte = [bytes](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  };
  return {byte(0) | byte(size / 2) | byte(size - 1), 0};
}

// Hashing.

// A hash of sixteen bytes held as two numbers, for a table that takes its slot from the top
// bits: the multiplies carry every bit of both numbers up into them.
constexpr std::uint64_t hash_sixteen_bytes(std::uint64_t low, std::uint64_t high) noexcept {
  return (low ^ (high * 0x9E3779B97F4A7C15ULL)) * 0xFF51AFD7ED558CCDULL;
}

// A well-mixed 64-bit hash of a byte string, fed a byte at a time so that a caller may fold
// or check each byte on the way: FNV-1a, then a finalising mix that spreads every bit of it
// over the whole value, so that any slice of the bits serves as a table slot.
class ByteHash {
 public:
  constexpr void add(unsigned char byte) noexcept { state_ = (state_ ^ byte) * 0x100000001B3ULL; }
  [[nodiscard]] constexpr std::uint64_t value() const noexcept {
    std::uint64_t hash = state_;
    hash ^= hash >> 33U;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33U;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33U;
    return hash;
  }

 private:
  std::uint64_t state_ = 0xCBF29CE484222325ULL;
};

// ByteHash of the bytes as they are.
constexpr std::uint64_t hash_bytes(std::string_view bytes) noexcept {
  ByteHash hash;
  for (const char byte : bytes) hash.add(static_cast<unsigned char>(byte));
  return hash.value();
}

}  // namespace stemkit::byte_rules

#endif  // STEMKIT_BYTES_HPP
