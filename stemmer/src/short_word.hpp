// ShortWord: a word of up to 32 letters as the pipeline stems it, in a copy of its own with
// zero bytes in front, and its vowels as bits. A stem is judged without reading its letters
// one by one: its measure is a count of bits, its guard a few bit operations, and a
// replacement is one store. Longer words are stemmed where they lie (WordInPlace).
#ifndef STEMKIT_SHORT_WORD_HPP
#define STEMKIT_SHORT_WORD_HPP

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "bytes/bytes.hpp"
#include "guards.hpp"
#include "rule_engine.hpp"

namespace stemkit::detail {

// The longest word a ShortWord holds: bit i of a mask stands for letter i, and folding
// gathers a word's vowels and y's in the two halves of one 64-bit number.
inline constexpr std::int32_t short_word_letters = 32;

// Room for a ShortWord's copy of a word: zero bytes in front, the letters and their NUL, and
// room for a replacement's store after them.
inline constexpr std::int32_t short_word_front = 8;
struct ShortWordBuffer {
  char bytes[short_word_front + short_word_letters + 1 + 8] = {};
};

// For each byte, what folding takes from it: 0 for a byte that is not an ASCII letter; for a
// letter, its lower-case form in the low eight bits and above them its kind, bit 8 for a
// vowel and bit 40 for y, so that one load both checks and folds a letter, and its kind
// shifted down by eight and up by its position joins a word's vowels and y's in one number.
inline constexpr auto byte_folding = [] {
  std::array<std::uint64_t, 256> folding{};
  for (std::size_t value = 0; value != folding.size(); ++value) {
    const auto letter = static_cast<unsigned char>(value);
    if (!byte_rules::is_ascii_letter(letter)) continue;
    const unsigned char lower = byte_rules::fold_ascii_letter(letter);
    std::uint64_t kind = 0;
    if (vowels.holds(static_cast<char>(lower))) kind = std::uint64_t{1} << 8U;
    if (lower == 'y') kind = std::uint64_t{1} << 40U;
    folding[value] = kind | lower;
  }
  return folding;
}();

// What folding gathers of a word's first short_word_letters letters: a copy in a
// ShortWordBuffer, and their vowels and y's as bits.
struct FoldedWord {
  char* copy;               // where letter 0 goes
  std::uint64_t kinds = 0;  // bit i: letter i is a, e, i, o or u; bit 32 + i: it is y

  explicit FoldedWord(ShortWordBuffer& buffer) noexcept : copy(buffer.bytes + short_word_front) {}

  // Takes the byte at `position`, below short_word_letters, folded, when it is an ASCII
  // letter, and returns whether it was.
  [[gnu::always_inline]] bool take(std::int32_t position, unsigned char byte) noexcept {
    const std::uint64_t folding = byte_folding[byte];
    if (folding == 0) return false;
    copy[position] = static_cast<char>(folding);
    kinds |= (folding >> 8U) << static_cast<std::uint32_t>(position);
    return true;
  }

  // Folds the word's first `count` letters (at most short_word_letters) from the copy.
  void copy_letters(char* word, std::int32_t count) const noexcept {
    for (std::int32_t i = 0; i < count; ++i) word[i] = copy[i];
  }

