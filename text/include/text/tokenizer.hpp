// Splits running UTF-8 text into words and the bytes between them, a chunk at a time.
//
// A word is a maximal run of ASCII letters, of code points that the classifier calls a letter
// or a mark, and of bytes that are not valid UTF-8. Every other byte (ASCII blanks, digits and
// punctuation; non-ASCII punctuation, symbols and spaces) is a gap byte. The text may arrive in
// chunks of any size: a word or a multi-byte sequence cut by a chunk boundary is put together
// again. Depends on the C++ standard library and the shared byte rules alone, so it builds
// for any target.
#ifndef STEMKIT_TEXT_TOKENIZER_HPP
#define STEMKIT_TEXT_TOKENIZER_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "bytes/bytes.hpp"

namespace stemkit::text {

// Tells whether a code point of U+0080 or above is a letter or a mark (Unicode general
// categories L* and M*).
using LetterOrMarkClassifier = bool (*)(char32_t code_point);

namespace detail {

enum class ByteClass : std::uint8_t { gap, ascii_letter, non_ascii };

constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte >= 0x80) {
      classes[byte] = ByteClass::non_ascii;
    } else if (byte_rules::is_ascii_letter(static_cast<unsigned char>(byte))) {
      classes[byte] = ByteClass::ascii_letter;
    }
  }
  return classes;
}

inline constexpr std::array<ByteClass, 256> byte_classes = make_byte_classes();

inline ByteClass class_of(char byte) {
  return byte_classes[static_cast<unsigned char>(byte)];
}

// Eight bytes at a time: the high bit of each byte of the result is set when that byte is an
// ASCII letter. Masking to seven bits first keeps every per-byte sum below 0x100, so no carry
// crosses into the next byte.
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

constexpr std::uint64_t ascii_letter_bits(std::uint64_t bytes) {
  const std::uint64_t folded = (bytes & 0x7F7F7F7F7F7F7F7FULL) | 0x2020202020202020ULL;
  const std::uint64_t at_least_a = folded + 0x1F1F1F1F1F1F1F1FULL;  // >= 'a'
  const std::uint64_t past_z = folded + 0x0505050505050505ULL;      // > 'z'
  return at_least_a & ~past_z & ~bytes & high_bits;
}

inline std::uint64_t load_eight(const char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// For the 64 bytes at `data`: bit k of `letters` is set when byte k is an ASCII letter, and
// `non_ascii` is nonzero when any byte is 0x80 or above.
struct BlockMasks {
  std::uint64_t letters = 0;
  std::uint64_t non_ascii = 0;
};

// Eight bytes at a time in a 64-bit word, for any target.
inline BlockMasks portable_block_masks(const char* data) {
  BlockMasks masks;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::uint64_t bytes = load_eight(data + 8 * k);
    masks.non_ascii |= bytes & high_bits;
    // Gathers the high bit of each byte into 8 bits: the products land on distinct bits.
    const std::uint64_t gathered = ((ascii_letter_bits(bytes) >> 7) * 0x0102040810204080ULL) >> 56;
    masks.letters |= gathered << (8 * k);
  }
  return masks;
}

inline BlockMasks block_masks(const char* data) {
#if defined(__SSE2__)
  // Sixteen bytes a compare where the processor has them. Signed compares: a byte of 0x80 or
  // above, folded, is negative and so below 'a'.
  BlockMasks masks;
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i before_a = _mm_set1_epi8('a' - 1);
  const __m128i past_z = _mm_set1_epi8('z' + 1);
  for (std::size_t k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
    const __m128i folded = _mm_or_si128(bytes, case_bit);
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(folded, before_a), _mm_cmplt_epi8(folded, past_z));
    masks.letters |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(letters))}
                     << (16 * k);
    masks.non_ascii |= static_cast<std::uint16_t>(_mm_movemask_epi8(bytes));
  }
  return masks;
#elif defined(__wasm_simd128__)
  // The same in WebAssembly's vectors. Folded, a letter lies 0 to 25 past 'a'; a byte of
  // 0x80 or above lies further.
  BlockMasks masks;
  const v128_t case_bit = wasm_i8x16_splat(0x20);
  const v128_t a = wasm_i8x16_splat('a');
  const v128_t letter_count = wasm_i8x16_splat(26);
  for (std::size_t k = 0; k < 4; ++k) {
    const v128_t bytes = wasm_v128_load(data + 16 * k);
    const v128_t past_a = wasm_i8x16_sub(wasm_v128_or(bytes, case_bit), a);
    const v128_t letters = wasm_u8x16_lt(past_a, letter_count);
    masks.letters |= std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(letters))}
                     << (16 * k);
    masks.non_ascii |= static_cast<std::uint16_t>(wasm_i8x16_bitmask(bytes));
  }
  return masks;
