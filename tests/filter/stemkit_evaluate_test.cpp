// stemkit --evaluate run as a user runs it: the report in text and JSON (read back by a JSON
// parser), the lists' effect, the SVG picture, and the usage errors of a bad groups file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

// Runs stemkit --evaluate on small files whose lines each hold words that belong together, and
// checks how far the stems agree with that grouping. The program gets an empty standard input, so
// what it measures comes from files made in a temporary directory. The text report is checked by a
// few exact pieces, the JSON report by its parsed fields and the picture by its two ends and a
// name inside it.
const std::string stemkit_program = STEMKIT_PATH;

ProgramResult run_stemkit(const std::vector<std::string>& args) {
  std::vector<std::string> argv{stemkit_program};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, "");
}

// The worked example's two groups, a merge of two more (news, new) and a skipped word.
const std::string groups_text =
    "# concept groups\n"
    "divide dividing divided division divisor\n"
    "divine divination\n"
    "\n"
    "News caf\xC3\xA9\n"
    "new\n";

// The figures follow from pairs of words. Groups of 5, 2, 1 and 1 words hold 10 + 1 = 11 pairs,
// the GDMT. Cut to 5 letters, divid (3 words) and divis (2) split 3 * 2 = 6 of them, and 6 / 11 =
// 0.5455. Cut to 4, all seven become divi: 5 * 2 = 10 wrong pairs among the 36 - 11 = 25 across
// groups give 0.4.
TEST(StemkitEvaluate, ReportsFiguresTruncationRowsMergesAndSplits) {
  const TemporaryDirectory directory;
  const std::string groups = directory.file("groups.txt", groups_text);
  const ProgramResult result = run_stemkit({"--evaluate", groups});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const std::string line :
       {"words   9 in 4 groups (1 skipped, not ASCII letters)\n", "GDMT  11  ",
        "  5         0.5455      0\n", "  4         0           0.4\n",
        "  new  1\n    line 5: news (plural_rules 104)\n    line 6: new (no row)\n",
        "  line 2  7\n    divid: divide, dividing, divided\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin\n" << result.out;
  }
}

TEST(StemkitEvaluate, JsonWithAnOverrideGivesThePointWithoutTheListsToo) {
  const TemporaryDirectory directory;
  const std::string groups = directory.file("groups.txt", groups_text);
  const std::string overrides = directory.file("fixes.txt", "news => news\n");
  // The override keeps "news" apart from "new", the one wrong merge, so gwmt and oi fall to 0. The
  // figures under without_lists still have that merge, hence an oi above 0.
  const ProgramResult result =
      run_stemkit({"--evaluate", groups, "--override", overrides, "--json"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const nlohmann::json report = nlohmann::json::parse(result.out);
  EXPECT_EQ(report.at("words"), 9);
  EXPECT_EQ(report.at("groups"), 4);
  EXPECT_EQ(report.at("skipped"), 1);
  EXPECT_EQ(report.at("gwmt"), 0);
  EXPECT_EQ(report.at("oi"), 0.0);
  EXPECT_TRUE(report.at("merges").empty());
  EXPECT_GT(report.at("without_lists").at("oi").get<double>(), 0.0);
  ASSERT_EQ(report.at("truncation").size(), 6U);
  EXPECT_EQ(report.at("truncation")[2].at("length"), 5);
  EXPECT_NEAR(report.at("truncation")[2].at("ui").get<double>(), 0.545, 0.0005);
  EXPECT_EQ(report.at("splits")[0].at("line"), 2);
}

TEST(StemkitEvaluate, PlotIsWrittenBesideTheReport) {
  const TemporaryDirectory directory;
  const std::string groups = directory.file("groups.txt", groups_text);
  const std::string plot = directory.path("plane.svg");
  const ProgramResult result = run_stemkit({"--evaluate", groups, "--plot", plot});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string svg = read_file(plot);
  EXPECT_TRUE(svg.starts_with("<svg ")) << svg;
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_NE(svg.find("groups.txt"), std::string::npos);
  EXPECT_NE(result.out.find("ERRT"), std::string::npos);
}

TEST(StemkitEvaluate, BadGroupsFilesAndCombinationsAreUsageErrors) {
  const TemporaryDirectory directory;
  const std::string twice = directory.file("twice.txt", "run runs\n# note\ncat RUN\n");
  const std::string missing = directory.path("missing.txt");
  const std::string plot = directory.path("plane.svg");
  struct Case {
    std::vector<std::string> args;
    std::string err_starts;
  };
  // The file twice.txt is itself bad, but the rows that add --text, input.txt or --classes expect
  // a message about the combination, which must therefore be refused before the file's words are
  // judged.
  const Case cases[] = {
      {{"--evaluate", twice, "--plot", plot},
       "stemkit: " + twice + ":3: \"run\" listed twice (first at line 1)\n"},
      {{"--evaluate", missing}, "stemkit: " + missing + ": No such file or directory\n"},
      {{"--plot", plot}, "stemkit: --plot needs --evaluate\n"},
      {{"--evaluate", twice, "--text"}, "stemkit: --evaluate reads its GROUPS file alone"},
      {{"--evaluate", twice, "input.txt"}, "stemkit: --evaluate reads its GROUPS file alone"},
      {{"--evaluate", twice, "--classes"},
       "stemkit: --explain, --classes and --evaluate cannot be combined\n"},
      {{"--evaluate"}, "stemkit: option '--evaluate' needs a value\n"},
  };
  for (const Case& each : cases) {
    const ProgramResult result = run_stemkit(each.args);
    EXPECT_EQ(result.exit_status, 2) << each.args[0];
    EXPECT_TRUE(result.err.starts_with(each.err_starts)) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Nothing was drawn for the groups file that failed.
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"twice.txt"});
}

}  // namespace
}  // namespace stemkit::testing
