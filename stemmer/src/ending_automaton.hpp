// Which of the pipeline's passes have a row to try for a word, and which rows, found in one
// walk over the word's last letters, read backwards through a small automaton built at
// compile time from the rule tables (passes.hpp). The walk stands for the nine "any rows for
// this ending?" tests: a pass whose bit is clear has no row whose suffix ends the word, and
// is skipped with no compare; the others try only the rows the state lists for them.
#ifndef STEMKIT_ENDING_AUTOMATON_HPP
#define STEMKIT_ENDING_AUTOMATON_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "passes.hpp"
#include "rule_engine.hpp"

namespace stemkit::detail {

// How many of a word's last letters the walk reads. A suffix this long or shorter counts only
// for a word it ends; a longer one counts for every word that ends in its last letters so many
// (the pass's row index then compares it whole).
inline constexpr std::size_t automaton_letters = 3;

namespace automaton_building {

// Letters read from a word's end, its last letter first.
struct Path {
  std::array<char, automaton_letters> letters{};
  std::size_t length = 0;
};

constexpr std::size_t suffix_length(const SuffixRule& row) {
  return row.suffix_span < 0 ? 0 : static_cast<std::size_t>(row.suffix_span) + 1;
}

// Whether `row`'s suffix and the letters of `path` agree as far as both go.
constexpr bool agrees(const SuffixRule& row, const Path& path) {
  const std::size_t length = suffix_length(row);
  for (std::size_t k = 0; k < path.length && k < length; ++k) {
    if (row.suffix[length - 1 - k] != path.letters[k]) return false;
  }
  return true;
}

inline constexpr std::size_t rows_in_all = [] {
  std::size_t rows = 0;
  for (const RulePass& pass : passes) rows += pass.rows.size();
  return rows;
}();

// A set of rows of all the passes, by their places in pass order (pass 0's rows first).
struct RowSet {
  std::array<std::uint64_t, (rows_in_all + 63) / 64> bits{};

  constexpr void add(std::size_t place) { bits[place / 64] |= std::uint64_t{1} << (place % 64); }
  constexpr bool holds(std::size_t place) const {
    return (bits[place / 64] >> (place % 64) & 1U) != 0;
  }
  constexpr bool operator==(const RowSet& other) const {
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if (bits[i] != other.bits[i]) return false;
    }
    return true;
  }
};

// The rows of at most `longest` letters that agree with `path`.
constexpr RowSet rows_agreeing(const Path& path, std::size_t longest) {
  RowSet agreeing;
  std::size_t place = 0;
  for (const RulePass& pass : passes) {
    for (const SuffixRule& row : pass.rows) {
      if (suffix_length(row) <= longest && agrees(row, path)) agreeing.add(place);
      ++place;
    }
  }
  return agreeing;
}

// The passes that `rows` has rows of.
constexpr std::uint16_t passes_of(const RowSet& rows) {
  std::uint16_t with_rows = 0;
  std::size_t place = 0;
  for (const RulePass& pass : passes) {
    for (std::size_t i = 0; i < pass.rows.size(); ++i) {
      if (rows.holds(place++))
        with_rows = static_cast<std::uint16_t>(with_rows | 1U << pass.number);
    }
  }
  return with_rows;
}

// The automaton's states before they are numbered: one for each path that some row's suffix
// ends in (the empty path first), then one for each set of rows whose suffixes are already
// whole and that no further letter can change, which a walk enters when a letter leads to no
// path and never leaves.
inline constexpr std::size_t most_states = 256;
struct Plan {
  std::array<Path, most_states> paths{};
  std::array<std::array<std::uint8_t, 26>, most_states> longer{};  // by letter; 0 for none
  std::size_t path_count = 0;
  std::array<RowSet, most_states> settled{};  // the rows whose suffixes are already whole
  std::size_t settled_count = 0;

  constexpr std::size_t states() const { return path_count + settled_count; }

