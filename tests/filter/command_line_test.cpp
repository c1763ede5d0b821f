// stemkit's command line as the shells and the short usage show it: every option of the one
// flag table, and for each its value, as --help lists them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

const std::string stemkit_program = STEMKIT_PATH;
const std::string completions = STEMKIT_COMPLETIONS_DIR;

struct ListedOption {
  std::string short_name;  // "-o", or empty
  std::string long_name;   // "--output"
  std::string value;       // "FILE", or empty
};

// The options `stemkit --help` lists, one a row: "  -o, --output FILE    Write ...".
std::vector<ListedOption> help_options() {
  const ProgramResult help = run_program({stemkit_program, "--help"}, "");
  // A row is two spaces, then a short name with a comma or four spaces in its place, the long
  // name, an optional value in capitals, and at least two spaces before the description. "  -o,
  // --output FILE    Write" gives "-o", "--output" and "FILE". A row with a single space before
  // its description would not match and would drop out of the list.
  const std::regex row(R"(^  (?:(-[A-Za-z]), |    )(--[a-z][a-z-]*)(?: ([A-Z]+))?  )");
  std::vector<ListedOption> options;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // A group that took no part in the match converts to an empty string, which is how the struct
    // marks a missing short name or value.
    if (std::regex_search(line, match, row)) options.push_back({match[1], match[2], match[3]});
  }
  return options;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  // Sorting makes the comparisons independent of the order in which a shell offers its
  // completions, so expected lists must be written in sorted order.
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool installed(const std::string& command) {
  // The name arrives as $0 instead of being pasted into the script, so the shell does not parse it
  // as code.
  return run_program({"/bin/sh", "-c", "command -v \"$0\" >/dev/null", command}, "").exit_status ==
         0;
}

TEST(CommandLine, ShortUsageListsEveryOptionWithItsValue) {
  const std::vector<ListedOption> options = help_options();
  // Without this, a help text that the pattern no longer matches would leave the loop empty and
  // the test would pass.
  ASSERT_GT(options.size(), 1U);
  const ProgramResult result = run_program({stemkit_program, "--no-such-option"}, "");
  EXPECT_EQ(result.exit_status, 2);
  for (const ListedOption& option : options) {
    const std::string spelled = option.long_name + (option.value.empty() ? "" : " " + option.value);
    // An option may stand alone in its brackets or come last after a bar. The closing bracket is
    // part of the search, so a longer name or a missing value does not count as a match.
    EXPECT_TRUE(result.err.find("[" + spelled + "]") != std::string::npos ||
                result.err.find("| " + spelled + "]") != std::string::npos)
        << spelled << " is missing from:\n"
        << result.err;
  }
}

// The words bash's completion offers for the command line `words`, the last one being
// completed, in a directory holding the files `in.txt`, `input.txt` and `other`.
std::vector<std::string> bash_completes(const std::vector<std::string>& words) {
  const TemporaryDirectory directory;
  for (const char* name : {"in.txt", "input.txt", "other"}) directory.file(name, "");
  // $1 is the directory and $2 the completion script, since the argument "bash" takes $0. The
  // words are put between single quotes, so a case must not contain one.
  std::string script = "cd \"$1\" && source \"$2\" && COMP_WORDS=(";
  for (const std::string& word : words) script += " '" + word + "'";
  script += ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _stemkit && ";
  // With no arguments printf would still print one blank line, which would read as a single empty
  // completion; the count test prevents that and keeps the exit status 0.
  script += "{ ((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"; }";
  const ProgramResult result = run_program(
      {"/bin/bash", "-c", script, "bash", directory.path(""), completions + "/stemkit.bash"}, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  return lines_of(result.out);
}

