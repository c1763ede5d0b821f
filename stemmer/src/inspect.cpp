#include "stemkit/inspect.hpp"

#include <array>
#include <cstring>

#include "guards.hpp"
#include "pipeline.hpp"
#include "rule_engine.hpp"
#include "rule_tables.hpp"

namespace stemkit::inspect {
namespace {

using detail::RuleGuard;
using detail::SuffixRule;

const char* guard_name(RuleGuard guard) {
  if (guard == nullptr) return nullptr;
  if (guard == detail::has_vowel) return "has_vowel";
  if (guard == detail::needs_final_e) return "needs_final_e";
  if (guard == detail::may_drop_final_e) return "may_drop_final_e";
  if (guard == detail::stem_longer_than_one) return "stem_longer_than_one";
  return "unnamed_guard";
}

// The rows of `table` without its end row.
template <std::size_t rows_with_end>
std::array<RuleRow, rows_with_end - 1> rows_of(const SuffixRule (&table)[rows_with_end]) {
  std::array<RuleRow, rows_with_end - 1> rows{};
  for (std::size_t i = 0; i + 1 < rows_with_end; ++i) {
    rows[i] = {table[i].rule_number, table[i].suffix, table[i].replacement, table[i].measure_floor,
               guard_name(table[i].guard)};
  }
  return rows;
}

// Built on first use, so that no static initializer depends on another.
std::span<const RuleTableInfo> tables_in_pass_order() {
  static const auto plural_rows = rows_of(detail::plural_rules);
  static const auto inflection_rows = rows_of(detail::inflection_rules);
  static const auto inflection_repair_rows = rows_of(detail::inflection_repair_rules);
  static const auto terminal_y_rows = rows_of(detail::terminal_y_rules);
  static const auto compound_suffix_rows = rows_of(detail::compound_suffix_rules);
  static const auto derivational_suffix_rows = rows_of(detail::derivational_suffix_rules);
  static const auto residual_suffix_rows = rows_of(detail::residual_suffix_rules);
  static const auto final_e_rows = rows_of(detail::final_e_rules);
  static const auto double_l_rows = rows_of(detail::double_l_rules);
  static const RuleTableInfo tables[] = {
      {"plural_rules", plural_rows},
      {"inflection_rules", inflection_rows},
      {"inflection_repair_rules", inflection_repair_rows},
      {"terminal_y_rules", terminal_y_rows},
      {"compound_suffix_rules", compound_suffix_rows},
      {"derivational_suffix_rules", derivational_suffix_rows},
      {"residual_suffix_rules", residual_suffix_rows},
      {"final_e_rules", final_e_rows},
      {"double_l_rules", double_l_rows},
  };
  return tables;
}

const char* table_holding(std::int32_t rule) {
  for (const RuleTableInfo& table : tables_in_pass_order()) {
    for (const RuleRow& row : table.rows) {
      if (row.rule == rule) return table.name;
    }
  }
  return "unknown_rules";
}

// Writes down what the engine reports while the pipeline runs.
class TraceRecorder {
 public:
  TraceRecorder(Trace& trace, bool record_refusals)
      : trace_(trace), record_refusals_(record_refusals) {}

  void row_applied(const SuffixRule& row, const char* word) {
    trace_.steps.push_back(
        {table_holding(row.rule_number), row.rule_number, row.suffix, row.replacement, word});
  }

  void pass_run(detail::Pass pass) {
    trace_.tables_run.push_back(tables_in_pass_order()[pass].name);
  }

  void row_refused(const SuffixRule& row, const char* stem, detail::Refusal why) {
    if (!record_refusals_) return;
    const bool by_guard = why == detail::Refusal::guard;
    trace_.refusals.push_back({table_holding(row.rule_number), row.rule_number, row.suffix,
                               row.replacement, by_guard ? Refusal::guard : Refusal::measure_floor,
                               stem, detail::word_measure(stem), row.measure_floor,
                               by_guard ? guard_name(row.guard) : nullptr, trace_.steps.size()});
  }

 private:
  Trace& trace_;
  bool record_refusals_;
};

}  // namespace

std::span<const RuleTableInfo> rule_tables() noexcept {
  return tables_in_pass_order();
}

Trace trace_word(std::string_view word, bool record_refusals) {
  Trace trace;
  trace.word = std::string(word);
  if (word.find('\0') != std::string_view::npos) return trace;
  std::string buffer(word);
  TraceRecorder recorder(trace, record_refusals);
  trace.accepted = detail::stem_word_observed(buffer.data(), recorder) == 1;
  if (trace.accepted) trace.stem = buffer.c_str();
  return trace;
}

}  // namespace stemkit::inspect
