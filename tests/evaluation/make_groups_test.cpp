// scripts/make_groups.py run as a user runs it, on Debian's WordNet and Hunspell packages:
// the same file every run with its checksum printed, families kept together, the chains its
// guards exist for kept apart, and a file stemkit --evaluate reads.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

const std::string script = STEMKIT_SOURCE_DIR "/scripts/make_groups.py";

// The group (line) holding `word`, as its words.
std::vector<std::string> group_of(const std::string& groups, const std::string& word) {
  std::istringstream lines(groups);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with('#')) continue;
    std::istringstream words(line);
    std::vector<std::string> group;
    bool found = false;
    for (std::string each; words >> each;) {
      group.push_back(each);
      found = found || each == word;
    }
    if (found) return group;
  }
  return {};
}

bool together(const std::string& groups, const std::string& a, const std::string& b) {
  for (const std::string& word : group_of(groups, a)) {
    if (word == b) return true;
  }
  return false;
}

TEST(MakeGroups, WritesTheSameGroupsEveryRunAndPrintsTheirChecksum) {
  const TemporaryDirectory directory;
  const std::string first = directory.path("first.txt");
  const std::string second = directory.path("second.txt");
  const ProgramResult made = run_program({"/usr/bin/python3", script, first}, "");
  ASSERT_EQ(made.exit_status, 0) << made.err;
  ASSERT_EQ(run_program({"/usr/bin/python3", script, second}, "").exit_status, 0);
  const std::string groups = read_file(first);
  EXPECT_EQ(groups, read_file(second));
  const ProgramResult sum = run_program({"/usr/bin/sha256sum", first}, "");
  EXPECT_EQ(made.out, sum.out);

  struct Pair {
    const char* a;
    const char* b;
    bool joined;
  };
  const Pair pairs[] = {
      {"decide", "decision", true},       // a WordNet derivation link
      {"deciding", "decided", true},      // Hunspell's inflections of "decide"
      {"go", "went", true},               // an irregular form from the exception lists
      {"happy", "happiness", true},       // Hunspell's -ness of an adjective
      {"forge", "forgive", false},        // Hunspell packs "forgive" into "forge"
      {"tub", "tuber", false},            // "tuber" is an entry of its own
      {"contain", "content", false},      // the shared prefix shrinks too far
      {"find", "foundation", false},      // "found" is a word of its own, not only of "find"
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(together(groups, pair.a, pair.b), pair.joined) << pair.a << " " << pair.b;
  }

  const ProgramResult evaluated = run_program({STEMKIT_PATH, "--evaluate", first, "--json"}, "");
  EXPECT_EQ(evaluated.exit_status, 0) << evaluated.err;
}

}  // namespace
}  // namespace stemkit::testing