  // The state for the settled rows `rows`, added when it is new.
  constexpr std::size_t settled_state(const RowSet& rows) {
    for (std::size_t i = 0; i < settled_count; ++i) {
      if (settled[i] == rows) return path_count + i;
    }
    if (states() == most_states) compile_error("the automaton has too many states");
    settled[settled_count] = rows;
    return path_count + settled_count++;
  }
};

// The letter whose low five bits are `low_bits`, as the walk reads a word's bytes; '\0' for
// none (the zero bytes before a short word).
constexpr char letter_of(std::size_t low_bits) {
  return low_bits >= 1 && low_bits <= 26 ? static_cast<char>('a' - 1 + low_bits) : '\0';
}

// The paths and settled sets of the rows of all the passes.
constexpr Plan plan() {
  Plan plan;
  plan.paths[plan.path_count++] = Path{};
  // Each row's suffix read from its end, as far as the walk reads, shares the paths it shares
  // with the rows before it and adds the rest.
  for (const RulePass& pass : passes) {
    for (const SuffixRule& row : pass.rows) {
      std::size_t at = 0;
      for (std::size_t k = 0; k < suffix_length(row) && k < automaton_letters; ++k) {
        const char letter = row.suffix[suffix_length(row) - 1 - k];
        if (letter < 'a' || letter > 'z') compile_error("a suffix byte is not a-z");
        std::uint8_t& longer = plan.longer[at][static_cast<std::size_t>(letter - 'a')];
        if (longer == 0) {
          if (plan.path_count == most_states) compile_error("the automaton has too many states");
          Path path = plan.paths[at];
          path.letters[path.length++] = letter;
          longer = static_cast<std::uint8_t>(plan.path_count);
          plan.paths[plan.path_count++] = path;
        }
        at = longer;
      }
    }
  }
  for (std::size_t at = 0; at < plan.path_count; ++at) {
    const Path& path = plan.paths[at];
    if (path.length < automaton_letters) plan.settled_state(rows_agreeing(path, path.length));
  }
  return plan;
}

}  // namespace automaton_building

// The most rows of one pass whose suffixes agree with what a walk reads, and the place that
// ends a state's list of them before it is full.
inline constexpr std::size_t candidate_room = 4;
inline constexpr std::uint8_t no_candidate = 0xff;
using Candidates = std::array<std::uint8_t, candidate_room>;

// The automaton: from state 0, one step for each of a word's last automaton_letters bytes,
// the last first, each by its low five bits (the bytes before a short word are 0); the state
// reached names the passes with rows to try, and each pass's rows.
template <std::size_t States>
struct EndingAutomaton {
  static_assert(automaton_letters >= 3, "the first two steps are one");
  std::array<std::array<std::uint8_t, 32>, States> next;
  std::array<std::uint16_t, States> with_rows;  // bit p: pass p has rows to try
  // For each state, each pass's rows to try, by their places in the pass, in its order: the
  // rows whose suffixes agree with the letters read (a longer suffix is then compared whole),
  // no_candidate after the last.
  std::array<std::array<Candidates, passes.size()>, States> candidates;
  // The same walk in fewer steps: the state after the last two letters, by their pair (as
  // ending_pair gives it), and what the last step finds, by the state before it: the passes
  // with rows to try in the low 16 bits, the state the walk ends in above them.
  std::array<std::uint8_t, ending_pairs> after_pair;
  std::array<std::array<std::uint32_t, 32>, States> found_after;

  // The passes with rows to try for a word whose ending (as ending_of gives it) is `ending`.
  std::uint32_t walk(std::uint64_t ending) const noexcept {
    std::size_t state = 0;
    for (std::size_t k = 0; k < automaton_letters; ++k) {
      state = next[state][ending >> (8 * k) & 0x1fU];
    }
    return with_rows[state];
  }

  // The passes with rows to try for `ending`, whose pair is `pair`, in the low 16 bits, and
  // above them the state the walk ends in, whose candidates are the rows to try.
  std::uint32_t found_for(std::uint64_t ending, std::size_t pair) const noexcept {
    std::size_t state = after_pair[pair];
    for (std::size_t k = 2; k + 1 < automaton_letters; ++k) {
      state = next[state][ending >> (8 * k) & 0x1fU];
    }
    return found_after[state][ending >> (8 * (automaton_letters - 1)) & 0x1fU];
  }

