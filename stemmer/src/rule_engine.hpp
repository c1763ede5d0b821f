// The suffix rule engine: the row record, the cursor on the word's last letter, the measure,
// and apply_rule_table, which rewrites a word's ending by at most one row of a table.
#ifndef STEMKIT_RULE_ENGINE_HPP
#define STEMKIT_RULE_ENGINE_HPP

#include <bit>
#include <cstddef>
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

// Follows a word letter by letter and counts the places where a vowel is directly followed by
// a consonant. Only a, e, i, o, u are always vowels; y is a vowel only after a consonant;
// every other byte is a consonant.
class MeasureCounter {
 public:
  void read(char letter) noexcept {
    // Bit n stands for the letter 'a' + n.
    constexpr std::uint32_t plain_vowels = 1U << ('a' - 'a') | 1U << ('e' - 'a') |
                                           1U << ('i' - 'a') | 1U << ('o' - 'a') |
                                           1U << ('u' - 'a');
    const auto offset = static_cast<std::uint32_t>(static_cast<unsigned char>(letter)) - 'a';
    const bool plain_vowel = offset < 26 && ((plain_vowels >> offset) & 1U) != 0;
    if (plain_vowel || (letter == 'y' && run_ == Run::consonant)) {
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

// Why a row whose suffix matched was not applied.
enum class Refusal : std::uint8_t { measure_floor, guard };

// Watches the engine at work. This one watches nothing and compiles away; tools that
// explain a stemming pass their own type with the same two members.
struct NoObserver {
  void row_refused(const SuffixRule& /*row*/, const char* /*stem*/, Refusal /*why*/) noexcept {}
  void row_applied(const SuffixRule& /*row*/, const char* /*word*/) noexcept {}
};

// The engine's two loops share this: `row`'s suffix is known to end `word`, whose last byte
// is at `last`. Cuts the suffix off, judges the stem by the row's floor and guard, and either
// writes the replacement and moves `cursor` (then returns true) or puts the byte back.
template <class Observer>
[[gnu::always_inline]] inline bool try_matching_row(char* word, std::int32_t last,
                                                    std::int32_t& cursor, const SuffixRule& row,
                                                    Observer& observer) noexcept {
  const std::int32_t cut = last - row.suffix_span;
  char* const tail = word + cut;
  const char saved = *tail;
  *tail = '\0';  // the word now reads as the stem
  if (!measure_exceeds(word, row.measure_floor)) {
    observer.row_refused(row, word, Refusal::measure_floor);
    *tail = saved;
    return false;
  }
  if (row.guard != nullptr && row.guard(word) == 0) {
    observer.row_refused(row, word, Refusal::guard);
    *tail = saved;
    return false;
  }
  // Replacements are a few bytes: a loop beats a call to memcpy.
  const std::int32_t replacement_length = row.replacement_span + 1;
  for (std::int32_t i = 0; i < replacement_length; ++i) tail[i] = row.replacement[i];
  tail[replacement_length] = '\0';
  cursor = cut + row.replacement_span;
  observer.row_applied(row, word);
  return true;
}

// Applies the first row of `table` that matches `word` and passes its floor and guard, and
// returns its rule_number; returns 0, with word and tail_cursor untouched, when none does.
// Every row is tried in stored order; the nine tables of the pipeline go faster through
// their RowIndex (below), with the same outcome.
template <class Observer>
std::int32_t apply_rule_table(char* word, const SuffixRule* table, Observer& observer) noexcept {
  const std::int32_t last = tail_cursor;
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
    if (try_matching_row(word, last, tail_cursor, *row, observer)) return row->rule_number;
  }
  return 0;
}

// apply_rule_table with no one watching.
inline std::int32_t apply_rule_table(char* word, const SuffixRule* table) noexcept {
  NoObserver nobody;
  return apply_rule_table(word, table, nobody);
}

// The last eight bytes of a word, its last byte lowest; zero bytes stand in front of a word
// shorter than eight. A suffix of up to eight letters ends the word exactly when the word's
// ending, masked to the suffix's length, equals the suffix packed the same way: the letters
// are never zero, so a suffix longer than the word cannot match.
inline std::uint64_t ending_of(const char* word, std::int32_t last) noexcept {
  if (last >= 7) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, word + last - 7, sizeof bytes);
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    return bytes;
  }
  std::uint64_t ending = 0;
  for (std::int32_t i = 0; i <= last; ++i) {
    ending = ending << 8U | static_cast<unsigned char>(word[i]);
  }
  return ending;
}