TEST(CommandLine, BashCompletesEveryOptionOfTheTable) {
  std::vector<std::string> expected;
  for (const ListedOption& option : help_options()) {
    expected.push_back(option.long_name);
    if (!option.short_name.empty()) expected.push_back(option.short_name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(bash_completes({"stemkit", "-"}), expected);
  // An option already on the line takes nothing off the offer, not even itself.
  EXPECT_EQ(bash_completes({"stemkit", "--text", "-"}), expected);
}

TEST(CommandLine, BashCompletesOptionsAndTheirValues) {
  using Words = std::vector<std::string>;
  struct Case {
    Words line;
    Words expected;
  };
  // Bash splits words at "=" by default, so "--override=ot" reaches the completion as three words,
  // and the cases with "=" check that the value after it is still completed as a file. "-j" takes
  // a value that is no file, so nothing is offered. After "--threads 4" the value is used up and
  // options are offered again.
  const Case cases[] = {
      {{"stemkit", "--pro"}, {"--progress", "--protect"}},
      {{"stemkit", "--te"}, {"--text"}},
      {{"stemkit", "--nothing"}, {}},
      {{"stemkit", "i"}, {"in.txt", "input.txt"}},
      {{"stemkit", "--text", ""}, {"in.txt", "input.txt", "other"}},
      {{"stemkit", "-o", "o"}, {"other"}},
      {{"stemkit", "--protect", "in"}, {"in.txt", "input.txt"}},
      {{"stemkit", "--override", "=", "ot"}, {"other"}},
      {{"stemkit", "--output", "="}, {"in.txt", "input.txt", "other"}},
      {{"stemkit", "-j", ""}, {}},
      {{"stemkit", "--threads", "4", "--j"}, {"--json"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.line) shown += word + " ";
    EXPECT_EQ(bash_completes(c.line), c.expected) << shown;
  }
}

TEST(CommandLine, FishCompletesOptionsAndTheirValues) {
  if (!installed("fish")) GTEST_SKIP() << "fish is not installed";
  const TemporaryDirectory directory;
  for (const char* name : {"in.txt", "other"}) directory.file(name, "");
  struct Case {
    std::string line;
    std::vector<std::string> expected;  // each completion without its description
  };
  const Case cases[] = {
      {"stemkit --pro", {"--progress", "--protect"}},
      {"stemkit --protect ot", {"other"}},
      {"stemkit -o i", {"in.txt"}},
      {"stemkit --thr", {"--threads"}},
  };
  for (const Case& c : cases) {
    // Fish puts a tab and the description after a completion, and the replace cuts both off. It
    // returns a failure status when it changes nothing, as with plain file names, hence the final
    // "true". The temporary HOME and --no-config keep the user's own setup out of the result.
    const ProgramResult result =
        run_program({"/usr/bin/env", "HOME=" + directory.path(""), "fish", "--no-config", "-c",
                     "cd $argv[1]; and source $argv[2]; and complete -C$argv[3] | string replace "
                     "-r '\\t.*' ''; true",
                     directory.path(""), completions + "/stemkit.fish", c.line},
                    "");
    EXPECT_EQ(result.exit_status, 0) << c.line << ": " << result.err;
    EXPECT_EQ(lines_of(result.out), c.expected) << c.line;
  }
}

TEST(CommandLine, ZshTakesTheCompletionForStemkit) {
  if (!installed("zsh")) GTEST_SKIP() << "zsh is not installed";
  // An empty HOME and -f keep personal startup files out; -D stops compinit from writing a dump
  // file, and -u from asking questions that nobody would answer.
  const TemporaryDirectory directory;
  // compinit reads the #compdef line of each file on $fpath: stemkit gets the function.
  const ProgramResult result = run_program(
      {"/usr/bin/env", "HOME=" + directory.path(""), "zsh", "-f", "-c",
       "fpath=(\"$1\" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- $_comps[stemkit]",
       "zsh", completions},
      "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "_stemkit\n");
  // An interactive zsh on a pseudo-terminal of its own, Tab pressed after "stemkit --pro":
  // the list it shows offers both options with their help.
  const char* const press_tab = R"(
    zmodload zsh/zpty
    zpty shell zsh -f -i
    zpty -w shell "PS1='> '; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
    zpty -w shell "stemkit --pro"$'\t'
    shown=""
    for attempt in {1..100}; do
      while zpty -r -t shell piece; do shown+=$piece; done
      [[ $shown == *--protect*--* ]] && break
      sleep 0.1
    done
    zpty -d shell
    print -r -- ${shown//$'\r'/})";
  // The outer shell fills in $1, while the escaped \$fpath is left for the inner one. Output
  // arrives at its own pace, so the script polls up to 100 times with 0.1 seconds between, about
  // ten seconds, and stops once --protect shows with its help. Carriage returns from the terminal
  // are removed before printing.
  const ProgramResult tab = run_program({"/usr/bin/env", "HOME=" + directory.path(""), "zsh", "-f",
                                         "-c", press_tab, "zsh", completions},
                                        "");
  // Zsh pads the names to one width: two spaces follow "--progress" and three the shorter
  // "--protect".
  EXPECT_NE(tab.out.find("--progress  -- Show progress"), std::string::npos) << tab.out;
  EXPECT_NE(tab.out.find("--protect   -- Fold but never stem"), std::string::npos) << tab.out;
  // With -n zsh parses the file without running it.
  const ProgramResult syntax =
      run_program({"/usr/bin/env", "zsh", "-n", completions + "/_stemkit"}, "");
  EXPECT_EQ(syntax.exit_status, 0) << syntax.err;
}

}  // namespace
}  // namespace stemkit::testing
