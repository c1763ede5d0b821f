// The stemming pipeline: validation and folding, the short-word rule, and the nine passes.
// stem_word runs it with no observer; inspection tools run the same code with one.
#ifndef STEMKIT_PIPELINE_HPP
#define STEMKIT_PIPELINE_HPP

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "bytes/bytes.hpp"
#include "ending_automaton.hpp"
#include "passes.hpp"
#include "rule_engine.hpp"
#include "rule_tables.hpp"
#include "short_word.hpp"

namespace stemkit::detail {

// What the pipeline tells an observer (NoObserver tells nothing):
//   row_refused(pass, row, stem, why) and row_applied(pass, row, word), as the engine reports
//     a row whose suffix matched, with the RulePass the row belongs to;
//   if it has them, pass_run(pass) as each pass starts (the short-word rule runs none), and
//     word_rejected(position) with the position of the byte at which a word was rejected.

// Folds `word` to lower case and returns its length, or returns -1 when it holds a byte that
// is not an ASCII letter or is longer than 2^31 - 1 bytes; the letters before the first such
// byte are folded and the rest is left as it was. The first short_word_letters letters are
// folded into `folded`'s copy alone, with what a ShortWord needs of them: when the word is
// accepted and that short, the stem's write_back puts them in the word.
template <class Observer>
[[gnu::always_inline]] inline std::int32_t validate_and_fold(char* word, FoldedWord& folded,
                                                             Observer& observer) noexcept {
  const auto reject = [&](std::int32_t position) {
    if constexpr (requires { observer.word_rejected(position); }) {
      observer.word_rejected(position);
    }
    return -1;
  };
  std::int32_t position = 0;
  for (; position < short_word_letters; ++position) {
    const auto byte = static_cast<unsigned char>(word[position]);
    if (!folded.take(position, byte)) {
      if (byte == '\0') return position;
      folded.copy_letters(word, position);
      return reject(position);
    }
  }
  folded.copy_letters(word, position);
  constexpr std::int32_t longest = std::numeric_limits<std::int32_t>::max();
  for (;; ++position) {
    const auto byte = static_cast<unsigned char>(word[position]);
    if (!byte_rules::is_ascii_letter(byte)) {
      if (byte == '\0') return position;
      return reject(position);
    }
    if (position == longest) return reject(position);
    const unsigned char lower = byte_rules::fold_ascii_letter(byte);
    word[position] = static_cast<char>(lower);
  }
}

// Hands the engine's reports on one pass's rows to the pipeline's observer, the pass first.
template <class Observer>
struct PassReports {
  Observer& observer;
  const RulePass& pass;

  void row_refused(const SuffixRule& row, const char* stem,
                   Refusal why) noexcept(noexcept(observer.row_refused(pass, row, stem, why))) {
    observer.row_refused(pass, row, stem, why);
  }
  void row_applied(const SuffixRule& row,
                   const char* word) noexcept(noexcept(observer.row_applied(pass, row, word))) {
    observer.row_applied(pass, row, word);
  }
};

// The pipeline is noexcept when its observer is: one that records what it sees may fail to
// allocate, and that failure must reach the caller rather than end the process.
template <class Observer>
constexpr bool pass_watch_cannot_throw() {
  if constexpr (requires { std::declval<Observer&>().pass_run(std::declval<const RulePass&>()); }) {
    return noexcept(std::declval<Observer&>().pass_run(std::declval<const RulePass&>()));
  } else {
    return true;
  }
}
template <class Observer>
inline constexpr bool watch_cannot_throw =
    pass_watch_cannot_throw<Observer>() && observer_cannot_throw<PassReports<Observer>>;

// Runs the pass over `table` on the word and returns the rule it applied, or 0. `found` is the
// ending automaton's for the word (found_for): a pass whose bit in it is clear is skipped,
// the others try the rows its state lists for them; when a row applies, `found` is found
// anew for the new ending. Inlined into the pipeline, where a call would cost more than the
// work.
template <const auto& table, class Observer, class Word>
[[gnu::always_inline]] inline std::int32_t run_pass(
    Word& word, std::uint32_t& found, Observer& observer) noexcept(watch_cannot_throw<Observer>) {
  constexpr const RulePass& pass = pass_over(table);
  if constexpr (requires { observer.pass_run(pass); }) observer.pass_run(pass);
  if (((found >> pass.number) & 1U) == 0) return 0;
  PassReports<Observer> reports{observer, pass};
  const std::int32_t rule = apply_candidate_rows<most_candidates<pass.number>>(
      word, pass_index<pass.number>, ending_automaton.candidates[found >> 16U][pass.number],
      reports);
  if (rule != 0) found = ending_automaton.found_for(word.ending, word.pair);
  return rule;
}

// The nine passes over a folded word of either form (a ShortWord or a WordInPlace).
template <class Observer, class Word>
[[gnu::always_inline]] inline void run_passes(Word& word, Observer& observer) noexcept(
    watch_cannot_throw<Observer>) {
  std::uint32_t found = ending_automaton.found_for(word.ending, word.pair);
  run_pass<plural_rules>(word, found, observer);
  const std::int32_t inflection = run_pass<inflection_rules>(word, found, observer);
  if (inflection == rule_removing_ed || inflection == rule_removing_ing) {
    run_pass<inflection_repair_rules>(word, found, observer);
  }
  run_pass<terminal_y_rules>(word, found, observer);
  run_pass<compound_suffix_rules>(word, found, observer);
  run_pass<derivational_suffix_rules>(word, found, observer);
  run_pass<residual_suffix_rules>(word, found, observer);
  run_pass<final_e_rules>(word, found, observer);
  run_pass<double_l_rules>(word, found, observer);
}

// Stems `word` in place exactly as stem_word does, telling `observer` what happens (above).
template <class Observer>
std::int32_t stem_word_observed(char* word,
                                Observer& observer) noexcept(watch_cannot_throw<Observer>) {
  ShortWordBuffer buffer;
  FoldedWord folded(buffer);
  const std::int32_t length = validate_and_fold(word, folded, observer);
  if (length < 0) return 0;

  if (length <= short_word_letters) {
    ShortWord copy(folded, length);
    // "s" and two-letter words ending in "s" are left as folded.
    if (!((length == 1 && copy.ending == 's') || (length == 2 && (copy.ending & 0xffU) == 's'))) {
      run_passes(copy, observer);
    }
    copy.write_back(word, length);
  } else {
    WordInPlace in_place(word, length - 1, ending_of(word, length - 1));
    run_passes(in_place, observer);
  }
  return 1;
}

}  // namespace stemkit::detail

#endif  // STEMKIT_PIPELINE_HPP