// A table's rows grouped by the last letter of their suffix, so that a word is tried only
// against the rows that can end it. Rows keep their stored order within a group, and a row
// with the empty suffix is in every group, so the rows tried for a word are those that
// apply_rule_table would find matching, in the same order. Built at compile time from the
// table by index_rows; the table itself is not touched.
struct RowIndex {
  // Group n holds the rows whose suffix ends in 'a' + n; group 26 is for a word that is
  // empty or ends in anything but a lower-case letter, and holds only empty-suffix rows.
  static constexpr std::size_t groups = 27;
  static constexpr std::size_t capacity = 64;
  static constexpr std::int32_t longest_suffix = 8;

  struct Entry {
    std::uint64_t suffix;  // packed as by ending_of
    std::uint64_t mask;    // the suffix's length in bytes, lowest first
    const SuffixRule* row;
  };

  // Group n is entries[begin[n]] up to entries[begin[n + 1]].
  std::uint8_t begin[groups + 1];
  Entry entries[capacity];

  static constexpr std::size_t group_of(char last_letter) noexcept {
    const auto offset =
        static_cast<std::size_t>(static_cast<unsigned char>(last_letter)) - std::size_t{'a'};
    return offset < 26 ? offset : 26;
  }
};

// Reached only while index_rows is building an index it cannot build. Not constexpr, so that
// reaching it stops the compilation there, the reason in the message; unlike a throw, this
// compiles where exceptions are off (-fno-exceptions, as for WebAssembly).
[[noreturn]] inline void cannot_index(const char* /*reason*/) noexcept {
  __builtin_trap();
}

// Builds the index of `table`. Fails to compile for a table it cannot index: a suffix holding
// anything but lower-case letters or longer than eight, or more rows than an index holds.
template <std::size_t rows_with_end>
consteval RowIndex index_rows(const SuffixRule (&table)[rows_with_end]) {
  RowIndex index{};
  std::size_t filled = 0;
  for (std::size_t group = 0; group < RowIndex::groups; ++group) {
    index.begin[group] = static_cast<std::uint8_t>(filled);
    for (std::size_t i = 0; i + 1 < rows_with_end; ++i) {
      const SuffixRule& row = table[i];
      if (row.suffix_span >= RowIndex::longest_suffix)
        cannot_index("a suffix is too long to index");
      RowIndex::Entry entry{0, 0, &row};
      for (std::int32_t k = 0; k <= row.suffix_span; ++k) {
        if (row.suffix[k] < 'a' || row.suffix[k] > 'z') cannot_index("a suffix byte is not a-z");
        entry.suffix = entry.suffix << 8U | static_cast<unsigned char>(row.suffix[k]);
        entry.mask = entry.mask << 8U | 0xffU;
      }
      const bool in_group =
          row.suffix_span < 0 || RowIndex::group_of(row.suffix[row.suffix_span]) == group;
      if (!in_group) continue;
      if (filled == RowIndex::capacity) cannot_index("too many rows for one index");
      // Evaluated only at compile time, where the call above has already stopped a table
      // with too many rows: this store never runs past the capacity.
      // cppcheck-suppress arrayIndexOutOfBoundsCond
      index.entries[filled++] = entry;
    }
  }
  index.begin[RowIndex::groups] = static_cast<std::uint8_t>(filled);
  return index;
}

// What the pipeline knows of the word between passes: the position of its last byte, standing
// for tail_cursor (the thread's cursor is reached once per word), and its ending.
struct WordTail {
  std::int32_t& cursor;
  std::uint64_t ending;
};

// apply_rule_table through an index. Keeps `tail` up to date when a row applies.
// Inlined into each of the pipeline's nine passes, where a call would cost more than the work.
template <class Observer>
[[gnu::always_inline]] inline std::int32_t apply_indexed_rows(char* word, WordTail& tail,
                                                              const RowIndex& index,
                                                              Observer& observer) noexcept {
  const std::int32_t last = tail.cursor;
  // The ending's lowest byte is the word's last (0 for the empty word).
  const std::size_t group = RowIndex::group_of(static_cast<char>(tail.ending & 0xffU));
  const RowIndex::Entry* const end = index.entries + index.begin[group + 1];
  for (const RowIndex::Entry* entry = index.entries + index.begin[group]; entry != end; ++entry) {
    if ((tail.ending & entry->mask) != entry->suffix) continue;
    if (try_matching_row(word, last, tail.cursor, *entry->row, observer)) {
      tail.ending = ending_of(word, tail.cursor);
      return entry->row->rule_number;
    }
  }
  return 0;
}

template <class Observer>
std::int32_t apply_rule_table(char* word, const RowIndex& index, Observer& observer) noexcept {
  WordTail tail{tail_cursor, ending_of(word, tail_cursor)};
  return apply_indexed_rows(word, tail, index, observer);
}

inline std::int32_t apply_rule_table(char* word, const RowIndex& index) noexcept {
  NoObserver nobody;
  return apply_rule_table(word, index, nobody);
}

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_ENGINE_HPP
