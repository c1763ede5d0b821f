/*
 * Compares the trace that trace_word returns for a word with expected rows, stems, tables and
 * rejection positions. Some expectations are literals; others come from the shared whole call
 * examples, from stem_word and from rule_tables, so a trace that departs from any of these fails.
 * Tests that read refusals pass true as the second argument; the first test leaves it out and
 * expects an empty list.
 */
#include "stemkit/inspect.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stemkit/stemmer.hpp"
#include "tests/support/whole_call_examples.hpp"

namespace stemkit::inspect {
namespace {

// Writes one line per step, in order, so a single string comparison covers table, rule number,
// rewrite and resulting word.
std::string describe(const std::vector<AppliedStep>& steps) {
  std::string text;
  for (const AppliedStep& step : steps) {
    text += std::string(step.table) + " " + std::to_string(step.rule) + " \"" + step.suffix +
            "\"->\"" + step.replacement + "\": " + step.word + "\n";
  }
  return text;
}

TEST(TraceWord, ListsTheAppliedRowsWithTheWordAfterEach) {
  const Trace trace = trace_word("generalizations");
  EXPECT_TRUE(trace.accepted);
  EXPECT_EQ(trace.stem, "gener");
  EXPECT_EQ(describe(trace.steps),
            "plural_rules 104 \"s\"->\"\": generalization\n"
            "compound_suffix_rules 214 \"ization\"->\"ize\": generalize\n"
            "derivational_suffix_rules 303 \"alize\"->\"al\": general\n"
            "residual_suffix_rules 401 \"al\"->\"\": gener\n");
  EXPECT_TRUE(trace.refusals.empty());
}

TEST(TraceWord, AppliesExactlyTheRowsOfEachWholeCall) {
  for (const testing::WholeCallExample& c : testing::whole_call_examples) {
    const Trace trace = trace_word(c.word, true);
    std::vector<std::int32_t> rules;
    for (const AppliedStep& step : trace.steps) rules.push_back(step.rule);
    EXPECT_EQ(trace.stem, c.stem) << c.word;
    EXPECT_EQ(rules, c.rules) << c.word;
    // back() needs at least one step, so every shared example must apply a row, even one that
    // changes no letter.
    EXPECT_EQ(trace.steps.back().word, c.stem) << c.word;
  }
}

// Row 103 applies to "grass" yet leaves it as it was, so comparing the word before and after
// cannot tell whether a row applied.
TEST(TraceWord, ListsARowThatChangesNoLetter) {
  const Trace trace = trace_word("grass");
  ASSERT_EQ(trace.steps.size(), 1u);
  EXPECT_EQ(trace.steps[0].rule, 103);
  EXPECT_EQ(trace.steps[0].word, "grass");
}

TEST(TraceWord, RecordsRefusedRowsOnlyWhenAsked) {
  const Trace trace = trace_word("patrolling", true);
  EXPECT_EQ(trace.stem, "patroll");
  ASSERT_FALSE(trace.refusals.empty());
  // Row 107 leaves "patroll", and 503 then looks at "patro", the part before "ll". Its measure of
  // 1 equals the floor and the row is refused, so a measure has to exceed the floor to pass.
  const RefusedStep& last = trace.refusals.back();
  EXPECT_EQ(std::string(last.table), "double_l_rules");
  EXPECT_EQ(last.rule, 503);
  EXPECT_EQ(last.reason, Refusal::measure_floor);
  EXPECT_EQ(last.stem, "patro");
  EXPECT_EQ(last.stem_measure, 1);
  EXPECT_EQ(last.measure_floor, 1);
  EXPECT_EQ(last.steps_before, 1u);  // after 107 removed "ing"

  const Trace rate = trace_word("rate", true);
  ASSERT_EQ(rate.refusals.size(), 3u);  // 417's floor on "r", 501's floor, 502's guard
  EXPECT_EQ(rate.refusals[2].reason, Refusal::guard);
  EXPECT_EQ(std::string(rate.refusals[2].guard), "may_drop_final_e");

  // steps_before counts the rows applied before the refusal. Row 106 is not refused here, though
  // "agreed" also ends in "ed", because a table stops at the row it applies.
  const Trace agreed = trace_word("agreed", true);  // 501 refused between 105 and 502
  ASSERT_EQ(agreed.refusals.size(), 1u);
  EXPECT_EQ(agreed.refusals[0].rule, 501);
  EXPECT_EQ(agreed.refusals[0].steps_before, 1u);
}

TEST(TraceWord, AgreesWithStemWordOnRejectedAndOddWords) {
  const std::string words[] = {"", "s", "IS", "cat's", std::string("ca\0ts", 5), "Running"};
  for (const std::string& word : words) {
    const Trace trace = trace_word(word);
    std::string buffer = word;
    // stem_word gets a pointer without a length and would see only "ca" where trace_word sees all
    // five bytes. Looking for a NUL first makes the expected answer a rejection.
    const bool accepted = word.find('\0') == std::string::npos && stem_word(buffer.data()) == 1;
    EXPECT_EQ(trace.accepted, accepted) << word;
    if (accepted) {
      EXPECT_EQ(trace.stem, buffer.c_str()) << word;
    }
  }
}

TEST(TraceWord, ListsTheTablesThatRan) {
  const auto names = [](const Trace& trace) {
    std::string text;
    for (const char* table : trace.tables_run) text += std::string(table) + " ";
    return text;
  };
  const std::string all_but_repair =
      "plural_rules inflection_rules terminal_y_rules compound_suffix_rules "
      "derivational_suffix_rules residual_suffix_rules final_e_rules double_l_rules ";
  EXPECT_EQ(names(trace_word("cats")), all_but_repair);
  EXPECT_EQ(names(trace_word("agreed")), all_but_repair);  // 105 does not start the repairs
  EXPECT_EQ(names(trace_word("hoping")),
            "plural_rules inflection_rules inflection_repair_rules terminal_y_rules "
            "compound_suffix_rules derivational_suffix_rules residual_suffix_rules "
            "final_e_rules double_l_rules ");
  // Neither word enters a table, but for different reasons: "IS" is accepted as a two-letter word
  // ending in s, while "cat's" is rejected.
  EXPECT_EQ(names(trace_word("IS")), "");
  EXPECT_EQ(names(trace_word("cat's")), "");
}

TEST(TraceWord, GivesThePositionWhereAWordWasRejected) {
  struct RejectedWord {
    std::string word;
    std::size_t position;
  };
  const RejectedWord rejected[] = {
      {"don't", 3},
      {"1", 0},
      {"two words", 3},
      {std::string("ca\0ts", 5), 2},  // a NUL is a byte like any other non-letter
      {std::string("c1\0ts", 5), 1},  // ...and the first non-letter counts
      {"caf\xc3\xa9", 3},
  };
  for (const RejectedWord& c : rejected) {
    const Trace trace = trace_word(c.word);
    EXPECT_FALSE(trace.accepted) << c.word;
    EXPECT_EQ(trace.rejected_at, c.position) << c.word;
  }
}

TEST(TraceWord, RunsTheTablesInTheOrderRuleTablesListsThem) {
  const Trace trace = trace_word("hoping");  // a word that runs all nine
  // Both lists hold std::string so that EXPECT_EQ compares the letters of the names, not pointers.
  std::vector<std::string> ran(trace.tables_run.begin(), trace.tables_run.end());
  std::vector<std::string> listed;
  for (const RuleTableInfo& table : rule_tables()) listed.emplace_back(table.name);
  EXPECT_EQ(ran, listed);
}

TEST(RuleTables, ListsTheNineTablesInPassOrder) {
  const auto tables = rule_tables();
  ASSERT_EQ(tables.size(), 9u);
  EXPECT_EQ(std::string(tables.front().name), "plural_rules");
  EXPECT_EQ(std::string(tables.back().name), "double_l_rules");
  EXPECT_EQ(std::string(tables[2].rows.back().guard), "needs_final_e");
  // Rows are indexed by their place in the table, which is not number order: 423 stands twelfth,
  // ahead of some lower numbers.
  EXPECT_EQ(tables[6].rows[11].rule, 423);
}

}  // namespace
}  // namespace stemkit::inspect
