// stemkit-query run as a user runs it: bytes in through a pipe, bytes out, exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace stemkit::testing {
namespace {

const std::string query_program = STEMKIT_QUERY_PATH;

std::string result_line(const std::string& stem) {
  return "Stemmed word: " + stem + "\n";
}

struct DialogueCase {
  const char* name;
  std::string input;
  std::string expected_output;
};

// Must stay above the table below, which copies it while it is being built: globals in one file
// are initialised in the order they are defined. It has no line feed, so whatever comes next
// follows on the same line.
const std::string p = "Query-> ";

// A prompt comes before each read, so a rejected line adds only the next prompt, and an empty line
// or the end of input leaves the last prompt bare. "cats\n\ndogs\n" thus gives prompt, answer,
// prompt, and dogs is not reached. A carriage return is dropped only before a line feed. Texts
// with a NUL are built with an explicit length, since a plain literal would be cut at it.
const DialogueCase dialogue_cases[] = {
    {"no input at all", "", p},
    {"empty line first", "\n", p},
    {"carriage return only", "\r\n", p},
    {"one word", "running\n\n", p + result_line("run") + p},
    {"crlf line", "running\r\n\n", p + result_line("run") + p},
    {"no final line feed", "running", p + result_line("run") + p},
    {"end of input instead of an empty line", "cats\ndogs\n",
     p + result_line("cat") + p + result_line("dog") + p},
    {"stops at the first empty line", "cats\n\ndogs\n", p + result_line("cat") + p},
    {"blanks are not empty", "   \nCats\n\n", p + p + result_line("cat") + p},
    {"rejected words print nothing", "don't\nrun2\nca\rts\nIS\n\n",
     p + p + p + p + result_line("is") + p},
    {"carriage return without a line feed is kept", "running\r", p + p},
    {"bytes of 0x80 and above", "caf\xc3\xa9\nna\xefve\nCats\n",
     p + p + p + result_line("cat") + p},
    {"a NUL byte inside a line", std::string("ca\0ts\nCats\n", 11), p + p + result_line("cat") + p},
    {"a NUL byte first on a line", std::string("\0\nCats\n", 7), p + p + result_line("cat") + p},
    {"a NUL byte alone before end of input", std::string("\0", 1), p + p},
    {"299 letters", std::string(299, 'b') + "\n", p + result_line(std::string(299, 'b')) + p},
    {"299 letters and crlf", std::string(299, 'b') + "\r\n",
     p + result_line(std::string(299, 'b')) + p},
    {"300 letters", std::string(300, 'b') + "\nCats\n", p + p + result_line("cat") + p},
    {"300 letters, the last a carriage return kept", std::string(299, 'b') + "\rx\nCats\n",
     p + p + result_line("cat") + p},
    {"a line of a megabyte", std::string(1 << 20, 'b') + "\nCats\n",
     p + p + result_line("cat") + p},
    {"every row family", "caresses\nponies\nplastered\nhoping\nagreed\nhappy\ngeneralizations\n\n",
     p + result_line("caress") + p + result_line("poni") + p + result_line("plaster") + p +
         result_line("hope") + p + result_line("agre") + p + result_line("happi") + p +
         result_line("gener") + p},
};

TEST(QueryProgram, AnswersEachLineOfADialogue) {
  for (const DialogueCase& c : dialogue_cases) {
    // Each case gets a process of its own, and rejected words must still leave standard error
    // empty and the status 0.
    const ProgramResult result = run_program({query_program}, c.input);
    EXPECT_EQ(result.out, c.expected_output) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.exit_status, 0) << c.name;
  }
}

// Only the exact flags count: "help" and "--helps" are passed over and the dialogue runs as usual.
TEST(QueryProgram, IgnoresItsOtherArguments) {
  const ProgramResult result = run_program({query_program, "-x", "help", "--helps"}, "Cats\n");
  EXPECT_EQ(result.out, p + result_line("cat") + p);
  EXPECT_EQ(result.exit_status, 0);
}

