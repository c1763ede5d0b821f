// stemkit inspection: why a word got the stem it got. For tools that explain stemming;
// programs that only stem need nothing but stemkit/stemmer.hpp.
#ifndef STEMKIT_INSPECT_HPP
#define STEMKIT_INSPECT_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stemkit/export.hpp"

namespace stemkit::inspect {

// Why a row whose suffix matched the word was not applied.
enum class Refusal : std::uint8_t { measure_floor, guard };

// One rule row as the stemmer holds it. Texts are static.
struct RuleRow {
  std::int32_t rule;   // 101 ... 503
  const char* suffix;  // "" for the empty suffix
  const char* replacement;
  std::int32_t measure_floor;  // the stem's measure must be greater than this
  const char* guard;           // the guard's name, or nullptr for none
};

// One of the nine rule tables, in the order the stemmer runs them.
struct RuleTableInfo {
  const char* name;  // "plural_rules", ...
  std::span<const RuleRow> rows;
};

// The nine tables in pass order, with their rows in trial order. They live as long as the
// program; any thread may read them, the first call included.
STEMKIT_API std::span<const RuleTableInfo> rule_tables() noexcept;

// A row that was applied: the table and row, and the word right after it.
struct AppliedStep {
  const char* table;
  std::int32_t rule;
  const char* suffix;
  const char* replacement;
  std::string word;
};

// A row whose suffix matched but which was refused, and the stem it judged.
struct RefusedStep {
  const char* table;
  std::int32_t rule;
  const char* suffix;
  const char* replacement;
  Refusal reason;
  std::string stem;
  std::int32_t stem_measure;
  std::int32_t measure_floor;
  const char* guard;         // the refusing guard's name when reason is guard, else nullptr
  std::size_t steps_before;  // how many rows had been applied when this one was refused
};

// The whole story of stemming one word.
struct Trace {
  std::string word;                // as given
  bool accepted = false;           // false when the word holds a byte that is not an ASCII letter
  std::string stem;                // the stem when accepted, else empty
  std::vector<AppliedStep> steps;  // applied rows, in the order they were applied
  std::vector<RefusedStep> refusals;  // filled only when asked for, in the order tried
  // The tables that ran, in pass order: none for "s" and two-letter words ending in "s",
  // and the repair table only after a row removed "ed" or "ing".
  std::vector<const char*> tables_run;
  // When not accepted, the position of the byte at which the stemmer rejected the word: the
  // first that is not an ASCII letter, or, in a word longer than 2^31 - 1 bytes, the byte
  // right after those.
  std::size_t rejected_at = 0;
};

// Stems `word` by the very pipeline stem_word runs and records what each row did. A word
// holding a NUL byte is rejected like any other non-letter. Like stem_word, it may be called
// from any number of threads at once.
STEMKIT_API Trace trace_word(std::string_view word, bool record_refusals = false);

}  // namespace stemkit::inspect

#endif  // STEMKIT_INSPECT_HPP
