// The stemming pipeline: validation and folding, the short-word rule, and the nine passes.
// stem_word runs it with no observer; inspection tools run the same code with one.
#ifndef STEMKIT_PIPELINE_HPP
#define STEMKIT_PIPELINE_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "rule_engine.hpp"
#include "rule_table_indexes.hpp"
#include "rule_tables.hpp"

namespace stemkit::detail {

// Folds `word` to lower case and returns its length, or returns -1 when it holds a byte that
// is not an ASCII letter or is longer than 2^31 - 1 bytes; the letters before the first such
// byte are folded and the rest is left as it was. Gathers the folded word's ending (as
// ending_of gives it) on the way.
inline std::int32_t validate_and_fold(char* word, std::uint64_t& ending) noexcept {
  constexpr std::int32_t longest = std::numeric_limits<std::int32_t>::max();
  ending = 0;
  for (std::int32_t position = 0;; ++position) {
    const auto byte = static_cast<unsigned char>(word[position]);
    // Setting the 0x20 bit gives a-z exactly for the ASCII letters.
    const auto lower = static_cast<unsigned char>(byte | 0x20U);
    if (static_cast<unsigned>(lower - 'a') >= 26U) return byte == '\0' ? position : -1;
    if (position == longest) return -1;
    word[position] = static_cast<char>(lower);
    ending = ending << 8U | lower;
  }
}

// Whether an observer's pass_run member, when it has one, cannot throw either.
template <class Observer>
constexpr bool pass_watch_cannot_throw() {
  if constexpr (requires { std::declval<Observer&>().pass_run(Pass{}); }) {
    return noexcept(std::declval<Observer&>().pass_run(Pass{}));
  } else {
    return true;
  }
}
template <class Observer>
inline constexpr bool watch_cannot_throw =
    pass_watch_cannot_throw<Observer>() && observer_cannot_throw<Observer>;

// Stems `word` in place exactly as stem_word does, telling `observer` about every row whose
// suffix matched.
template <class Observer>
std::int32_t stem_word_observed(char* word,
                                Observer& observer) noexcept(watch_cannot_throw<Observer>) {
  std::uint64_t ending = 0;
  const std::int32_t length = validate_and_fold(word, ending);
  if (length < 0) return 0;
  tail_cursor = length - 1;
  WordTail tail(length - 1, ending);

  // "s" and two-letter words ending in "s" are left as folded.
  if ((length == 1 && word[0] == 's') || (length == 2 && word[1] == 's')) return 1;

  // A pass with no rows for the word's last two letters is skipped.
  const auto pass = [&](const auto& index, Pass number) {
    // An observer may also want to know which tables ran; stem_word's does not.
    if constexpr (requires { observer.pass_run(number); }) observer.pass_run(number);
    if (((passes_with_rows[tail.pair] >> number) & 1U) == 0) return 0;
    return apply_indexed_rows(word, tail, index, observer);
  };
  pass(plural_index, plural_pass);
  const std::int32_t inflection = pass(inflection_index, inflection_pass);
  if (inflection == rule_removing_ed || inflection == rule_removing_ing) {
    pass(inflection_repair_index, inflection_repair_pass);
  }
  pass(terminal_y_index, terminal_y_pass);
  pass(compound_suffix_index, compound_suffix_pass);
  pass(derivational_suffix_index, derivational_suffix_pass);
  pass(residual_suffix_index, residual_suffix_pass);
  pass(final_e_index, final_e_pass);
  pass(double_l_index, double_l_pass);
  return 1;
}

}  // namespace stemkit::detail

#endif  // STEMKIT_PIPELINE_HPP