  std::uint64_t plain_vowels() const noexcept { return kinds & 0xffffffffU; }
  std::uint64_t ys() const noexcept { return kinds >> 32U; }
};

// The number of bits set, without the processor's instruction for it, which the library's
// baseline target may lack (and the compiler would call a library function for).
constexpr std::int32_t bits_set(std::uint64_t bits) noexcept {
  bits -= (bits >> 1U) & 0x5555555555555555ULL;
  bits = (bits & 0x3333333333333333ULL) + ((bits >> 2U) & 0x3333333333333333ULL);
  bits = (bits + (bits >> 4U)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<std::int32_t>((bits * 0x0101010101010101ULL) >> 56U);
}

// The ending of the word of `length` letters (at most short_word_letters) at `letters` in a
// ShortWordBuffer, as ending_of gives it: one load, the zero bytes in front standing for the
// bytes before a word shorter than eight.
inline std::uint64_t last_eight_letters(const char* letters, std::int32_t length) noexcept {
  std::uint64_t bytes = byte_rules::load_u64(letters + length - 8);
  if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
  return bytes;
}

class ShortWord {
 public:
  // What the engine reads (see WordInPlace): the position of the last letter, the ending as
  // ending_of gives it, and the ending's pair.
  std::int32_t last;
  std::uint64_t ending;
  std::size_t pair;

  // The word of `length` letters (at most short_word_letters) that `folded` holds.
  ShortWord(const FoldedWord& folded, std::int32_t length) noexcept
      : last(length - 1),
        ending(last_eight_letters(folded.copy, length)),
        pair(ending_pair(ending)),
        text_(folded.copy),
        vowel_letters_(folded.plain_vowels() | (folded.ys() & ~std::uint64_t{1})) {
    text_[length] = '\0';
    // A y is a vowel after a consonant: after a letter that is no vowel, or after a y that is
    // none. With no two y's side by side the letter before a y is never a y.
    const std::uint64_t plain = folded.plain_vowels();
    const std::uint64_t ys = folded.ys();
    if ((ys & ys << 1U) == 0) {
      vowels_ = plain | (ys & ~(plain << 1U) & ~std::uint64_t{1});
    } else {
      vowels_ = vowels_by_reading(length);
    }
  }

  // The measure of the stem made of the first `stem_length` letters: the vowels directly
  // followed by a consonant within it.
  std::int32_t measure(std::int32_t stem_length) const noexcept {
    const std::uint64_t before_last = ((std::uint64_t{1} << stem_length) - 1) >> 1U;
    return bits_set(vowels_ & ~(vowels_ >> 1U) & before_last);
  }

  // What guard `kind` says of the stem made of the first `stem_length` letters: the tests of
  // guards.cpp, on the bits.
  bool passes_guard(GuardKind kind, std::int32_t stem_length) const noexcept {
    switch (kind) {
      case GuardKind::has_vowel:
        return (vowel_letters_ & ((std::uint64_t{1} << stem_length) - 1)) != 0;
      case GuardKind::needs_final_e:
        return measure(stem_length) == 1 && ends_cvc(stem_length);
      case GuardKind::may_drop_final_e:
        return measure(stem_length) == 1 && !ends_cvc(stem_length);
      case GuardKind::stem_longer_than_one:
        return stem_length > 1;
    }
    return false;
  }

  // `row`'s suffix is known to end the word: applies the row if the stem passes its floor and
  // guard, and returns whether it did. The observer sees the stem and the word in the copy.
  template <class Observer>
  [[gnu::always_inline]] bool try_row(
      const SuffixRule& row, const RowReplacement& replacement,
      Observer& observer) noexcept(observer_cannot_throw<Observer>) {
    const std::int32_t cut = last - row.suffix_span;
    if (row.measure_floor >= 0 && measure(cut) <= row.measure_floor) {
      refuse(row, cut, Refusal::measure_floor, observer);
      return false;
    }
    if (row.guard != nullptr && !passes_guard(row.guard->kind, cut)) {
      refuse(row, cut, Refusal::guard, observer);
      return false;
    }
    char* const letters = text();
    byte_rules::store_u64(letters + cut, replacement.bytes);
    last = cut + row.replacement_span;
    std::uint64_t before_cut = byte_rules::load_u64(letters + cut - 8);
    if constexpr (std::endian::native == std::endian::little) {
      before_cut = __builtin_bswap64(before_cut);
    }
    ending = before_cut << replacement.width | replacement.letters;
    pair = ending_pair(ending);
    const std::uint64_t kept = (std::uint64_t{1} << static_cast<std::uint32_t>(cut)) - 1;
    vowels_ = (vowels_ & kept) | replacement.vowels << static_cast<std::uint32_t>(cut);
    vowel_letters_ = (vowel_letters_ & kept) | replacement.vowels
                                                   << static_cast<std::uint32_t>(cut);
    observer.row_applied(row, letters);
    return true;
  }

  // Writes the stem and its NUL over the word of `length` letters it came from, which holds
  // the word as given: a few stores of eight or four bytes, none past the word's NUL. What
  // follows the stem's NUL is the copy's.
  void write_back(char* word, std::int32_t length) const noexcept {
    const char* const letters = text();
    const std::int32_t count = last + 2;  // the stem and its NUL
    const std::int32_t room = length + 1;
    if (room >= 8) {
      // The first eight bytes and the eight that end at the NUL's (or the first eight again).
      for (std::int32_t at = 8; at < count - 8; at += 8) {
        byte_rules::store_u64(word + at, byte_rules::load_u64(letters + at));
      }
      const std::int32_t end = std::max(count, 8);
      byte_rules::store_u64(word, byte_rules::load_u64(letters));
      byte_rules::store_u64(word + end - 8, byte_rules::load_u64(letters + end - 8));
    } else if (room >= 4) {
      const std::int32_t end = std::max(count, 4);
      byte_rules::store_u32(word, load_u32(letters));
      byte_rules::store_u32(word + end - 4, load_u32(letters + end - 4));
    } else {
      for (std::int32_t i = 0; i < count; ++i) word[i] = letters[i];
    }
  }

 private:
  char* text() const noexcept { return text_; }

  static std::uint32_t load_u32(const char* bytes) noexcept {
    std::uint32_t value;
    __builtin_memcpy(&value, bytes, sizeof value);
    return value;
  }

  // The consonant-vowel-consonant test of guards.cpp on the stem's last three letters; the
  // zero bytes before the word are in none of the sets, as the test wants of a short stem.
  bool ends_cvc(std::int32_t stem_length) const noexcept {
    const char* const end = text() + stem_length;
    return !never_close_cvc.holds(end[-1]) && vowels_with_y.holds(end[-2]) &&
           !vowels.holds(end[-3]);
  }

  // The vowels by MeasureCounter's reading, letter by letter: for y's side by side.
  std::uint64_t vowels_by_reading(std::int32_t length) const noexcept {
    std::uint64_t found = 0;
    bool after_consonant = false;
    for (std::int32_t i = 0; i < length; ++i) {
      const char letter = text()[i];
      const bool vowel = vowels.holds(letter) || (letter == 'y' && after_consonant);
      found |= static_cast<std::uint64_t>(vowel) << static_cast<std::uint32_t>(i);
      after_consonant = !vowel;
    }
    return found;
  }

  template <class Observer>
  void refuse(const SuffixRule& row, std::int32_t cut, Refusal why,
              Observer& observer) noexcept(observer_cannot_throw<Observer>) {
    char* const stem = text();
    const char saved = stem[cut];
    stem[cut] = '\0';
    observer.row_refused(row, stem, why);
    stem[cut] = saved;
  }

  char* text_;                   // letter 0 of the copy in a ShortWordBuffer
  std::uint64_t vowels_ = 0;     // bit i: letter i counts as a vowel in the measure
  std::uint64_t vowel_letters_;  // bit i: letter i makes has_vowel hold
};

}  // namespace stemkit::detail

#endif  // STEMKIT_SHORT_WORD_HPP
