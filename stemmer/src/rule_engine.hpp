// The suffix rule engine: the row record, the measure, the word's ending as one number, and
// apply_rule_table, which rewrites a word's ending by at most one row of a table.
#ifndef STEMKIT_RULE_ENGINE_HPP
#define STEMKIT_RULE_ENGINE_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "bytes/bytes.hpp"
#include "stemkit/inspect.hpp"

namespace stemkit::detail {

// Which of the guards (guards.hpp) a RuleGuard is, for the engine that judges a short word's
// stems from bit masks of its letters (short_word.hpp) rather than by reading them.
enum class GuardKind : std::uint8_t {
  has_vowel,
  needs_final_e,
  may_drop_final_e,
  stem_longer_than_one
};

// A guard: an extra condition that a row puts on the stem it would leave, with the name the
// tables and traces know it by. The test reads the stem (never writes it) and returns 1 to
// let the row apply, 0 to refuse it.
struct RuleGuard {
  const char* name;
  GuardKind kind;
  std::int32_t (*test)(const char* stem) noexcept;

  std::int32_t operator()(const char* stem) const noexcept { return test(stem); }
};

// One row of a rule table.
//
// The row matches a word that ends with `suffix`; its stem is the word with the suffix cut
// off. It applies when word_measure(stem) > measure_floor and `guard`, if not null, accepts
// the stem; the word then becomes the stem followed by `replacement`. Each span is its
// text's length minus one (-1 for ""): the engine trusts the spans and never measures a
// text. A table is an array of rows in trial order, ended by a row whose rule_number is 0.
//
// A row is built at compile time from what a reader checks against the source table (rule,
// texts, floor, guard); its spans are derived from its texts then, so they cannot disagree.
struct SuffixRule {
  std::int32_t rule_number = 0;
  const char* suffix = nullptr;
  const char* replacement = nullptr;
  std::int32_t suffix_span = 0;
  std::int32_t replacement_span = 0;
  std::int32_t measure_floor = 0;
  const RuleGuard* guard = nullptr;

  // The end row: rule_number 0, every other field zero or null.
  constexpr SuffixRule() = default;

  // A row with no guard (`guard` null) or the guard it points to. Neither text may be null.
  consteval SuffixRule(std::int32_t rule, const char* suffix_text, const char* replacement_text,
                       std::int32_t floor, const RuleGuard* row_guard)
      : rule_number(rule),
        suffix(suffix_text),
        replacement(replacement_text),
        suffix_span(span_of(suffix_text)),
        replacement_span(span_of(replacement_text)),
        measure_floor(floor),
        guard(row_guard) {}

  // A row with a guard.
  consteval SuffixRule(std::int32_t rule, const char* suffix_text, const char* replacement_text,
                       std::int32_t floor, const RuleGuard& row_guard)
      : SuffixRule(rule, suffix_text, replacement_text, floor, &row_guard) {}

 private:
  // A null text has no length, and stops the compilation here.
  static consteval std::int32_t span_of(const char* text) {
    return static_cast<std::int32_t>(std::char_traits<char>::length(text)) - 1;
  }
};

// A set of lower-case letters as bits: bit n stands for 'a' + n. No other byte is in a set.
class LetterSet {
 public:
  explicit consteval LetterSet(const char* letters) {
    for (; *letters != '\0'; ++letters) bits_ |= 1U << static_cast<unsigned>(*letters - 'a');
  }
  constexpr bool holds(char letter) const noexcept {
    const auto offset = static_cast<std::uint32_t>(static_cast<unsigned char>(letter)) - 'a';
    return offset < 26 && ((bits_ >> offset) & 1U) != 0;
  }

