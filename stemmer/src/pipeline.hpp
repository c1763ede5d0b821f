// The stemming pipeline: validation and folding, the short-word rule, and the nine passes.
// stem_word runs it with no observer; inspection tools run the same code with one.
#ifndef STEMKIT_PIPELINE_HPP
#define STEMKIT_PIPELINE_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "rule_engine.hpp"
#include "rule_table_indexes.hpp"
#include "rule_tables.hpp"

namespace stemkit::detail {

// Letter checks on a few bytes at once. Setting the 0x20 bit of a byte gives a-z exactly for
// the ASCII letters; these fold a chunk that way and tell whether every byte was a letter.
template <class Chunk>
struct LetterChunk {
  static constexpr Chunk ones = static_cast<Chunk>(~Chunk{0}) / 0xffU;
  static constexpr Chunk high_bits = 0x80 * ones;

  static Chunk load_folded(const char* bytes) noexcept {
    Chunk chunk = 0;
    std::memcpy(&chunk, bytes, sizeof chunk);
    return chunk | 0x20 * ones;
  }
  // Per byte: below 0x80, at least 'a' and below '{'. A byte carries into the next only when
  // it is 0x80 or more, which fails the first test anyway.
  static bool all_letters(Chunk lower) noexcept {
    const Chunk letters =
        ~lower & (lower + (0x80 - 'a') * ones) & ~(lower + (0x80 - '{') * ones) & high_bits;
    return letters == high_bits;
  }
  static void store(char* bytes, Chunk lower) noexcept { std::memcpy(bytes, &lower, sizeof lower); }
};

// Folds `word` to lower case and returns its length, or returns -1 when it holds a byte that
// is not an ASCII letter or is longer than 2^31 - 1 bytes; the letters before the first such
// byte are folded and the rest is left as it was.
inline std::int32_t validate_and_fold(char* word) noexcept {
  constexpr std::int32_t longest = std::numeric_limits<std::int32_t>::max();
  const std::size_t length = std::strlen(word);
  std::size_t position = 0;  // the bytes before it are folded letters
  if (length <= static_cast<std::size_t>(longest)) {
    // Whole chunks while they are all letters, then one chunk ending at the last byte (it may
    // overlap folded bytes: folding twice changes nothing). A chunk holding anything else is
    // left to the byte loop below, which stops at the offending byte.
    using Long = LetterChunk<std::uint64_t>;
    using Short = LetterChunk<std::uint32_t>;
    if (length >= 8) {
      for (; position + 8 <= length; position += 8) {
        const std::uint64_t lower = Long::load_folded(word + position);
        if (!Long::all_letters(lower)) break;
        Long::store(word + position, lower);
      }
      if (position + 8 > length) {
        const std::uint64_t lower = Long::load_folded(word + length - 8);
        if (Long::all_letters(lower)) {
          Long::store(word + length - 8, lower);
          return static_cast<std::int32_t>(length);
        }
      }
    } else if (length >= 4) {
      const std::uint32_t first = Short::load_folded(word);
      const std::uint32_t last = Short::load_folded(word + length - 4);
      if (Short::all_letters(first) && Short::all_letters(last)) {
        Short::store(word, first);
        Short::store(word + length - 4, last);
        return static_cast<std::int32_t>(length);
      }
    }
  }
  for (; word[position] != '\0'; ++position) {
    if (position == static_cast<std::size_t>(longest)) return -1;
    const auto lower =
        static_cast<unsigned char>(static_cast<unsigned char>(word[position]) | 0x20U);
    if (lower < 'a' || lower > 'z') return -1;
    word[position] = static_cast<char>(lower);
  }
  return static_cast<std::int32_t>(position);
}

// Stems `word` in place exactly as stem_word does, telling `observer` about every row whose
// suffix matched.
template <class Observer>
std::int32_t stem_word_observed(char* word, Observer& observer) noexcept {
  const std::int32_t length = validate_and_fold(word);
  if (length < 0) return 0;
  // The thread's cursor is reached once; the passes below move it through `tail`.
  WordTail tail{tail_cursor, ending_of(word, length - 1)};
  tail.cursor = length - 1;

  // "s" and two-letter words ending in "s" are left as folded.
  if ((length == 1 && word[0] == 's') || (length == 2 && word[1] == 's')) return 1;

  apply_indexed_rows(word, tail, plural_index, observer);
  const std::int32_t inflection = apply_indexed_rows(word, tail, inflection_index, observer);
  if (inflection == rule_removing_ed || inflection == rule_removing_ing) {
    apply_indexed_rows(word, tail, inflection_repair_index, observer);
  }
  apply_indexed_rows(word, tail, terminal_y_index, observer);
  apply_indexed_rows(word, tail, compound_suffix_index, observer);
  apply_indexed_rows(word, tail, derivational_suffix_index, observer);
  apply_indexed_rows(word, tail, residual_suffix_index, observer);
  apply_indexed_rows(word, tail, final_e_index, observer);
  apply_indexed_rows(word, tail, double_l_index, observer);
  return 1;
}

}  // namespace stemkit::detail

#endif  // STEMKIT_PIPELINE_HPP
