// The pipeline's nine passes, once: each rule table with the name it is known by, in the
// order the pipeline runs them. The pipeline, the inspection API and the tests all go by this
// list; each pass's number and its row index are derived from it at compile time, and so is
// the ending automaton over all of them (ending_automaton.hpp).
#ifndef STEMKIT_PASSES_HPP
#define STEMKIT_PASSES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rule_engine.hpp"
#include "rule_tables.hpp"

namespace stemkit::detail {

// One pass of the pipeline: a rule table, its name and its place in the order.
struct RulePass {
  const char* name;                  // "plural_rules", ...
  std::span<const SuffixRule> rows;  // in trial order; rows.data() is the table, end row and all
  std::size_t number = 0;            // from 0, in the order the pipeline runs the passes

  // The pass over `table`, which must end in its end row and hold no other.
  template <std::size_t rows_with_end>
  consteval RulePass(const char* table_name, const SuffixRule (&table)[rows_with_end])
      : name(table_name), rows(table, rows_with_end - 1) {
    for (const SuffixRule& row : rows) {
      if (row.rule_number == 0) compile_error("a row before the end row has rule number 0");
    }
    if (table[rows_with_end - 1].rule_number != 0) compile_error("the table has no end row");
  }
};

// `passes`, each given its place as its number.
template <std::size_t count>
consteval std::array<RulePass, count> numbered(const RulePass (&passes)[count]) {
  std::array<RulePass, count> in_order = std::to_array(passes);
  for (std::size_t number = 0; number < count; ++number) in_order[number].number = number;
  return in_order;
}

inline constexpr std::array passes = numbered({
    {"plural_rules", plural_rules},
    {"inflection_rules", inflection_rules},
    {"inflection_repair_rules", inflection_repair_rules},
    {"terminal_y_rules", terminal_y_rules},
    {"compound_suffix_rules", compound_suffix_rules},
    {"derivational_suffix_rules", derivational_suffix_rules},
    {"residual_suffix_rules", residual_suffix_rules},
    {"final_e_rules", final_e_rules},
    {"double_l_rules", double_l_rules},
});

// No two rows of the passes have the same rule number.
consteval bool rule_numbers_unique() {
  for (std::size_t a = 0; a < passes.size(); ++a) {
    for (std::size_t b = a; b < passes.size(); ++b) {
      for (std::size_t i = 0; i < passes[a].rows.size(); ++i) {
        for (std::size_t k = a == b ? i + 1 : 0; k < passes[b].rows.size(); ++k) {
          if (passes[a].rows[i].rule_number == passes[b].rows[k].rule_number) return false;
        }
      }
    }
  }
  return true;
}
static_assert(rule_numbers_unique());

// The pass over `table`, known by the rule number of its first row, since a constant
// expression may not compare the addresses of two tables; a table that is no pass's does
// not compile.
consteval const RulePass& pass_over(const SuffixRule* table) {
  for (const RulePass& pass : passes) {
    if (pass.rows.front().rule_number == table->rule_number) return pass;
  }
  compile_error("the table is not one of the passes");
}

// The index of the rows of pass `number`.
template <std::size_t number>
inline constexpr auto pass_index =
    index_rows<passes[number].rows.size(), index_building::entries_of(passes[number].rows)>(
        passes[number].rows);

// Every rule number of a pass has the same hundreds digit, the pass's phase, and the phases
// run from 1 to 5 in pass order, none left out.
consteval bool phases_in_order() {
  std::int32_t previous = 0;
  for (const RulePass& pass : passes) {
    const std::int32_t phase = pass.rows.front().rule_number / 100;
    if (phase != previous && phase != previous + 1) return false;
    for (const SuffixRule& row : pass.rows) {
      if (row.rule_number / 100 != phase) return false;
    }
    previous = phase;
  }
  return passes.front().rows.front().rule_number / 100 == 1 && previous == 5;
}
static_assert(phases_in_order());

}  // namespace stemkit::detail

#endif  // STEMKIT_PASSES_HPP