 private:
  std::uint32_t bits_ = 0;
};

// The letters that are always vowels; y is one only after a consonant.
inline constexpr LetterSet vowels("aeiou");

// Follows a word letter by letter and counts the places where a vowel is directly followed by
// a consonant. Only a, e, i, o, u are always vowels; y is a vowel only after a consonant;
// every other byte is a consonant.
class MeasureCounter {
 public:
  void read(char letter) noexcept {
    if (vowels.holds(letter) || (letter == 'y' && run_ == Run::consonant)) {
      run_ = Run::vowel;
    } else {
      if (run_ == Run::vowel) ++measure_;
      run_ = Run::consonant;
    }
  }
  std::int32_t measure() const noexcept { return measure_; }

 private:
  enum class Run : std::uint8_t { start, vowel, consonant };
  Run run_ = Run::start;
  std::int32_t measure_ = 0;
};

// The measure of a NUL-terminated word.
inline std::int32_t word_measure(const char* word) noexcept {
  MeasureCounter counter;
  for (; *word != '\0'; ++word) counter.read(*word);
  return counter.measure();
}

// Whether word_measure(stem) is greater than `floor`. Reads only as far as it must: nothing
// at all for a negative floor, since no measure is below 0.
inline bool measure_exceeds(const char* stem, std::int32_t floor) noexcept {
  if (floor < 0) return true;
  MeasureCounter counter;
  for (; *stem != '\0'; ++stem) {
    counter.read(*stem);
    if (counter.measure() > floor) return true;
  }
  return false;
}

// Why a row whose suffix matched was not applied: the reason the inspection shows.
using inspect::Refusal;

// Watches the engine at work: told of every row whose suffix matched, as
//   row_refused(row, stem, why)  and  row_applied(row, word).
// This one watches nothing and compiles away; tools that explain a stemming pass their own.
// It serves the pipeline too, whose reports name the pass first (see pipeline.hpp).
struct NoObserver {
  void row_refused(const auto&... /*report*/) noexcept {}
  void row_applied(const auto&... /*report*/) noexcept {}
};

// The engine is noexcept when its observer is: one that records what it sees may fail to
// allocate, and that failure must reach the caller rather than end the process.
template <class Observer>
inline constexpr bool observer_cannot_throw =
    noexcept(std::declval<Observer&>().row_refused(std::declval<const SuffixRule&>(), nullptr,
                                                   Refusal::guard),
             std::declval<Observer&>().row_applied(std::declval<const SuffixRule&>(), nullptr));

// The engine's two loops share this: `row`'s suffix is known to end `word`, whose last byte
// is at `last`. Cuts the suffix off, judges the stem by the row's floor and guard, and either
// writes the replacement (then returns true) or puts the byte back.
template <class Observer>
[[gnu::always_inline]] inline bool try_matching_row(
    char* word, std::int32_t last, const SuffixRule& row,
    Observer& observer) noexcept(observer_cannot_throw<Observer>) {
  const std::int32_t cut = last - row.suffix_span;
  char* const tail = word + cut;
  const char saved = *tail;
  *tail = '\0';  // the word now reads as the stem
  if (!measure_exceeds(word, row.measure_floor)) {
    observer.row_refused(row, word, Refusal::measure_floor);
    *tail = saved;
    return false;
  }
  if (row.guard != nullptr && (*row.guard)(word) == 0) {
    observer.row_refused(row, word, Refusal::guard);
    *tail = saved;
    return false;
  }
  // Replacements are a few bytes: a loop beats a call to memcpy.
  const std::int32_t replacement_length = row.replacement_span + 1;
  for (std::int32_t i = 0; i < replacement_length; ++i) tail[i] = row.replacement[i];
  tail[replacement_length] = '\0';
  observer.row_applied(row, word);
  return true;
}

// Applies the first row of `table` that matches `word`, whose last byte is at `last` (-1 for
// the empty word), and passes its floor and guard; returns its rule_number with `last` moved
// to the new last byte, or 0, with word and last untouched, when none does. Every row is
// tried in stored order; the nine tables of the pipeline go faster through their RowIndex
// (below), with the same outcome.
template <class Observer>
std::int32_t apply_rule_table(char* word, std::int32_t& last, const SuffixRule* table,
                              Observer& observer) noexcept(observer_cannot_throw<Observer>) {
  for (const SuffixRule* row = table; row->rule_number != 0; ++row) {
    const std::int32_t cut = last - row->suffix_span;
    if (cut < 0) continue;  // the suffix is longer than the word
    const char* const tail = word + cut;
    // The tail is exactly as long as the suffix; its last byte rules most rows out.
    if (row->suffix_span >= 0 &&
        (tail[row->suffix_span] != row->suffix[row->suffix_span] ||
         std::memcmp(tail, row->suffix, static_cast<std::size_t>(row->suffix_span)) != 0)) {
      continue;
    }
    if (try_matching_row(word, last, *row, observer)) {
      last = cut + row->replacement_span;
      return row->rule_number;
    }
  }
  return 0;
}

// apply_rule_table with no one watching.
inline std::int32_t apply_rule_table(char* word, std::int32_t& last,
                                     const SuffixRule* table) noexcept {
  NoObserver nobody;
  return apply_rule_table(word, last, table, nobody);
}

// The last eight bytes of a word, its last byte lowest; zero bytes stand in front of a word
// shorter than eight. A suffix of up to eight letters ends the word exactly when the word's
// ending, masked to the suffix's length, equals the suffix packed the same way: the letters
// are never zero, so a suffix longer than the word cannot match.
inline std::uint64_t ending_of(const char* word, std::int32_t last) noexcept {
  if (last >= 7) {
    std::uint64_t bytes = byte_rules::load_u64(word + last - 7);
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    return bytes;
  }
  std::uint64_t ending = 0;
  for (std::int32_t i = 0; i <= last; ++i) {
    ending = ending << 8U | static_cast<unsigned char>(word[i]);
  }
  return ending;
}

// A word's last two bytes, as a RowIndex sorts words: the low five bits of each, which tell
// the letters apart (and the byte 0 before a one-letter word from all of them). Other bytes
// may share a letter's pair; that only adds rows to try, as every suffix is compared whole.
inline constexpr std::size_t ending_pairs = std::size_t{32} * 32;
constexpr std::size_t ending_pair(std::uint64_t ending) noexcept {
  return static_cast<std::size_t>((ending & 0x1fU) << 5U | (ending >> 8U & 0x1fU));
}

// A row's replacement as a word held in a ShortWord (short_word.hpp) takes it: written with
// one store, joined to the word's ending with a shift, its vowels as bits.
struct RowReplacement {
  std::uint64_t bytes;    // the letters in memory order, then NULs: a store writes the NUL too
  std::uint64_t letters;  // packed as by ending_of
  std::uint32_t width;    // the letters' bits: 8 a letter
  std::uint64_t vowels;   // bit k: letter k is one of a, e, i, o, u
};

// A table's rows sorted by the last two letters a word must have for their suffix to end it,
// so that a word is tried only against the rows that can match. A row keeps its stored place
// among the rows of a pair; a one-letter suffix is under every pair with its letter last, the
// empty suffix under every pair. So the rows tried for a word are the rows apply_rule_table
// would find matching, in the same order, and most words try none of a table's rows. Built at
// compile time from the table by index_rows; the table itself is not touched.
template <std::size_t Rows, std::size_t Entries>
struct RowIndex {
  struct Suffix {
    std::uint64_t letters;  // packed as by ending_of
    std::uint64_t mask;     // as many 0xff bytes as the suffix has letters, lowest first
  };

