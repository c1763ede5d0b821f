// stemkit --display-forms and --text --readable MAP run as a user runs them: the forms of a
// text, the text written in them, and a bad MAP stopping the run before any output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

// Runs stemkit as a separate program to check that it can list a text's stems with their commonest
// words, and that such a list, given back as a map, puts readable words where stems would stand.
// The tests start it through run_stemkit and look at its output, error text and exit status. One
// sample text is both counted to make the map and rewritten with it, so a change to its words
// alters what both of the first tests expect.
const std::string stemkit_program = STEMKIT_PATH;

ProgramResult run_stemkit(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{stemkit_program};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, input);
}

const std::string text = "The ponies were running; a pony runs. Running PONIES ran.\n";

TEST(StemkitDisplayForms, WritesEachStemsMostFrequentWordSortedByStem) {
  const ProgramResult result = run_stemkit({"--display-forms"}, text);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // "poni": ponies twice (any case), pony once; "run": running twice, runs once.
  EXPECT_EQ(result.out,
            "a\ta\t1\nponi\tponies\t3\nran\tran\t1\nrun\trunning\t3\nthe\tthe\t1\nwere\twere\t1\n");

  // The override sends "ran" to the stem "run", whose total so rises from 3 to 4: running twice,
  // runs once, ran once. The text comes from a file here and from standard input above.
  const TemporaryDirectory directory;
  const std::string overrides = directory.file("fixes.txt", "ran => run\n");
  const ProgramResult listed =
      run_stemkit({"--display-forms", "--override", overrides, directory.file("t.txt", text)});
  EXPECT_NE(listed.out.find("run\trunning\t4\n"), std::string::npos) << listed.out;
}

TEST(StemkitReadable, WritesEachListedStemAsItsForm) {
  const TemporaryDirectory directory;
  const std::string map = directory.path("forms.tsv");
  // The map is the program's own output, so the cases below also check that --readable accepts
  // what --display-forms writes.
  ASSERT_EQ(run_stemkit({"--display-forms", "-o", map}, text).exit_status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string output;
  };
  // The form belongs to the stem and not to the word met: "pony" has the stem "poni", whose form
  // is "ponies", so "a pony" comes out as "a ponies". With --keep-case the form then takes the
  // case of the word it replaces.
  const Case cases[] = {
      {{"--text", "--readable", map},
       text,
       "the ponies were running; a ponies running. running ponies ran.\n"},
      {{"--text", "--readable", map, "--keep-case"},
       text,
       "The ponies were running; a ponies running. Running PONIES ran.\n"},
      // A stem the map does not list stays as it is.
      {{"--text", "--readable", map}, "generalizations ran\n", "gener ran\n"},
      {{"--words", "--readable", map}, "pony\ncats\n", "ponies\ncat\n"},
      {{"--pairs", "--readable", map}, "Runs\n", "Runs\trunning\n"},
  };
  for (const Case& each : cases) {
    const ProgramResult result = run_stemkit(each.args, each.input);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, each.output) << each.args[0] << " " << each.input;
  }
}

TEST(StemkitReadable, ABadMapStopsTheRunBeforeAnyOutput) {
  const TemporaryDirectory directory;
  // The output file has contents beforehand, so that a run which empties or replaces it before
  // reading the map is noticed.
  const std::string output = directory.file("out.txt", "old\n");
  struct Case {
    std::string map_text;
    std::string reason;
  };
  const Case cases[] = {
      {"poni\tponies\t3\nrun running 3\n",
       ":2: expected \"stem<TAB>form<TAB>count\", found \"run running 3\"\n"},
      {"poni\tponies\tthree\n", ":1: the count \"three\" is not a number\n"},
      {"poni\tponies\t3\nponi\tpony\t1\n",
       ":2: the stem \"poni\" is listed twice (first at line 1)\n"},
      {"poni\t\t3\n", ":1: the form of \"poni\" is empty\n"},
  };
  for (const Case& each : cases) {
    const std::string map = directory.file("bad.tsv", each.map_text);
    const ProgramResult result = run_stemkit({"--text", "--readable", map, "-o", output}, text);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "stemkit: " + map + each.reason);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(output), "old\n");
  }
  const std::string missing = directory.path("missing.tsv");
  const ProgramResult unreadable = run_stemkit({"--text", "--readable", missing}, text);
  EXPECT_EQ(unreadable.exit_status, 2);
  EXPECT_EQ(unreadable.err, "stemkit: " + missing + ": No such file or directory\n");
}

TEST(StemkitReadable, FlagsThatDoNotGoTogetherAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err_starts;
  };
  // No step here makes forms.tsv, yet the message expected is about the flags: they must be
  // checked before the map is opened.
  const Case cases[] = {
      {{"--classes", "--readable", "forms.tsv"},
       "stemkit: --readable applies to --words, --pairs and --text alone\n"},
      {{"--display-forms", "--json"}, "stemkit: --display-forms reads running text"},
      {{"--display-forms", "--pairs"}, "stemkit: --display-forms reads running text"},
      {{"--display-forms", "--classes"},
       "stemkit: --explain, --classes, --evaluate and --display-forms cannot be combined\n"},
  };
  for (const Case& each : cases) {
    const ProgramResult result = run_stemkit(each.args, text);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(result.err.starts_with(each.err_starts)) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace stemkit::testing
