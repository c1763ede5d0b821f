// The stemming pipeline: validation and folding, the short-word rule, and the nine passes.
// stem_word runs it with no observer; inspection tools run the same code with one.
#ifndef STEMKIT_PIPELINE_HPP
#define STEMKIT_PIPELINE_HPP

#include <cstdint>
#include <limits>

#include "rule_engine.hpp"
#include "rule_tables.hpp"

namespace stemkit::detail {

// Stems `word` in place exactly as stem_word does, telling `observer` about every row whose
// suffix matched.
template <class Observer>
std::int32_t stem_word_observed(char* word, Observer& observer) noexcept {
  // Validate and fold in one pass; each byte is tested before the next is looked at. The
  // position lives in a register here, since a store to the word may alias tail_cursor.
  std::int32_t position = 0;
  for (; word[position] != '\0'; ++position) {
    if (position == std::numeric_limits<std::int32_t>::max()) return 0;
    const char byte = word[position];
    if (byte >= 'A' && byte <= 'Z') {
      word[position] = static_cast<char>(byte - 'A' + 'a');
    } else if (byte < 'a' || byte > 'z') {
      return 0;
    }
  }
  tail_cursor = position - 1;

  // "s" and two-letter words ending in "s" are left as folded.
  if ((position == 1 && word[0] == 's') || (position == 2 && word[1] == 's')) return 1;

  apply_rule_table(word, plural_rules, observer);
  const std::int32_t inflection = apply_rule_table(word, inflection_rules, observer);
  if (inflection == rule_removing_ed || inflection == rule_removing_ing) {
    apply_rule_table(word, inflection_repair_rules, observer);
  }
  apply_rule_table(word, terminal_y_rules, observer);
  apply_rule_table(word, compound_suffix_rules, observer);
  apply_rule_table(word, derivational_suffix_rules, observer);
  apply_rule_table(word, residual_suffix_rules, observer);
  apply_rule_table(word, final_e_rules, observer);
  apply_rule_table(word, double_l_rules, observer);
  return 1;
}

}  // namespace stemkit::detail

#endif  // STEMKIT_PIPELINE_HPP