  // A position in `rows`: a byte where it fits, to keep the index small.
  using Position = std::conditional_t<(Entries <= 0xff), std::uint8_t, std::uint16_t>;

  const SuffixRule* table;
  Suffix suffixes[Rows];              // row i's suffix
  RowReplacement replacements[Rows];  // row i's replacement
  Position begin[ending_pairs + 1];   // the rows of pair p: rows[begin[p]] to rows[begin[p + 1]]
  std::uint8_t rows[Entries];         // row positions in the table
};

namespace index_building {

// Whether `row`'s suffix can end a word whose last two bytes make `pair`.
constexpr bool under_pair(const SuffixRule& row, std::size_t pair) {
  const std::size_t last = pair >> 5U;
  const std::size_t before_last = pair & 0x1fU;
  const auto bits = [](char letter) { return static_cast<std::size_t>(letter) & 0x1fU; };
  if (row.suffix_span < 0) return true;
  if (bits(row.suffix[row.suffix_span]) != last) return false;
  return row.suffix_span == 0 || bits(row.suffix[row.suffix_span - 1]) == before_last;
}

// How many row positions the index of `rows` holds in all.
consteval std::size_t entries_of(std::span<const SuffixRule> rows) {
  std::size_t entries = 0;
  for (std::size_t pair = 0; pair < ending_pairs; ++pair) {
    for (const SuffixRule& row : rows) {
      if (under_pair(row, pair)) ++entries;
    }
  }
  return entries;
}

}  // namespace index_building

// Reached only by compile-time code that meets rule data it cannot take, such as a table
// index_rows cannot index. Not constexpr, so that reaching it stops the compilation there,
// the reason in the message; unlike a throw, this compiles where exceptions are off
// (-fno-exceptions, as for WebAssembly).
[[noreturn]] inline void compile_error(const char* /*reason*/) noexcept {
  __builtin_trap();
}

// Builds the index of a table's `rows` (its end row not among them, but right after them).
// Fails to compile for rows it cannot index: a suffix holding anything but lower-case letters
// or longer than eight letters, or more than 255 rows. `Rows` is rows.size(), `Entries`
// index_building::entries_of(rows).
template <std::size_t Rows, std::size_t Entries>
consteval RowIndex<Rows, Entries> index_rows(std::span<const SuffixRule> rows) {
  static_assert(Rows <= 255, "row positions are bytes");
  static_assert(Entries <= 0xffff, "entry positions are 16-bit");
  if (rows.size() != Rows) compile_error("Rows is not the number of rows");
  RowIndex<Rows, Entries> index{};
  index.table = rows.data();
  for (std::size_t i = 0; i < Rows; ++i) {
    const SuffixRule& row = rows[i];
    if (row.suffix_span >= 8) compile_error("a suffix is too long to index");
    for (std::int32_t k = 0; k <= row.suffix_span; ++k) {
      if (row.suffix[k] < 'a' || row.suffix[k] > 'z') compile_error("a suffix byte is not a-z");
      index.suffixes[i].letters =
          index.suffixes[i].letters << 8U | static_cast<unsigned char>(row.suffix[k]);
      index.suffixes[i].mask = index.suffixes[i].mask << 8U | 0xffU;
    }
    // A y's part in the measure hangs on the letter before it, which a replacement cannot
    // know; a replacement of up to seven letters leaves room in its store for the NUL.
    if (row.replacement_span >= 7) compile_error("a replacement is too long to index");
    RowReplacement& replacement = index.replacements[i];
    for (std::int32_t k = 0; k <= row.replacement_span; ++k) {
      const char letter = row.replacement[k];
      if (letter < 'a' || letter > 'z') compile_error("a replacement byte is not a-z");
      if (letter == 'y') compile_error("a replacement holds a y");
      const auto shift = static_cast<std::uint32_t>(k) * 8U;
      replacement.bytes |= std::uint64_t{static_cast<unsigned char>(letter)} << shift;
      replacement.letters = replacement.letters << 8U | static_cast<unsigned char>(letter);
      replacement.width += 8;
      if (vowels.holds(letter)) replacement.vowels |= std::uint64_t{1} << k;
    }
  }
  std::size_t filled = 0;
  for (std::size_t pair = 0; pair < ending_pairs; ++pair) {
    index.begin[pair] = static_cast<typename RowIndex<Rows, Entries>::Position>(filled);
    for (std::size_t i = 0; i < Rows; ++i) {
      if (!index_building::under_pair(rows[i], pair)) continue;
      if (filled == Entries) compile_error("Entries is too small for the table");
      index.rows[filled++] = static_cast<std::uint8_t>(i);
    }
  }
  index.begin[ending_pairs] = static_cast<typename RowIndex<Rows, Entries>::Position>(filled);
  return index;
}

// A word stemmed where it lies, in its own buffer, of any length: the pipeline's form of the
// words too long for a ShortWord (short_word.hpp). Knows the position of the word's last byte,
// its ending (as ending_of gives it) and the ending's pair; judges a stem by reading it.
struct WordInPlace {
  char* word;
  std::int32_t last;
  std::uint64_t ending;
  std::size_t pair;

