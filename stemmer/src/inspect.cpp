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

const char* guard_name(const SuffixRule& row) {
  return row.guard != nullptr ? row.guard->name : nullptr;
}

constexpr std::size_t rows_in_all = [] {
  std::size_t rows = 0;
  for (const RulePass& pass : passes) rows += pass.rows.size();
  return rows;
}();

// One table a pass, its name the pass's own (so a trace's table names compare equal to these
// as pointers too), with its rows as rule_tables shows them. Built on first use rather than
// at compile time, where g++ with -fsanitize=undefined will not compare a guard's address
// with null.
std::span<const RuleTableInfo> tables_in_pass_order() {
  static const std::array<RuleRow, rows_in_all> rows = [] {
    std::array<RuleRow, rows_in_all> all{};
    std::size_t next = 0;
    for (const RulePass& pass : passes) {
      for (const SuffixRule& row : pass.rows) {
        all[next++] = {row.rule_number, row.suffix, row.replacement, row.measure_floor,
                       guard_name(row)};
      }
    }
    return all;
  }();
  static const std::array<RuleTableInfo, passes.size()> tables = [] {
    std::array<RuleTableInfo, passes.size()> in_order{};
    std::size_t first = 0;
    for (const RulePass& pass : passes) {
      in_order[pass.number] = {pass.name, std::span(rows).subspan(first, pass.rows.size())};
      first += pass.rows.size();
    }
    return in_order;
  }();
  return tables;
}

// Writes down what the pipeline reports while it runs.
class TraceRecorder {
 public:
  TraceRecorder(Trace& trace, bool record_refusals)
      : trace_(trace), record_refusals_(record_refusals) {}

  void pass_run(const RulePass& pass) { trace_.tables_run.push_back(pass.name); }

  void row_applied(const RulePass& pass, const SuffixRule& row, const char* word) {
    trace_.steps.push_back({pass.name, row.rule_number, row.suffix, row.replacement, word});
  }

  void row_refused(const RulePass& pass, const SuffixRule& row, const char* stem, Refusal why) {
    if (!record_refusals_) return;
    const bool by_guard = why == Refusal::guard;
    trace_.refusals.push_back({pass.name, row.rule_number, row.suffix, row.replacement, why, stem,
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
  return tables_in_pass_order();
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
  detail::ShortWordBuffer copy;
  detail::FoldedWord folded(copy);
  if (detail::validate_and_fold(buffer.data(), folded, recorder) >= 0) {
    trace.rejected_at = nul;
  }
  return trace;
}

}  // namespace stemkit::inspect