#else
  return portable_block_masks(data);
#endif
}

// The first index from `i` on whose byte is not an ASCII letter (or `size`).
inline std::size_t skip_ascii_letters(const char* data, std::size_t i, std::size_t size) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= size; i += 8) {
      const std::uint64_t stop = ~ascii_letter_bits(load_eight(data + i)) & high_bits;
      if (stop != 0) return i + static_cast<std::size_t>(std::countr_zero(stop) >> 3);
    }
  }
  while (i < size && class_of(data[i]) == ByteClass::ascii_letter) ++i;
  return i;
}

// The first index from `i` on whose byte is an ASCII letter or not ASCII (or `size`).
inline std::size_t skip_ascii_gap(const char* data, std::size_t i, std::size_t size) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= size; i += 8) {
      const std::uint64_t bytes = load_eight(data + i);
      const std::uint64_t stop = (bytes | ascii_letter_bits(bytes)) & high_bits;
      if (stop != 0) return i + static_cast<std::size_t>(std::countr_zero(stop) >> 3);
    }
  }
  while (i < size && class_of(data[i]) == ByteClass::gap) ++i;
  return i;
}

constexpr char32_t decode(const unsigned char* bytes, std::size_t length) {
  char32_t code_point = bytes[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (bytes[i] & 0x3F);
  return code_point;
}

}  // namespace detail

// Whether `Sink` takes the words of an ASCII block through block_word (see Tokenizer).
template <typename Sink>
concept takes_block_words = requires(Sink& sink, const char* bytes, std::size_t size) {
  sink.block_word(bytes, size);
  sink.handed_through(bytes);
  sink.went_out_through(bytes);
};

// Feeds a byte stream to a sink in order, every byte exactly once:
//   sink.gap(const char* bytes, std::size_t size)  bytes to copy as they are (any split);
//   sink.word(const char* bytes, std::size_t size, bool ascii_letters_only)  one whole word.
// The pointers stay valid only during the call. `Classifier` is anything callable as
// bool(char32_t), such as a LetterOrMarkClassifier.
//
// A sink that reads the gaps from the chunk itself, between the words, may also take
//   sink.block_word(const char* bytes, std::size_t size)  a word of ASCII letters shorter than
//     64 bytes, inside the chunk, whose gap before it (back to what was handed over last) is
//     not handed over on its own;
//   sink.handed_through(const char* end)  the chunk's bytes before `end` are handed over, the
//     last of them a gap (said after a run of block words);
//   sink.went_out_through(const char* end)  the chunk's bytes before `end` went out inside a
//     word or gap handed over from the tokenizer's own copy (one begun in an earlier chunk).
// Then the words of a block of 64 ASCII bytes come through block_word, which saves the
// checks that a word or gap from anywhere needs.
template <typename Classifier = LetterOrMarkClassifier>
class Tokenizer {
 public:
  explicit Tokenizer(Classifier is_letter_or_mark) : is_letter_or_mark_(is_letter_or_mark) {}

  // Splits the next `size` bytes of the stream.
  template <typename Sink>
  void feed(const char* data, std::size_t size, Sink& sink);
  template <typename Sink>
  void feed(std::string_view data, Sink& sink) {
    feed(data.data(), data.size(), sink);
  }

  // Ends the stream: hands over the word still open and any unfinished sequence, and makes
  // the tokenizer ready for a new stream.
  template <typename Sink>
  void finish(Sink& sink);

  // feed() of the stream's last bytes, then finish(): a word that ends the stream and lies in
  // `data` alone is handed over from there, never copied, however long it is.
  template <typename Sink>
  void feed_last(const char* data, std::size_t size, Sink& sink) {
    feed_bytes(data, size, sink, true);
    finish(sink);
  }

 private:
  enum class Kind { gap_byte, word_byte, incomplete };

  template <typename Sink>
  void feed_bytes(const char* data, std::size_t size, Sink& sink, bool ends_stream);