  // walk(ending) for the ending whose pair is `pair`: found_for's passes alone.
  std::uint32_t passes_for(std::uint64_t ending, std::size_t pair) const noexcept {
    return found_for(ending, pair) & 0xffffU;
  }
};

namespace automaton_building {

// Each pass's rows in `rows`, as EndingAutomaton::candidates lists them.
constexpr std::array<Candidates, passes.size()> candidates_in(const RowSet& rows) {
  std::array<Candidates, passes.size()> lists{};
  std::size_t place = 0;
  for (const RulePass& pass : passes) {
    Candidates& list = lists[pass.number];
    list.fill(no_candidate);
    std::size_t count = 0;
    for (std::size_t i = 0; i < pass.rows.size(); ++i) {
      if (!rows.holds(place++)) continue;
      if (count == candidate_room) compile_error("a pass has too many rows for one ending");
      list[count++] = static_cast<std::uint8_t>(i);
    }
  }
  return lists;
}

// The automaton of plan(), which has `States` states.
template <std::size_t States>
constexpr EndingAutomaton<States> build() {
  static_assert(States <= 256, "a state is a byte");
  Plan numbering = plan();
  EndingAutomaton<States> automaton{};
  for (std::size_t state = 0; state < numbering.path_count; ++state) {
    const Path path = numbering.paths[state];
    // Rows longer than the path still count: the letters not read are compared later.
    automaton.with_rows[state] =
        passes_of(rows_agreeing(path, std::numeric_limits<std::size_t>::max()));
    // A walk ends in a state of a whole path or a settled one, never in a shorter path's.
    automaton.candidates[state] =
        candidates_in(path.length == automaton_letters
                          ? rows_agreeing(path, std::numeric_limits<std::size_t>::max())
                          : RowSet{});
    if (path.length == automaton_letters) {
      automaton.next[state].fill(static_cast<std::uint8_t>(state));  // the walk ends here
      continue;
    }
    const std::size_t settled = numbering.settled_state(rows_agreeing(path, path.length));
    for (std::size_t low_bits = 0; low_bits < 32; ++low_bits) {
      const char letter = letter_of(low_bits);
      const std::uint8_t longer =
          letter == '\0' ? 0 : numbering.longer[state][static_cast<std::size_t>(letter - 'a')];
      automaton.next[state][low_bits] = static_cast<std::uint8_t>(longer != 0 ? longer : settled);
    }
  }
  for (std::size_t i = 0; i < numbering.settled_count; ++i) {
    const std::size_t state = numbering.path_count + i;
    automaton.with_rows[state] = passes_of(numbering.settled[i]);
    automaton.candidates[state] = candidates_in(numbering.settled[i]);
    automaton.next[state].fill(static_cast<std::uint8_t>(state));
  }
  if (numbering.states() != States) compile_error("States is not the number of states");
  for (std::size_t pair = 0; pair < ending_pairs; ++pair) {
    automaton.after_pair[pair] = automaton.next[automaton.next[0][pair >> 5U]][pair & 0x1fU];
  }
  for (std::size_t state = 0; state < States; ++state) {
    for (std::size_t low_bits = 0; low_bits < 32; ++low_bits) {
      const std::size_t after = automaton.next[state][low_bits];
      automaton.found_after[state][low_bits] =
          static_cast<std::uint32_t>(after << 16U | automaton.with_rows[after]);
    }
  }
  return automaton;
}

}  // namespace automaton_building

inline constexpr auto ending_automaton =
    automaton_building::build<automaton_building::plan().states()>();

// The most rows pass `number` has to try for one state: the bound of its loop over them.
template <std::size_t number>
inline constexpr std::size_t most_candidates = [] {
  std::size_t most = 0;
  for (const auto& by_pass : ending_automaton.candidates) {
    std::size_t count = 0;
    while (count < candidate_room && by_pass[number][count] != no_candidate) ++count;
    most = count > most ? count : most;
  }
  return most;
}();

}  // namespace stemkit::detail

#endif  // STEMKIT_ENDING_AUTOMATON_HPP
