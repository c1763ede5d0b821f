// The evaluation against word groups: reading groups, the pair counts (pinned by the
// published worked example), ERRT's geometry, the worst merges and splits, and the report's
// JSON and picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/evaluation.hpp"

namespace stemkit::evaluation {
namespace {

// The worked example: two concept groups.
constexpr std::string_view worked_example =
    "divide dividing divided division divisor\n"
    "divine divination\n";

std::vector<std::string_view> cut_to(const Groups& groups, std::size_t length) {
  std::vector<std::string_view> stems;
  for (const std::string& word : groups.words) {
    stems.push_back(std::string_view(word).substr(0, length));
  }
  return stems;
}

TEST(ErrorCounts, WorkedExampleTruncatedToFiveAndFourLetters) {
  const Groups groups = read_groups(worked_example, "example");
  // Five letters: divid x3, divis x2 | divin x2. 12 of the 22 ordered pairs within a group
  // are split, none across.
  const ErrorCounts five = count_errors(groups, cut_to(groups, 5));
  EXPECT_EQ(five.desired_merges, 11U);
  EXPECT_EQ(five.desired_non_merges, 10U);
  EXPECT_EQ(five.unachieved_merges, 6U);
  EXPECT_EQ(five.wrong_merges, 0U);
  EXPECT_NEAR(five.understemming(), 0.545, 0.0005);
  EXPECT_EQ(five.overstemming(), 0.0);
  // Four letters: every word is "divi", so nothing is split and every pair across is merged.
  const ErrorCounts four = count_errors(groups, cut_to(groups, 4));
  EXPECT_EQ(four.unachieved_merges, 0U);
  EXPECT_EQ(four.wrong_merges, 10U);
  EXPECT_EQ(four.understemming(), 0.0);
  EXPECT_EQ(four.overstemming(), 1.0);
}

TEST(ErrorCounts, TruncationLineKeepsShorterWordsWhole) {
  const Groups groups = read_groups(worked_example, "example");
  const std::vector<TruncationPoint> line = truncation_line(groups);
  ASSERT_EQ(line.size(), 6U);
  EXPECT_EQ(line.front().length, 3U);
  EXPECT_EQ(line.back().length, 8U);
  EXPECT_NEAR(line[2].point.ui, 6.0 / 11, 1e-12);  // 5 letters
  EXPECT_EQ(line[1].point.oi, 1.0);                // 4 letters
  // At 7 letters every word has a stem of its own ("divide" kept whole, "divided" too).
  EXPECT_EQ(line[4].point.ui, 1.0);
  EXPECT_EQ(line[4].point.oi, 0.0);
}

TEST(ErrorCounts, NoPairsGiveZeroNotNan) {
  const Groups groups = read_groups("alone\n", "one");
  const ErrorCounts counts = count_errors(groups, cut_to(groups, 3));
  EXPECT_EQ(counts.understemming(), 0.0);
  EXPECT_EQ(counts.overstemming(), 0.0);
  EXPECT_EQ(stemming_weight({0.0, 0.5}), std::nullopt);
  EXPECT_DOUBLE_EQ(*stemming_weight({0.5, 0.25}), 0.5);
}

TEST(ReadGroups, SkipsCommentsBlankLinesAndWordsThatAreNotLetters) {
  const Groups groups = read_groups(
      "\xEF\xBB\xBF# a comment\n"
      "\n"
      "  Running\truns  run\r\n"
      "   # indented comment\n"
      "caf\xC3\xA9 don't 42\n"
      "Cats cat\n",
      "g");
  EXPECT_EQ(groups.words, (std::vector<std::string>{"running", "runs", "run", "cats", "cat"}));
  EXPECT_EQ(groups.group_of, (std::vector<std::uint32_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(groups.lines, (std::vector<std::uint32_t>{3, 6}));  // line 5 kept no word
  EXPECT_EQ(groups.skipped, 3U);
}

TEST(ReadGroups, AWordListedTwiceNamesTheWordAndBothLines) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"run runs\n\ncat Run\n", "g.txt:3: \"run\" listed twice (first at line 1)"},
      {"cat cat\n", "g.txt:1: \"cat\" listed twice (first at line 1)"},
  };
  for (const Case& each : cases) {
    try {
      read_groups(each.text, "g.txt");
      ADD_FAILURE() << each.text;
    } catch (const GroupsError& error) {
      EXPECT_EQ(error.what(), each.message);
    }
  }
  EXPECT_THROW(read_groups_file("/nonexistent/groups"), GroupsError);
}

TEST(Errt, TheRayFromTheOriginMeetsTheTruncationLine) {
  // A line from (0, 1) to (0.5, 0.5) to (1, 0): the second and third points at 0.5, 0.5.
  const std::vector<TruncationPoint> line{
      {3, {0.0, 1.0}}, {4, {0.5, 0.5}}, {5, {0.5, 0.5}}, {6, {1.0, 0.0}}};
  struct Case {
    PlanePoint stemmer;
    std::optional<double> errt;
  };
  const Case cases[] = {
      {{0.25, 0.25}, 0.5},  // halfway to the corner
      {{1.0, 1.0}, 2.0},    // beyond the line
      {{0.2, 0.0}, 0.2},    // along the UI axis to the line's end
      {{0.0, 0.0}, 0.0},    // at the origin
  };
  for (const Case& each : cases) {
    const std::optional<double> errt = error_rate_relative_to_truncation(each.stemmer, line);
    ASSERT_TRUE(errt.has_value());
    EXPECT_NEAR(*errt, *each.errt, 1e-12) << each.stemmer.ui << ", " << each.stemmer.oi;
  }
}

TEST(Errt, ARayThatMissesTheLineMeetsTheNearerEndSegmentExtended) {
  // From (0.2, 0.6) to (0.4, 0.4) to (0.6, 0.2): the line x + y = 0.8 between the angles of
  // its ends.
  const std::vector<TruncationPoint> line{{3, {0.2, 0.6}}, {4, {0.4, 0.4}}, {5, {0.6, 0.2}}};
  // Steeper than the first corner: the first segment extended meets the ray at (0.1, 0.7).
  EXPECT_NEAR(*error_rate_relative_to_truncation({0.05, 0.35}, line), 0.5, 1e-12);
  // Flatter than the last corner: the last segment extended, at (0.7, 0.1).
  EXPECT_NEAR(*error_rate_relative_to_truncation({1.4, 0.2}, line), 2.0, 1e-12);
  // A line of one point has no segment.
  const std::vector<TruncationPoint> one_point{{3, {0.5, 0.5}}};
  EXPECT_EQ(error_rate_relative_to_truncation({0.1, 0.1}, one_point), std::nullopt);
  // Parallel to the end segment that is nearer: never met.
  const std::vector<TruncationPoint> flat{{3, {0.0, 0.5}}, {4, {0.5, 0.5}}};
  EXPECT_EQ(error_rate_relative_to_truncation({1.0, 0.0}, flat), std::nullopt);
}

TEST(Evaluate, NamesTheWorstMergesWithTheirRowsAndTheWorstSplits) {
  const Groups groups = read_groups(
      "news newsy\n"
      "new newness\n"
      "general generally generation\n"
      "generous\n",
      "g");
  const Evaluation evaluation = evaluate(groups, nullptr);
  EXPECT_EQ(evaluation.words, 8U);
  EXPECT_EQ(evaluation.groups, 4U);
  ASSERT_EQ(evaluation.worst_merges.size(), 2U);
  // "gener" joins three words of line 3 with one of line 4: three pairs, the most.
  EXPECT_EQ(evaluation.worst_merges[0].stem, "gener");
  EXPECT_EQ(evaluation.worst_merges[0].pairs, 3U);
  const Merge& merge = evaluation.worst_merges[1];
  EXPECT_EQ(merge.stem, "new");
  EXPECT_EQ(merge.pairs, 2U);  // news with new and newness
  ASSERT_EQ(merge.groups.size(), 2U);
  EXPECT_EQ(merge.groups[0].line, 1U);
  ASSERT_EQ(merge.groups[0].words.size(), 1U);
  EXPECT_EQ(merge.groups[0].words[0].word, "news");
  ASSERT_EQ(merge.groups[0].words[0].origin.rows.size(), 1U);
  EXPECT_EQ(merge.groups[0].words[0].origin.rows[0].table, "plural_rules");
  EXPECT_EQ(merge.groups[0].words[0].origin.rows[0].rule, 104);
  EXPECT_EQ(merge.groups[1].line, 2U);
  EXPECT_EQ(merge.groups[1].words.size(), 2U);
  // Line 1 alone is split: news (new) from newsy (newsi).
  ASSERT_EQ(evaluation.worst_splits.size(), 1U);
  const Split& split = evaluation.worst_splits[0];
  EXPECT_EQ(split.line, 1U);
  EXPECT_EQ(split.pairs, 1U);
  ASSERT_EQ(split.stems.size(), 2U);
  EXPECT_EQ(split.stems[0].stem, "new");
  EXPECT_EQ(split.stems[1].words, std::vector<std::string>{"newsy"});
}

TEST(Evaluate, AnOverrideTakesAWordOutOfAMergeAndSaysWhere) {
  const Groups groups = read_groups("news\nnew\n", "g");
  lexicon::Lexicon lexicon;
  lexicon.add_override_list("news => news\n", "ov.txt");
  const Evaluation plain = evaluate(groups, nullptr);
  const Evaluation listed = evaluate(groups, &lexicon);
  EXPECT_EQ(plain.counts.wrong_merges, 1U);
  EXPECT_EQ(listed.counts.wrong_merges, 0U);
  EXPECT_TRUE(listed.worst_merges.empty());

  lexicon::Lexicon joining;
  joining.add_override_list("cat => dog\n", "join.txt");
  const Evaluation joined = evaluate(read_groups("cat\ndog\n", "g"), &joining);
  ASSERT_EQ(joined.worst_merges.size(), 1U);
  const MemberWord& cat = joined.worst_merges[0].groups[0].words[0];
  EXPECT_EQ(cat.word, "cat");
  ASSERT_NE(cat.origin.entry, nullptr);
  EXPECT_EQ(cat.origin.entry->source, "join.txt");
  EXPECT_EQ(cat.origin.entry->line, 1);
}

TEST(Report, JsonHoldsTheFiguresTruncationRowsMergesAndSplits) {
  const Groups groups = read_groups("news\nnew\ndivide dividing division\n", "g");
  lexicon::Lexicon lexicon;
  lexicon.add_protect_list("division\n", "keep.txt");
  const Evaluation listed = evaluate(groups, &lexicon);
  const Evaluation plain = evaluate(groups, nullptr);
  std::string out;
  append_evaluation_json(out, listed, &plain);
  ASSERT_EQ(out.back(), '\n');
  const nlohmann::json report = nlohmann::json::parse(out);
  EXPECT_EQ(report.at("words"), 5);
  EXPECT_EQ(report.at("groups"), 3);
  EXPECT_DOUBLE_EQ(report.at("ui").get<double>(), listed.point.ui);
  EXPECT_DOUBLE_EQ(report.at("oi").get<double>(), listed.point.oi);
  ASSERT_EQ(report.at("truncation").size(), 6U);
  EXPECT_EQ(report.at("truncation")[0].at("length"), 3);
  EXPECT_EQ(report.at("merges")[0].at("stem"), "new");
  EXPECT_EQ(report.at("merges")[0].at("groups")[0].at("words")[0].at("rules")[0].at("rule"), 104);
  const nlohmann::json& split = report.at("splits")[0];
  EXPECT_EQ(split.at("line"), 3);
  EXPECT_EQ(split.at("stems")[1].at("words")[0], "division");
  EXPECT_TRUE(report.at("without_lists").contains("errt"));
}

TEST(Report, PlotShowsEveryTruncationLengthAndBothPoints) {
  const Groups groups = read_groups(worked_example, "example");
  lexicon::Lexicon lexicon;
  lexicon.add_override_list("division => divid\n", "ov.txt");
  const Evaluation listed = evaluate(groups, &lexicon);
  const Evaluation plain = evaluate(groups, nullptr);
  const std::string svg = plane_plot_svg(listed, &plain, "a<b>.txt");
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_NE(svg.find("a&lt;b&gt;.txt"), std::string::npos);
  // Lengths that give one point share one label: 3 and 4 cut every word to "div", "divi"; at
  // 7 and 8 letters every word has a stem of its own.
  for (const std::string_view label : {">3, 4<", ">5<", ">6<", ">7, 8<"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  EXPECT_NE(svg.find("stemkit with the lists"), std::string::npos);
  EXPECT_NE(svg.find("stemkit without the lists"), std::string::npos);
  EXPECT_NE(svg.find(">UI: "), std::string::npos);
  EXPECT_NE(svg.find(">OI: "), std::string::npos);
  EXPECT_EQ(plane_plot_svg(plain, nullptr, "g").find("without the lists"), std::string::npos);
}

}  // namespace
}  // namespace stemkit::evaluation