  WordInPlace(char* letters, std::int32_t position_of_last, std::uint64_t word_ending) noexcept
      : word(letters),
        last(position_of_last),
        ending(word_ending),
        pair(ending_pair(word_ending)) {}

  // `row`'s suffix is known to end the word: applies the row if it passes, as
  // try_matching_row does, and returns whether it did.
  template <class Observer>
  [[gnu::always_inline]] bool try_row(
      const SuffixRule& row, const RowReplacement& /*unused*/,
      Observer& observer) noexcept(observer_cannot_throw<Observer>) {
    if (!try_matching_row(word, last, row, observer)) return false;
    last += row.replacement_span - row.suffix_span;
    ending = ending_of(word, last);
    pair = ending_pair(ending);
    return true;
  }
};

// apply_rule_table through an index, on a word in either form: the word keeps its ending and
// pair up to date when a row applies. Inlined into each of the pipeline's nine passes, where a
// call would cost more than the work.
template <class Observer, class Word, std::size_t Rows, std::size_t Entries>
[[gnu::always_inline]] inline std::int32_t apply_indexed_rows(
    Word& word, const RowIndex<Rows, Entries>& index,
    Observer& observer) noexcept(observer_cannot_throw<Observer>) {
  const std::size_t end = index.begin[word.pair + 1];
  for (std::size_t n = index.begin[word.pair]; n < end; ++n) {
    const std::uint8_t position = index.rows[n];
    const auto& suffix = index.suffixes[position];
    if ((word.ending & suffix.mask) != suffix.letters) continue;
    const SuffixRule& row = index.table[position];
    if (word.try_row(row, index.replacements[position], observer)) return row.rule_number;
  }
  return 0;
}

// apply_indexed_rows over the rows `candidates` lists (their places in the table, in its
// order, up to `most` of them or the first that is no place in it): a list that holds every
// row whose suffix ends the word, as the ending automaton's does.
template <std::size_t most, class Observer, class Word, std::size_t Rows, std::size_t Entries,
          std::size_t Room>
[[gnu::always_inline]] inline std::int32_t apply_candidate_rows(
    Word& word, const RowIndex<Rows, Entries>& index,
    const std::array<std::uint8_t, Room>& candidates,
    Observer& observer) noexcept(observer_cannot_throw<Observer>) {
  static_assert(most <= Room);
  for (std::size_t k = 0; k < most; ++k) {
    const std::uint8_t position = candidates[k];
    if (position >= Rows) return 0;
    const auto& suffix = index.suffixes[position];
    if ((word.ending & suffix.mask) != suffix.letters) continue;
    const SuffixRule& row = index.table[position];
    if (word.try_row(row, index.replacements[position], observer)) return row.rule_number;
  }
  return 0;
}

template <class Observer, std::size_t Rows, std::size_t Entries>
std::int32_t apply_rule_table(char* word, std::int32_t& last, const RowIndex<Rows, Entries>& index,
                              Observer& observer) noexcept(observer_cannot_throw<Observer>) {
  WordInPlace in_place(word, last, ending_of(word, last));
  const std::int32_t rule = apply_indexed_rows(in_place, index, observer);
  last = in_place.last;
  return rule;
}

template <std::size_t Rows, std::size_t Entries>
std::int32_t apply_rule_table(char* word, std::int32_t& last,
                              const RowIndex<Rows, Entries>& index) noexcept {
  NoObserver nobody;
  return apply_rule_table(word, last, index, nobody);
}

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_ENGINE_HPP
