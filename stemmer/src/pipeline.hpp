// The stemming pipeline: validation and folding, the short-word rule, and the nine passes.
// stem_word runs it with no observer; inspection tools run the same code with one.
#ifndef STEMKIT_PIPELINE_HPP
#define STEMKIT_PIPELINE_HPP

#include <cstdint>
#include <limits>

#include "rule_engine.hpp"
#include "rule_table_indexes.hpp"
#include "rule_tables.hpp"

namespace stemkit::detail {

// Stems `word` in place exactly as stem_word does, telling `observer` about every row whose
// suffix matched.
template <class Observer>
std::int32_t stem_word_observed(char* word, Observer& observer) noexcept {
  // Validate and fold in one pass; each byte is tested before the next is looked at. A byte
  // whose 0x20 bit set gives a-z is exactly a letter. The word's ending is gathered on the way.
  std::int32_t position = 0;
  std::uint64_t ending = 0;
  for (; word[position] != '\0'; ++position) {
    if (position == std::numeric_limits<std::int32_t>::max()) return 0;
    const auto lower =
        static_cast<unsigned char>(static_cast<unsigned char>(word[position]) | 0x20U);
    if (lower < 'a' || lower > 'z') return 0;
    word[position] = static_cast<char>(lower);
    ending = ending << 8U | lower;
  }
  // The thread's cursor is reached once; the passes below move it through `tail`.
  WordTail tail{tail_cursor, ending};
  tail.cursor = position - 1;

  // "s" and two-letter words ending in "s" are left as folded.
  if ((position == 1 && word[0] == 's') || (position == 2 && word[1] == 's')) return 1;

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
