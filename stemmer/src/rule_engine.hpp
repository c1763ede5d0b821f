// The suffix rule engine: the row record, the cursor on the word's last letter, the measure,
// and apply_rule_table, which rewrites a word's ending by at most one row of a table.
#ifndef STEMKIT_RULE_ENGINE_HPP
#define STEMKIT_RULE_ENGINE_HPP

#include <cstdint>
#include <cstring>

namespace stemkit::detail {

// Judges a stem (read only): 1 lets the row apply, 0 refuses it.
using RuleGuard = std::int32_t (*)(const char* stem);

// One row of a rule table.
//
// The row matches a word that ends with `suffix`; its stem is the word with the suffix cut
// off. It applies when word_measure(stem) > measure_floor and `guard`, if not null, accepts
// the stem; the word then becomes the stem followed by `replacement`. Each span is its
// text's length minus one (-1 for ""): the engine trusts the spans and never measures a
// text. A table is an array of rows in trial order, ended by a row whose rule_number is 0.
struct SuffixRule {
  std::int32_t rule_number;
  const char* suffix;
  const char* replacement;
  std::int32_t suffix_span;
  std::int32_t replacement_span;
  std::int32_t measure_floor;
  RuleGuard guard;
};

// Position of the current word's last byte (-1 for the empty word). Set by stem_word at
// the start of a call and moved only by an applied row; one per thread.
extern thread_local std::int32_t tail_cursor;

// Counts the places in `word` where a vowel is directly followed by a consonant. Only a, e,
// i, o, u are always vowels; y is a vowel only after a consonant.
inline std::int32_t word_measure(const char* word) noexcept {
  enum class Run : std::uint8_t { start, vowel, consonant };
  Run run = Run::start;
  std::int32_t measure = 0;
  for (; *word != '\0'; ++word) {
    const char letter = *word;
    const bool plain_vowel =
        letter == 'a' || letter == 'e' || letter == 'i' || letter == 'o' || letter == 'u';
    if (plain_vowel || (letter == 'y' && run == Run::consonant)) {
      run = Run::vowel;
    } else {
      if (run == Run::vowel) ++measure;
      run = Run::consonant;
    }
  }
  return measure;
}

// Why a row whose suffix matched was not applied.
enum class Refusal : std::uint8_t { measure_floor, guard };

// Watches the engine at work. This one watches nothing and compiles away; tools that
// explain a stemming pass their own type with the same two members.
struct NoObserver {
  void row_refused(const SuffixRule& /*row*/, const char* /*stem*/, Refusal /*why*/) noexcept {}
  void row_applied(const SuffixRule& /*row*/, const char* /*word*/) noexcept {}
};

// Applies the first row of `table` that matches `word` and passes its floor and guard, and
// returns its rule_number; returns 0, with word and tail_cursor untouched, when none does.
template <class Observer>
std::int32_t apply_rule_table(char* word, const SuffixRule* table, Observer& observer) noexcept {
  const std::int32_t last = tail_cursor;
  for (const SuffixRule* row = table; row->rule_number != 0; ++row) {
    const std::int32_t cut = last - row->suffix_span;
    if (cut < 0) continue;  // the suffix is longer than the word
    char* const tail = word + cut;
    // The tail is exactly as long as the suffix; its last byte rules most rows out.
    if (row->suffix_span >= 0 &&
        (tail[row->suffix_span] != row->suffix[row->suffix_span] ||
         std::memcmp(tail, row->suffix, static_cast<std::size_t>(row->suffix_span)) != 0)) {
      continue;
    }
    const char saved = *tail;
    *tail = '\0';  // the word now reads as the stem
    if (word_measure(word) <= row->measure_floor) {
      observer.row_refused(*row, word, Refusal::measure_floor);
      *tail = saved;
      continue;
    }
    if (row->guard != nullptr && row->guard(word) == 0) {
      observer.row_refused(*row, word, Refusal::guard);
      *tail = saved;
      continue;
    }
    // A span is -1 to a few letters, checked against the text when the tables compile, so
    // the sum cannot overflow before it widens.
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast)
    const auto replacement_length = static_cast<std::size_t>(row->replacement_span + 1);
    std::memcpy(tail, row->replacement, replacement_length);
    tail[replacement_length] = '\0';
    tail_cursor = cut + row->replacement_span;
    observer.row_applied(*row, word);
    return row->rule_number;
  }
  return 0;
}

// apply_rule_table with no one watching.
inline std::int32_t apply_rule_table(char* word, const SuffixRule* table) noexcept {
  NoObserver nobody;
  return apply_rule_table(word, table, nobody);
}

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_ENGINE_HPP
