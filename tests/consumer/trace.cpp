// Prints the rows that stemming each word on the command line applied, through the
// inspection API: a consumer of stemkit/inspect.hpp.
#include <stemkit/inspect.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  std::size_t rows = 0;
  for (const stemkit::inspect::RuleTableInfo& table : stemkit::inspect::rule_tables()) {
    rows += table.rows.size();
  }
  std::printf("%zu tables, %zu rows\n", stemkit::inspect::rule_tables().size(), rows);
  for (int i = 1; i < argc; ++i) {
    const stemkit::inspect::Trace trace = stemkit::inspect::trace_word(argv[i]);
    std::printf("%s:", argv[i]);
    for (const stemkit::inspect::AppliedStep& step : trace.steps) {
      std::printf(" %d->%s", static_cast<int>(step.rule), step.word.c_str());
    }
    std::printf("\n");
  }
}