  // Classifies the non-ASCII sequence at `data[i]`, setting `length` to the bytes it takes.
  Kind classify_sequence(const unsigned char* data, std::size_t size, std::size_t& length) const;

  template <typename Sink>
  void close_word(const char* tail, std::size_t tail_size, Sink& sink);

  template <typename Sink>
  void resume_partial_sequence(const char* data, std::size_t size, std::size_t& used, Sink& sink);

  // Splits the 64 bytes at data[i] with bit masks, when they are all ASCII: no branch per
  // byte, and none that depends on a word's length. Returns false, having done nothing, when
  // the block holds a byte of 0x80 or above.
  template <typename Sink>
  bool split_ascii_block(const char* data, std::size_t& i, std::size_t& start, Sink& sink);

  Classifier is_letter_or_mark_;
  bool in_word_ = false;
  bool word_is_ascii_ = true;
  std::string carried_word_;  // the open word's bytes from earlier chunks
  std::array<unsigned char, 4> partial_{};
  std::size_t partial_size_ = 0;  // bytes of a sequence that the chunk boundary cut
};

template <typename Classifier>
typename Tokenizer<Classifier>::Kind Tokenizer<Classifier>::classify_sequence(
    const unsigned char* data, std::size_t size, std::size_t& length) const {
  const std::size_t needed = byte_rules::utf8_sequence_length(data[0]);
  length = 1;
  if (needed == 0) return Kind::word_byte;
  for (std::size_t i = 1; i < needed; ++i) {
    if (i == size) return Kind::incomplete;
    if (!byte_rules::fits_utf8_sequence(data[0], i, data[i])) return Kind::word_byte;
  }
  length = needed;
  return is_letter_or_mark_(detail::decode(data, needed)) ? Kind::word_byte : Kind::gap_byte;
}

template <typename Classifier>
template <typename Sink>
void Tokenizer<Classifier>::close_word(const char* tail, std::size_t tail_size, Sink& sink) {
  if (carried_word_.empty()) {
    sink.word(tail, tail_size, word_is_ascii_);
  } else {
    carried_word_.append(tail, tail_size);
    sink.word(carried_word_.data(), carried_word_.size(), word_is_ascii_);
    carried_word_.clear();
    if constexpr (takes_block_words<Sink>) {
      if (tail != nullptr) sink.went_out_through(tail + tail_size);
    }
  }
  in_word_ = false;
}

// Completes a sequence that the previous chunk ended inside of, with the first bytes of
// `data`, and hands it on; `used` is set to the bytes of `data` it took.
template <typename Classifier>
template <typename Sink>
void Tokenizer<Classifier>::resume_partial_sequence(const char* data, std::size_t size,
                                                    std::size_t& used, Sink& sink) {
  used = 0;
  const std::size_t needed = byte_rules::utf8_sequence_length(partial_[0]);
  while (partial_size_ < needed && used < size &&
         byte_rules::fits_utf8_sequence(partial_[0], partial_size_,
                                        static_cast<unsigned char>(data[used]))) {
    partial_[partial_size_++] = static_cast<unsigned char>(data[used++]);
  }
  if (partial_size_ < needed && used == size) return;  // still cut short: wait for more
  const char* bytes = reinterpret_cast<const char*>(partial_.data());
  bool word_byte = true;  // a broken sequence: each of its bytes is a word byte
  if (partial_size_ == needed) {
    word_byte = is_letter_or_mark_(detail::decode(partial_.data(), needed));
  }
  if (word_byte) {
    in_word_ = true;
    word_is_ascii_ = false;
    carried_word_.append(bytes, partial_size_);
  } else {
    if (in_word_) close_word(nullptr, 0, sink);
    sink.gap(bytes, partial_size_);
    if constexpr (takes_block_words<Sink>) sink.went_out_through(data + used);
  }
  partial_size_ = 0;
}