TEST(QueryProgram, PrintsHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string expected_start;
  };
  // --help works in any position and wins over --version, even when it comes second.
  const Case cases[] = {
      {{"--help"}, "stemkit-query: stem English words typed one a line.\n"},
      {{"x", "--help"}, "stemkit-query: stem English words typed one a line.\n"},
      {{"--version", "--help"}, "stemkit-query: stem English words typed one a line.\n"},
      {{"--version"}, "stemkit-query " STEMKIT_VERSION "\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{query_program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(argv, "Cats\n");
    EXPECT_TRUE(result.out.starts_with(c.expected_start)) << c.args.back() << ": " << result.out;
    // The input holds a word that would be answered, so this shows that the dialogue did not
    // start.
    EXPECT_EQ(result.out.find("Stemmed word: cat"), std::string::npos) << c.args.back();
    EXPECT_EQ(result.err, "") << c.args.back();
    EXPECT_EQ(result.exit_status, 0) << c.args.back();
  }
  const ProgramResult help = run_program({query_program, "--help"}, "");
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

  ProgramOptions to_full_disk;
  // On Linux, /dev/full fails every write with "No space left on device".
  to_full_disk.stdout_path = "/dev/full";
  for (const char* flag : {"--help", "--version"}) {
    const ProgramResult full = run_program({query_program, flag}, "", to_full_disk);
    EXPECT_EQ(full.err, "stemkit-query: standard output: No space left on device\n") << flag;
    EXPECT_EQ(full.exit_status, 1) << flag;
  }
}

TEST(QueryProgram, ReportsAnOutputThatCannotBeWritten) {
  // A few answers fail only at the final flush; more than the 64 KiB buffer fail on a write
  // in the middle of the dialogue.
  for (const char* lines : {"1", "200000"}) {
    // An answered line takes 26 bytes with its prompt, so one line stays far below the buffer and
    // 200000 lines make about 5 MB. The program is last in the pipeline, so its status is the one
    // the shell returns; yes being killed once head has finished does not matter.
    const std::string script =
        "yes running | head -n " + std::string(lines) + " | '" + query_program + "' >/dev/full";
    const ProgramResult result = run_program({"/bin/bash", "-c", script}, "");
    EXPECT_EQ(result.exit_status, 1) << lines << " lines";
    EXPECT_EQ(result.err, "stemkit-query: standard output: No space left on device\n")
        << lines << " lines";
  }
}

TEST(QueryProgram, ReportsAnInputThatCannotBeRead) {
  ProgramOptions from_directory;
  // A directory opens but cannot be read. The prompt is written before the read fails, so it is
  // still expected in the output.
  from_directory.stdin_path = "/";
  ProgramResult result = run_program({query_program}, "", from_directory);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit-query: standard input: Is a directory\n");
  EXPECT_EQ(result.out, p);

  ProgramOptions closed;
  // With no descriptor 0 at all, the first read fails with a different error.
  closed.close_stdin = true;
  result = run_program({query_program}, "", closed);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit-query: standard input: Bad file descriptor\n");
}

TEST(QueryProgram, EndsQuietlyWhenTheReaderGoesAway) {
  // The 20 bytes head takes are the 8 of the prompt and the 12 of "Stemmed word". The program has
  // megabytes to write, more than a pipe holds, so it is still writing when head exits and SIGPIPE
  // ends it: 128 + 13 = 141. PIPESTATUS is a bash array, counted from 0, and must be read in the
  // very next command, as each command overwrites it.
  const std::string script = "yes Cats | head -n 200000 | '" + query_program +
                             "' | head -c 20; echo \" status=${PIPESTATUS[2]}\"";
  const ProgramResult result = run_program({"/bin/bash", "-c", script}, "");
  EXPECT_EQ(result.out, p + "Stemmed word" + " status=141\n");
  EXPECT_EQ(result.err, "");
}

TEST(QueryProgram, ShowsThePromptOnATerminalBeforeAnythingIsTyped) {
  // The keystrokes are sent only once the prompt has reached the terminal.
  const ProgramResult result = run_on_terminal({query_program}, "Query-> ", "Cats\n\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find("Stemmed word: cat"), std::string::npos) << result.out;
  // The last prompt must be the very end of the output: the empty line ends the dialogue and
  // nothing is printed after it. The answer is searched for rather than compared whole, since a
  // terminal may echo the keys and change line ends.
  EXPECT_EQ(result.out.rfind("Query-> "), result.out.size() - p.size()) << result.out;
}

TEST(QueryProgram, ShowsThePromptOnATerminalWhileAPipedInputIsSilent) {
  // With standard input a pipe, the C library does not flush the terminal before reading:
  // only the program's own flush shows the prompt before the first line arrives.
  const PipedInputTerminalRun run =
      run_on_terminal_with_piped_input({query_program}, "Query-> ", "Cats\n");
  EXPECT_TRUE(run.shown_before_input) << "the prompt waited for input: " << run.result.out;
  EXPECT_NE(run.result.out.find("Stemmed word: cat"), std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.exit_status, 0);
}

}  // namespace
}  // namespace stemkit::testing
