// stemkit --keep-case run as a user runs it, in each mode that writes stems, with and without
// the lists, and refused where no stem is written in a word's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

const std::string stemkit_program = STEMKIT_PATH;

ProgramResult run_stemkit(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{stemkit_program};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, input);
}

TEST(StemkitKeepCase, EachModeWritesStemsInTheirWordsCase) {
  const TemporaryDirectory directory;
  const std::string overrides = directory.file("fixes.txt", "mice => mouse\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {{"--text", "--keep-case"}, "Running RUNNING running RuNNing\n", "Run RUN run run\n"},
      {{"--words", "--keep-case"},
       "Ponies\r\nPONIES\nI\ncaf\xc3\xa9\nDon't\n",
       "Poni\nPONI\nI\ncaf\xc3\xa9\nDon't\n"},
      {{"--pairs", "--keep-case"},
       "Running\nRUNNING\ncaf\xc3\xa9\n",
       "Running\tRun\nRUNNING\tRUN\ncaf\xc3\xa9\t\n"},
      // Words that are not ASCII letters stay as they are; listed stems take the case too.
      {{"--text", "--keep-case", "--override", overrides},
       "CAF\xc3\x89 Caf\xc3\xa9 MICE Mice mice\n",
       "CAF\xc3\x89 Caf\xc3\xa9 MOUSE Mouse mouse\n"},
      {{"--text"}, "Running RUNNING\n", "run run\n"},
  };
  for (const Case& each : cases) {
    const ProgramResult result = run_stemkit(each.args, each.input);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, each.output) << each.args[0] << " " << each.input;
  }
}

TEST(StemkitKeepCase, IsAUsageErrorWhereNoStemTakesAWordsPlace) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--explain", "--keep-case", "Running"},
        std::vector<std::string>{"--classes", "--keep-case"}}) {
    const ProgramResult result = run_stemkit(args, "Running\n");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(result.err.starts_with(
        "stemkit: --keep-case applies to --words, --pairs and --text alone\n"))
        << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace stemkit::testing
