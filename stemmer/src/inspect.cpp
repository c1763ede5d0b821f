#include "stemkit/inspect.hpp"

#include <array>
#include <cstdint>

#include "passes.hpp"
#include "pipeline.hpp"
#include "rule_engine.hpp"

namespace stemkit::inspect {
namespace {

using detail::passes;
using detail::RulePass;
using detail::SuffixRule;

constexpr const char* guard_name(const SuffixRule& row) {
  return row.guard != nullptr ? row.guard->name : nullptr;
}

constexpr std::size_t rows_in_all = [] {
  std::size_t rows = 0;
  for (const RulePass& pass : passes) rows += pass.rows.size();
  return rows;
}();

// Every pass's rows as rule_tables shows them, the passes one after the other.
constexpr std::array<RuleRow, rows_in_all> all_rows = [] {
  std::array<RuleRow, rows_in_all> rows{};
  std::size_t next = 0;
  for (const RulePass& pass : passes) {
    for (const SuffixRule& row : pass.rows) {
      rows[next++] = {row.rule_number, row.suffix, row.replacement, row.measure_floor,
                      guard_name(row)};
    }
  }
  return rows;
}();

// One table a pass, its name the pass's own (so a trace's table names compare equal to these
// as pointers too).
constexpr std::array<RuleTableInfo, passes.size()> tables_in_pass_order = [] {
  std::array<RuleTableInfo, passes.size()> tables{};
  std::size_t first = 0;
  for (const RulePass& pass : passes) {
    tables[pass.number] = {pass.name, std::span(all_rows).subspan(first, pass.rows.size())};
    first += pass.rows.size();
  }
  return tables;
}();

// Writes down what the pipeline reports while it runs.
class TraceRecorder {
 public:
  TraceRecorder(Trace& trace, bool record_refusals)
      : trace_(trace), record_refusals_(record_refusals) {}

  void pass_run(const RulePass& pass) { trace_.tables_run.push_back(pass.name); }

  void row_applied(const RulePass& pass, const SuffixRule& row, const char* word) {
    trace_.steps.push_back({pass.name, row.rule_number, row.suffix, row.replacement, word});
  }

  void row_refused(const RulePass& pass, const SuffixRule& row, const char* stem,
                   detail::Refusal why) {
    if (!record_refusals_) return;
    const bool by_guard = why == detail::Refusal::guard;
    trace_.refusals.push_back({pass.name, row.rule_number, row.suffix, row.replacement,
                               by_guard ? Refusal::guard : Refusal::measure_floor, stem,
                               detail::word_measure(stem), row.measure_floor,
                               by_guard ? guard_name(row) : nullptr, trace_.steps.size()});
  }

  void word_rejected(std::int32_t position) {
    trace_.rejected_at = static_cast<std::size_t>(position);
  }

 private:
  Trace& trace_;
  bool record_refusals_;
};

}  // namespace

std::span<const RuleTableInfo> rule_tables() noexcept {
  return tables_in_pass_order;
}

Trace trace_word(std::string_view word, bool record_refusals) {
  Trace trace;
  trace.word = std::string(word);
  std::string buffer(word);
  TraceRecorder recorder(trace, record_refusals);
  const std::size_t nul = word.find('\0');
  if (nul == std::string_view::npos) {
    trace.accepted = detail::stem_word_observed(buffer.data(), recorder) == 1;
    if (trace.accepted) trace.stem = buffer.c_str();
    return trace;
  }
  // The stemmer reads a word up to its NUL, so it is asked only about the bytes before it;
  // when they are all letters, the NUL is where the word is rejected.
  std::uint64_t ending = 0;
  if (detail::validate_and_fold(buffer.data(), ending, recorder) >= 0) trace.rejected_at = nul;
  return trace;
}

}  // namespace stemkit::inspect