template <typename Classifier>
template <typename Sink>
bool Tokenizer<Classifier>::split_ascii_block(const char* data, std::size_t& i, std::size_t& start,
                                              Sink& sink) {
  const detail::BlockMasks masks = detail::block_masks(data + i);
  if (masks.non_ascii != 0) return false;
  const std::uint64_t letters = masks.letters;
  const std::uint64_t others = ~letters;
  std::size_t at = 0;  // the block's bytes before `at` are handed on or in the open word
  if (in_word_) {
    if (others == 0) {  // the word goes on past the block
      i += 64;
      return true;
    }
    at = static_cast<std::size_t>(std::countr_zero(others));
    close_word(data + start, i + at - start, sink);
    start = i + at;
  }
  for (;;) {
    // Here byte `at` is a gap byte, or the block's end.
    const std::uint64_t word_starts = at == 64 ? 0 : letters >> at << at;
    if (word_starts == 0) break;
    const auto word_start = static_cast<std::size_t>(std::countr_zero(word_starts));
    if constexpr (!takes_block_words<Sink>) {
      if (i + word_start > start) sink.gap(data + start, i + word_start - start);
    }
    start = i + word_start;
    const std::uint64_t word_ends = others >> word_start << word_start;
    if (word_ends == 0) {  // the word goes on past the block
      in_word_ = true;
      word_is_ascii_ = true;
      break;
    }
    at = static_cast<std::size_t>(std::countr_zero(word_ends));
    if constexpr (takes_block_words<Sink>) {
      sink.block_word(data + start, at - word_start);
    } else {
      sink.word(data + start, at - word_start, true);
    }
    start = i + at;
  }
  if constexpr (takes_block_words<Sink>) sink.handed_through(data + start);
  i += 64;
  return true;
}

template <typename Classifier>
template <typename Sink>
void Tokenizer<Classifier>::feed(const char* data, std::size_t size, Sink& sink) {
  feed_bytes(data, size, sink, false);
}

template <typename Classifier>
template <typename Sink>
void Tokenizer<Classifier>::feed_bytes(const char* data, std::size_t size, Sink& sink,
                                       bool ends_stream) {
  std::size_t i = 0;
  if (partial_size_ != 0) {
    resume_partial_sequence(data, size, i, sink);
    if (partial_size_ != 0) return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t start = i;           // where the open word, or the pending gap, begins in this chunk
  std::size_t bytewise_until = 0;  // a block before this held non-ASCII bytes
  while (i < size) {
    if constexpr (std::endian::native == std::endian::little) {
      if (i >= bytewise_until && size - i >= 64) {
        if (split_ascii_block(data, i, start, sink)) continue;
        bytewise_until = i + 64;
      }
    }
    if (in_word_) {
      // Inside a word: ASCII letters first, as they are by far the most common.
      i = detail::skip_ascii_letters(data, i, size);
      if (i == size) break;
      if (detail::class_of(data[i]) == detail::ByteClass::gap) {
        close_word(data + start, i - start, sink);
        start = i++;
        continue;
      }
    } else {
      i = detail::skip_ascii_gap(data, i, size);
      if (i == size) break;
      if (detail::class_of(data[i]) == detail::ByteClass::ascii_letter) {
        if (i > start) sink.gap(data + start, i - start);
        start = i++;
        in_word_ = true;
        word_is_ascii_ = true;
        continue;
      }
    }
    // A non-ASCII byte.
    std::size_t length = 0;
    const Kind kind = classify_sequence(bytes + i, size - i, length);
    if (kind == Kind::incomplete) {
      partial_size_ = size - i;
      for (std::size_t k = 0; k < partial_size_; ++k) partial_[k] = bytes[i + k];
      size = i;  // the bytes before the cut are handed on below
      break;
    }
    if (kind == Kind::word_byte) {
      if (!in_word_) {
        if (i > start) sink.gap(data + start, i - start);
        start = i;
        in_word_ = true;
      }
      word_is_ascii_ = false;
    } else if (in_word_) {
      close_word(data + start, i - start, sink);
      start = i;
    }
    i += length;
  }
  if (in_word_ && ends_stream && carried_word_.empty() && partial_size_ == 0) {
    close_word(data + start, size - start, sink);
  } else if (in_word_) {
    carried_word_.append(data + start, size - start);
  } else if (size > start) {
    sink.gap(data + start, size - start);
  }
}

template <typename Classifier>
template <typename Sink>
void Tokenizer<Classifier>::finish(Sink& sink) {
  if (partial_size_ != 0) {  // a sequence cut short by the end of the stream: word bytes
    in_word_ = true;
    word_is_ascii_ = false;
    carried_word_.append(reinterpret_cast<const char*>(partial_.data()), partial_size_);
    partial_size_ = 0;
  }
  if (in_word_) close_word(nullptr, 0, sink);
  word_is_ascii_ = true;
}

}  // namespace stemkit::text

#endif  // STEMKIT_TEXT_TOKENIZER_HPP
