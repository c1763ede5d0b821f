// stemkit run as a user runs it: bytes in through a pipe or files, bytes out, exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

// Runs the built stemkit program from outside and checks the bytes it writes, its messages and how
// it ends. Two tables, filter_cases and usage_cases, drive loops of plain runs. Where a shared
// file position, a failing write or the look of a screen matters, the tests go through a shell or
// a pseudo-terminal. start_with_open_input and wait_for_entry work together to catch the program
// in the middle of a run. Larger inputs compare one thread with eight, and stemkit with
// stemkit-query.
const std::string stemkit_program = STEMKIT_PATH;
const std::string query_program = STEMKIT_QUERY_PATH;

// One run of the program: args follow its name, and input goes to its standard input. The output
// must match byte for byte, with nothing on standard error and status 0, so rows for failing runs
// do not fit here.
struct FilterCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected_output;
};

// A string built from a literal ends at the first NUL, so the byte is added by count between the
// two halves.
std::string nul_line(const std::string& before, const std::string& after) {
  return before + std::string(1, '\0') + after;
}

// Two rules on line ends run through the table. A carriage return is dropped where a line feed
// follows it and kept elsewhere, so "run\r" at the end of the input becomes "run\r\n" and, no
// longer being all letters, is not stemmed. The line modes close a last line that has no line
// feed, while --text adds nothing: "cats" gives "cat\n" in the first and "cat" in the second.
const FilterCase filter_cases[] = {
    // --words, the default
    {"no input", {}, "", ""},
    {"one word a line", {}, "running\nponies\nCats\n", "run\nponi\ncat\n"},
    {"--words is the default", {"--words"}, "running\n", "run\n"},
    {"rejected words are copied", {}, "don't\nrun2\ncaf\xc3\xa9\n", "don't\nrun2\ncaf\xc3\xa9\n"},
    {"an empty line stays empty", {}, "\n\ncats\n", "\n\ncat\n"},
    {"crlf loses its carriage return", {}, "running\r\nCATS\r\n", "run\ncat\n"},
    {"a lone carriage return is kept", {}, "ca\rts\nrun\r", "ca\rts\nrun\r\n"},
    {"a last line without a line feed gets one", {}, "cats\nhoping", "cat\nhope\n"},
    {"a line with a NUL byte is copied",
     {},
     nul_line("ca", "ts\nCats\n"),
     nul_line("ca", "ts\ncat\n")},
    {"a long word", {}, std::string(100000, 'b') + "s\n", std::string(100000, 'b') + "\n"},
    {"blanks make a word rejected", {}, " cats\ncats \n", " cats\ncats \n"},
    // Lines longer than a chunk, rejected at their first byte, go through in pieces.
    {"a long rejected line",
     {},
     "1" + std::string(200000, 'a') + "\r\nponies\n",
     "1" + std::string(200000, 'a') + "\nponi\n"},
    {"a long rejected line ends the input with a carriage return",
     {},
     "1" + std::string(200000, 'a') + "\r",
     "1" + std::string(200000, 'a') + "\r\n"},
    {"a long line of NUL bytes",
     {},
     std::string(200000, '\0') + "\ncats",
     std::string(200000, '\0') + "\ncat\n"},
    {"pairs: a long rejected line",
     {"--pairs"},
     "1" + std::string(200000, 'a') + "\r\nponies",
     "1" + std::string(200000, 'a') + "\t\nponies\tponi\n"},
    // Words longer than a mebibyte are stemmed where they lie, between the output around them.
    {"words: a word longer than a mebibyte",
     {},
     "cats\n" + std::string(1500000, 'b') + "s\nponies\n",
     "cat\n" + std::string(1500000, 'b') + "\nponi\n"},
    {"pairs: a word longer than a mebibyte",
     {"--pairs"},
     "cats\n" + std::string(1500000, 'b') + "s\n",
     "cats\tcat\n" + std::string(1500000, 'b') + "s\t" + std::string(1500000, 'b') + "\n"},
    {"text: a word longer than a mebibyte",
     {"--text"},
     "cats (" + std::string(1500000, 'B') + "s) ponies",
     "cat (" + std::string(1500000, 'b') + ") poni"},
    {"text: an accented word longer than a mebibyte",
     {"--text"},
     "cats " + std::string(1500000, 'b') + "\xc3\xa9s ponies",
     "cat " + std::string(1500000, 'b') + "\xc3\xa9s poni"},
    // --classes, with a class too large to gather before it is written
    {"classes of a long word",
     {"--classes"},
     std::string(100000, 'b') + "s\ncats\n" + std::string(100000, 'B') + "\n",
     std::string(100000, 'b') + "\t2\t" + std::string(100000, 'b') + ":1," +
         std::string(100000, 'b') + "s:1\ncat\t1\tcats:1\n"},
    {"classes of a long word in JSON",
     {"--classes", "--json"},
     std::string(100000, 'b') + "s\ncats\n" + std::string(100000, 'B') + "\n",
     "{\"stem\": \"" + std::string(100000, 'b') + "\", \"total\": 2, \"words\": [{\"word\": \"" +
         std::string(100000, 'b') + "\", \"count\": 1}, {\"word\": \"" + std::string(100000, 'b') +
         "s\", \"count\": 1}]}\n{\"stem\": \"cat\", \"total\": 1, \"words\": [{\"word\": "
         "\"cats\", \"count\": 1}]}\n"},
    // --pairs
    {"pairs", {"--pairs"}, "running\nponies\n", "running\trun\nponies\tponi\n"},
    {"pairs of rejected words", {"--pairs"}, "don't\n\n", "don't\t\n\t\n"},
    {"pairs keep the case of the word", {"--pairs"}, "Cats\r\n", "Cats\tcat\n"},
    {"pairs: last line without a line feed", {"--pairs"}, "hoping", "hoping\thope\n"},
    // --text
    {"text", {"--text"}, "The ponies were running.\n", "the poni were run.\n"},
    {"text keeps punctuation and digits",
     {"--text"},
     "cats, 42 dogs; (hoping)!\n",
     "cat, 42 dog; (hope)!\n"},
    {"text: curly quotes are not letters",
     {"--text"},
     "\xe2\x80\x9crunning\xe2\x80\x9d ponies\xe2\x80\x99\n",
     "\xe2\x80\x9crun\xe2\x80\x9d poni\xe2\x80\x99\n"},
    {"text: accented words are copied whole",
     {"--text"},
     "caf\xc3\xa9s na\xc3\xafve cats\n",
     "caf\xc3\xa9s na\xc3\xafve cat\n"},
    {"text: Latin-1 bytes are copied whole", {"--text"}, "caf\xe9s cats\n", "caf\xe9s cat\n"},
    {"text: a combining mark joins its word",
     {"--text"},
     "cafe\xcc\x81s cats\n",
     "cafe\xcc\x81s cat\n"},
    {"text: non-ASCII spaces split words", {"--text"}, "cats\xc2\xa0running\n", "cat\xc2\xa0run\n"},
    {"text: crlf", {"--text"}, "cats\r\nponies\r\n", "cat\nponi\n"},
    {"text: a text without a final line feed gets none", {"--text"}, "cats", "cat"},
    {"text: nor does one ending in punctuation", {"--text"}, "cats, dogs.", "cat, dog."},
    {"text: a final lone carriage return is kept", {"--text"}, "cats\r", "cat\r"},
    {"text: empty lines", {"--text"}, "\n\n", "\n\n"},
};

TEST(StemkitProgram, FiltersEachModeThroughAPipe) {
  for (const FilterCase& c : filter_cases) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(argv, c.input);
    EXPECT_EQ(result.out, c.expected_output) << c.name << "\ninput: " << c.input;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.exit_status, 0) << c.name;
  }
}

TEST(StemkitProgram, ReadsFilesInTurnAndNeverJoinsTheirLines) {
  const TemporaryDirectory directory;
  // The first file ends in the middle of a line and the second starts with what could complete it:
  // "hop" and "ing".
  const std::string first = directory.file("first", "cats\nhop");
  const std::string second = directory.file("second", "ing\nponies\n");
  // The "-" between the files stands for standard input, so "run" must appear between the words of
  // the two files. "hop" gets a line feed of its own at the end of its file.
  const ProgramResult result = run_program({stemkit_program, first, "-", second}, "running\n");
  EXPECT_EQ(result.out, "cat\nhop\nrun\ning\nponi\n");
  EXPECT_EQ(result.exit_status, 0);

  // Text mode adds no line feed, so the two pieces meet in the output as "hoping". Had they been
  // stemmed as one word, the result would be "hope".
  const ProgramResult text = run_program({stemkit_program, "--text", first, second}, "");
  // "hop" and "ing" are stemmed apart: a word never runs on into the next file.
  EXPECT_EQ(text.out, "cat\nhoping\nponi\n");
}

TEST(StemkitProgram, ReadsAStandardInputFileFromWhereItStandsAndLeavesItAtItsEnd) {
  const TemporaryDirectory directory;
  const std::string file = directory.file("words.txt", "header\nponies\nrunning\n");
  struct Case {
    const char* script;  // run by bash with $0 the program and standard input the file
    std::string expected_output;
  };
  // bash's read leaves the file position just after "header", and stemkit shares that position, so
  // it must begin at "ponies" even with several threads. In the rows with cat, nothing may be
  // left: the position must stand at the end once stemkit is done. Where "-" is given more than
  // once, the first reads everything and the others find the end, so the words come out once.
  const Case cases[] = {
      {"read -r header; \"$0\"", "poni\nrun\n"},
      {"read -r header; \"$0\" --text", "poni\nrun\n"},
      {"read -r header; \"$0\" --classes", "poni\t1\tponies:1\nrun\t1\trunning:1\n"},
      {"read -r header; \"$0\" -j 4 --pairs", "ponies\tponi\nrunning\trun\n"},
      {"\"$0\" >/dev/null; cat", ""},
      {"\"$0\" --text >/dev/null; cat", ""},
      {"\"$0\" - - -", "header\nponi\nrun\n"},
      {"\"$0\" --text - -", "header\nponi\nrun\n"},
  };
  for (const Case& c : cases) {
    // Standard input has to be the file itself here; a pipe has no position that the shell and the
    // program could share and move.
    ProgramOptions from_file;
    from_file.stdin_path = file;
    const ProgramResult result =
        run_program({"/bin/bash", "-c", c.script, stemkit_program}, "", from_file);
    EXPECT_EQ(result.out, c.expected_output) << c.script;
    EXPECT_EQ(result.err, "") << c.script;
    EXPECT_EQ(result.exit_status, 0) << c.script;
  }
}

TEST(StemkitProgram, ReportsUnreadableFilesAndGoesOn) {
  const TemporaryDirectory directory;
  const std::string good = directory.file("good", "cats\n");
  const std::string missing = directory.path("missing");
  // The good file is given after each bad input, so "cat" twice shows that neither error ended the
  // run. The messages come in the order of the inputs, and the status still tells of the failure.
  const ProgramResult result =
      run_program({stemkit_program, missing, good, directory.path(""), good}, "");
  EXPECT_EQ(result.out, "cat\ncat\n");
  EXPECT_EQ(result.err, "stemkit: " + missing + ": No such file or directory\nstemkit: " +
                            directory.path("") + ": Is a directory\n");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(StemkitProgram, EscapesTheOddBytesOfAFileName) {
  const TemporaryDirectory directory;
  // A byte that is not valid UTF-8 and the escape byte, which could steer the terminal, are shown
  // as \x and two hex digits. The rest of the name, valid UTF-8 letters included, is shown as it
  // is. The files do not exist, which is what brings their names into a message.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"bad\xFFname", "bad\\xFFname"},
      {"esc\x1b[2Jape", "esc\\x1B[2Jape"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = run_program({stemkit_program, directory.path(c.name)}, "");
    EXPECT_EQ(result.err, "stemkit: " + directory.path(c.shown) + ": No such file or directory\n")
        << c.shown;
  }
}

TEST(StemkitProgram, ReportsAnOutputThatCannotBeWritten) {
  ProgramOptions to_full_disk;
  // On Linux, a write to /dev/full fails as on a full disk. The output is just 4 bytes, so the
  // error may not show until buffered bytes are written out at the end, and it must be noticed
  // even then.
  to_full_disk.stdout_path = "/dev/full";
  const ProgramResult result = run_program({stemkit_program}, "cats\n", to_full_disk);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit: standard output: No space left on device\n");

  // Given by -o, the device is named in the message by its path, where the run above says
  // "standard output".
  const ProgramResult named = run_program({stemkit_program, "-o", "/dev/full"}, "cats\n");
  EXPECT_EQ(named.exit_status, 1);
  EXPECT_EQ(named.err, "stemkit: /dev/full: No space left on device\n");
}

// A command line that must be refused, with the beginning of its message. A row whose text goes on
// to "usage: " also checks that the usage follows; the others leave open what comes next.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected_error_start;
};

// An empty value and a missing one are different errors: "--output=" has a value of no letters,
// while "-j" at the end has none. The count "4x" is refused whole, although it starts with a valid
// number.
const UsageCase usage_cases[] = {
    {"unknown long option", {"--frobnicate"}, "stemkit: unknown option '--frobnicate'\nusage: "},
    {"unknown short option", {"-x"}, "stemkit: unknown option '-x'\nusage: "},
    {"missing value", {"-j"}, "stemkit: option '-j' needs a value\nusage: "},
    {"missing long value", {"--threads"}, "stemkit: option '--threads' needs a value\nusage: "},
    {"empty output name", {"-o", ""}, "stemkit: the output file name is empty\nusage: "},
    {"empty output name, long", {"--output="}, "stemkit: the output file name is empty\n"},
    {"two output files",
     {"-o", "a", "-o", "b"},
     "stemkit: more than one output file: 'a' and 'b'\n"},
    {"explain with stats",
     {"--explain", "--stats", "cats"},
     "stemkit: --explain answers word by word"},
    {"explain with progress",
     {"--explain", "--progress"},
     "stemkit: --explain answers word by word"},
    {"bad thread count", {"-j", "0"}, "stemkit: invalid thread count '0'"},
    {"thread count with junk", {"--threads=4x"}, "stemkit: invalid thread count '4x'"},
    {"value for a plain flag", {"--text=yes"}, "stemkit: option '--text' takes no value\n"},
};

TEST(StemkitProgram, ExitsWithStatusTwoOnAUsageError) {
  for (const UsageCase& c : usage_cases) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(argv, "cats\n");
    EXPECT_EQ(result.exit_status, 2) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    // The message is cut to the expected length before comparing, so what follows is ignored and a
    // message that is too short fails.
    EXPECT_EQ(result.err.substr(0, c.expected_error_start.size()), c.expected_error_start)
        << c.name << "\nactual: " << result.err;
  }
}

TEST(StemkitProgram, EndsQuietlyWhenTheReaderGoesAway) {
  const TemporaryDirectory directory;
  std::string words;
  // 200,000 lines give 800,000 bytes of output, far more than a pipe holds by default on Linux (64
  // KiB). So stemkit is still writing when head leaves after the 4 bytes "run\n", and cannot have
  // finished before.
  for (int i = 0; i < 200000; ++i) words += "running\n";
  const std::string file = directory.file("words.txt", words);
  // bash reports the status of stemkit, first in the pipe; 141 is death by SIGPIPE.
  const ProgramResult result =
      run_program({"/bin/bash", "-c", "\"$0\" \"$1\" | head -c 4; echo \" ${PIPESTATUS[0]}\"",
                   stemkit_program, file},
                  "");
  EXPECT_EQ(result.out, "run\n 141\n");
  EXPECT_EQ(result.err, "");
}

TEST(StemkitProgram, StopsAtAUsageErrorWithoutReadingItsInput) {
  // The test itself must survive a program that leaves a megabyte of input unread.
  const ProgramResult result =
      run_program({stemkit_program, "--frobnicate"}, std::string(1 << 20, 'a'));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
}

TEST(StemkitProgram, AcceptsEveryWayOfGivingAValue) {
  // The last row has no value in it: "--" ends the options, and "-" after it names standard input.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-j", "2"}, {"-j2"}, {"--threads", "2"}, {"--threads=2"}, {"--", "-"}}) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult result = run_program(argv, "cats\n");
    EXPECT_EQ(result.out, "cat\n") << args[0];
    EXPECT_EQ(result.exit_status, 0) << args[0];
  }
}

TEST(StemkitProgram, PrintsHelpAndVersion) {
  const ProgramResult help = run_program({stemkit_program, "--help"}, "");
  EXPECT_EQ(help.exit_status, 0);
  for (const char* flag : {"--words", "--pairs", "--text", "--output FILE", "--threads N",
                           "--stats", "--progress", "--no-progress", "--version"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
  const ProgramResult version = run_program({stemkit_program, "-V"}, "");
  // The version is a macro set outside this code, as the program paths are, so the expected text
  // follows it without an edit here.
  EXPECT_EQ(version.out, std::string("stemkit ") + STEMKIT_VERSION + "\n");
  EXPECT_EQ(version.exit_status, 0);
}

TEST(StemkitProgram, ReportsHelpOrVersionThatCannotBeWritten) {
  ProgramOptions to_full_disk;
  to_full_disk.stdout_path = "/dev/full";
  for (const char* flag : {"--help", "--version"}) {
    const ProgramResult result = run_program({stemkit_program, flag}, "", to_full_disk);
    EXPECT_EQ(result.exit_status, 1) << flag;
    EXPECT_EQ(result.err, "stemkit: standard output: No space left on device\n") << flag;
  }
}

TEST(StemkitProgram, ReplacesTheOutputFileOnlyWhenDone) {
  const TemporaryDirectory directory;
  const std::string target = directory.file("out.txt", "old\n");
  // A mode of 0640 is unlike what a new file gets under the usual umask of 022, which is 0644.
  // Finding it afterwards shows that the mode was taken over from the old file.
  chmod(target.c_str(), 0640);
  const std::string first = directory.file("first", "ponies\n");
  const ProgramResult result = run_program({stemkit_program, "-o", target, first, "-"}, "cats\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(target), "poni\ncat\n");
  struct stat status {};
  stat(target.c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // Two entries are the output and the input `first`; a third would be a temporary file left
  // behind.
  EXPECT_EQ(directory.entries().size(), 2U);
}

// A few megabytes of text with everything the modes treat specially: mixed case, suffixes,
// punctuation, digits, UTF-8 letters and quotes, Latin-1 bytes, CRLF lines, long lines and
// long words. The same seed gives the same bytes.
std::string generated_text(std::size_t bytes) {
  const char* const roots[] = {"run",   "pony",      "happ", "general", "hop",
                               "agree", "plaster",   "cat",  "Nation",  "CARESS",
                               "relat", "condition", "sens"};
  const char* const endings[] = {"",     "s",   "ing", "ed",      "ies",     "ization",
                                 "ness", "ful", "ly",  "ational", "iveness", "ements"};
  // The plain space stands three times among the 16 gaps, so that it is drawn more often than the
  // others.
  const char* const gaps[] = {" ",
                              " ",
                              " ",
                              ", ",
                              ". ",
                              "\n",
                              "\r\n",
                              " 42 ",
                              "'s ",
                              "-",
                              " \xe2\x80\x9c",
                              "\xe2\x80\x9d ",
                              " caf\xc3\xa9 ",
                              " na\xefve ",
                              "\xc2\xa0",
                              "\n\n"};
  // The state must not be zero: the shifts and exclusive-ors below would then give zero for ever,
  // and the text would repeat one word. As it starts from a constant, a failure can be repeated
  // with the same text.
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto next = [&state](std::size_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % bound);
  };
  std::string text;
  text.reserve(bytes + 64);
  while (text.size() < bytes) {
    // Each draw is a statement of its own, which fixes the order of the calls to next. Inside one
    // expression the compiler could choose the order, and the bytes could differ between builds.
    text += roots[next(std::size(roots))];
    text += endings[next(std::size(endings))];
    // One word in 5,000 on average grows by 70,000 letters, about 14 bytes a word over the whole
    // text.
    if (next(5000) == 0) text += std::string(70000, 'x');  // longer than any cache slot
    text += gaps[next(std::size(gaps))];
  }
  return text;
}

TEST(StemkitProgram, WritesTheSameBytesWithOneThreadOrEight) {
  const TemporaryDirectory directory;
  const std::string text = generated_text(6 << 20);
  const std::string file = directory.file("corpus.txt", text);
  for (const char* mode : {"--words", "--pairs", "--text", "--classes"}) {
    // The run with one thread is the reference for the three after it: eight threads on the file,
    // eight on a pipe, whose length is not known beforehand, and eight on the file given twice.
    const ProgramResult one = run_program({stemkit_program, mode, "-j", "1", file}, "");
    ASSERT_EQ(one.exit_status, 0) << mode;
    const ProgramResult eight = run_program({stemkit_program, mode, "-j", "8", file}, "");
    const ProgramResult piped = run_program({stemkit_program, mode, "-j", "8"}, text);
    const ProgramResult twice = run_program({stemkit_program, mode, "-j8", file, file}, "");
    EXPECT_EQ(eight.exit_status, 0) << mode;
    // Plain == inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both outputs, which
    // run to megabytes.
    EXPECT_TRUE(one.out == eight.out) << mode << ": a file read by eight threads differs";
    EXPECT_TRUE(one.out == piped.out) << mode << ": a pipe read by eight threads differs";
    // --classes counts the words of both, which the comparisons above already cover.
    if (std::string(mode) != "--classes") {
      EXPECT_TRUE(one.out + one.out == twice.out) << mode << ": the file given twice differs";
    }
  }
}

TEST(StemkitProgram, StemsEachWordAsStemkitQueryDoes) {
  // Every root with every ending, in three cases: thousands of words, all accepted.
  const char* const roots[] = {"run",  "pony",   "happ",   "general",  "hop",       "agree",
                               "cat",  "nation", "caress", "relat",    "condition", "sens",
                               "hope", "fall",   "troubl", "electric", "formal",    "adjust",
                               "a",    "is",     "sky",    "feed",     "control",   "roll"};
  const char* const endings[] = {"",        "s",    "es",   "ing",     "ed",    "ies",   "ization",
                                 "ness",    "ful",  "ly",   "ational", "ement", "ant",   "ence",
                                 "er",      "ible", "ism",  "iveness", "ousli", "aliti", "y",
                                 "ational", "ator", "ical", "ative",   "e",     "ll",    "ss"};
  std::string words;
  // 24 roots by 28 endings by 3 cases make 2,016 words. Many are not real words, which does no
  // harm, since the two programs need to agree and not to be right about English.
  for (const char* root : roots) {
    for (const char* ending : endings) {
      std::string word = std::string(root) + ending;
      words += word + '\n';
      // This works because the roots all start with a small letter: 'r' - 'a' + 'A' is 'R'.
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
      words += word + '\n';
      // Clearing bit 0x20 turns a small ASCII letter into its capital, 0x72 'r' into 0x52 'R', and
      // leaves the first letter, a capital already, as it is.
      for (char& byte : word) byte = static_cast<char>(byte & ~0x20);
      words += word + '\n';
    }
  }
  const ProgramResult query = run_program({query_program}, words + "\n");
  std::string expected;
  const std::string answer = "Stemmed word: ";
  // Takes what stands between each "Stemmed word: " and the end of its line, and so skips whatever
  // else the query program prints. The next search starts at the answer just read, past its label,
  // so no answer is taken twice.
  for (std::size_t at = query.out.find(answer); at != std::string::npos;
       at = query.out.find(answer, at)) {
    at += answer.size();
    const std::size_t end = query.out.find('\n', at);
    expected += query.out.substr(at, end - at) + '\n';
  }
  const ProgramResult stemkit = run_program({stemkit_program, "--words"}, words);
  EXPECT_EQ(stemkit.exit_status, 0);
  // Checks that the query program answered once for each word. A missing answer then shows up as a
  // count, apart from a real difference in stems.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'),
            std::count(words.begin(), words.end(), '\n'));
  EXPECT_TRUE(stemkit.out == expected) << "stemkit and stemkit-query disagree";
}

// Starts stemkit with a pipe on its standard input that the test keeps open.
struct RunningProgram {
  // The caller has to wait for this process, or it stays as a zombie once it has ended.
  pid_t pid = -1;
  // The writing end of the pipe. While it is open the program cannot see the end of its input; the
  // caller closes it.
  int input = -1;
};

RunningProgram start_with_open_input(const std::vector<std::string>& argv) {
  int in_pipe[2];
  if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The reading end becomes the child's standard input, after which its first descriptor is no
    // longer needed. The child must also close its copy of the writing end: holding it, the
    // program would never see the end of its input, even after the test closed its own.
    dup2(in_pipe[0], STDIN_FILENO);
    close(in_pipe[0]);
    close(in_pipe[1]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // execv wants pointers to char that are not const. They point into argv's strings, which live
    // until the call, and the list must end with a null pointer.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffers copied from the test
    // process, which would otherwise run or be written twice; 127 is the shell's status for a
    // command not found.
    _exit(127);
  }
  // Without a reading end left in the test, a write after the program's death fails rather than
  // filling a pipe that nobody empties.
  close(in_pipe[0]);
  return {pid, in_pipe[1]};
}

// Waits until `directory` holds a file whose name starts with `prefix`.
bool wait_for_entry(const TemporaryDirectory& directory, const std::string& prefix) {
  // The steady clock does not jump when the system time is set. After 20 seconds the answer is
  // false, so a program that never makes the file fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : directory.entries()) {
      // Searching backwards from position 0 can match at the very start alone, so this is a test
      // for a prefix.
      if (name.rfind(prefix, 0) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(StemkitProgram, LeavesTheOutputFileAsItWasWhenStopped) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const TemporaryDirectory directory;
    const std::string target = directory.file("out.txt", "old contents\n");
    RunningProgram program = start_with_open_input({stemkit_program, "-o", target});
    const std::string words = "running\nponies\n";
    ASSERT_EQ(write(program.input, words.data(), words.size()), static_cast<ssize_t>(words.size()));
    // The signal must arrive while the temporary file exists; sent earlier, it would find nothing
    // to clean up and the test would prove little.
    ASSERT_TRUE(wait_for_entry(directory, ".out.txt.stemkit-")) << "no temporary file";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the words get written
    kill(program.pid, signal_number);
    int status = 0;
    waitpid(program.pid, &status, 0);
    // The pipe is closed after the wait for a reason: an end of input before the signal took
    // effect could let the program finish and replace out.txt.
    close(program.input);
    // The program must die of the signal and not exit with a status of its own, so that a calling
    // shell can tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_EQ(read_file(target), "old contents\n") << signal_number;
    EXPECT_EQ(directory.entries(), std::vector<std::string>{"out.txt"}) << signal_number;
  }
}

TEST(StemkitProgram, LeavesTheOutputFileAsItWasWhenWritingFails) {
  // A limit on the size of files this process may write makes the write fail part way,
  // with EFBIG once the signal that would otherwise end it is ignored.
  const TemporaryDirectory directory;
  const std::string target = directory.file("out.txt", "old\n");
  // An ignored signal stays ignored across exec, so the trap reaches stemkit. exec also makes the
  // status seen by the test stemkit's own. The limit is counted in blocks, 4,096 or 8,192 bytes in
  // all depending on the shell, and the full output would take 400,000.
  const std::string script = "trap '' XFSZ; ulimit -f 8; exec \"$0\" -o \"$1\"";
  std::string words;
  for (int i = 0; i < 100000; ++i) words += "running\n";
  const ProgramResult result =
      run_program({"/bin/sh", "-c", script, stemkit_program, target}, words);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit: " + target + ": File too large\n");
  EXPECT_EQ(read_file(target), "old\n");
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"out.txt"});
}

// Runs `script` by bash on a pseudo-terminal, $0 the program and $1 a directory holding `in`
// ("running cats"), typing `keystrokes` at once.
ProgramResult run_script_on_terminal(const TemporaryDirectory& directory, const std::string& script,
                                     const std::string& wait_for = "",
                                     const std::string& keystrokes = "") {
  directory.file("in", "running cats\n");
  return run_on_terminal({"/bin/bash", "-c", script, stemkit_program, directory.path("")}, wait_for,
                         keystrokes);
}

TEST(StemkitProgram, ShowsProgressOnATerminalOnly) {
  // The terminal shows the progress line, then nothing once it is cleared.
  const TemporaryDirectory directory;
  // Input and output are both files here, which leaves standard error alone on the terminal:
  // whatever the terminal receives is the progress line.
  const ProgramResult terminal =
      run_script_on_terminal(directory, R"(exec "$0" --text < "$1/in" > "$1/out")");
  EXPECT_NE(terminal.out.find("stemkit: 0.0 MB"), std::string::npos) << terminal.out;
  // The carriage return goes back to the start of the line, and the escape sequence after it
  // erases to the line's end.
  EXPECT_NE(terminal.out.find("\r\x1b[K"), std::string::npos) << "the line is not cleared";
  EXPECT_EQ(screen_of(terminal.out), "");
  EXPECT_EQ(read_file(directory.path("out")), "run cat\n");
  EXPECT_EQ(terminal.exit_status, 0);

  const ProgramResult quiet =
      run_script_on_terminal(directory, R"(exec "$0" --no-progress --text < "$1/in" > "$1/out")");
  EXPECT_EQ(quiet.out.find("stemkit: "), std::string::npos) << quiet.out;

  // Standard error is a pipe in these two runs. Progress is then off by itself, and --progress
  // turns it on without a trace of it in the output.
  const ProgramResult piped = run_program({stemkit_program}, "cats\n");
  EXPECT_EQ(piped.err, "");
  const ProgramResult forced = run_program({stemkit_program, "--progress"}, "cats\n");
  EXPECT_NE(forced.err.find("stemkit: 0.0 MB"), std::string::npos) << forced.err;
  EXPECT_EQ(forced.out, "cat\n");
}

TEST(StemkitProgram, NeverMixesProgressWithOutputOrTypingOnTheTerminal) {
  // The output, or what is typed, shares the terminal with standard error: the screen shows
  // it whole, with no progress drawn into it or clearing it.
  struct Case {
    const char* script;
    std::string keystrokes;
    std::string expected_screen;
  };
  // Even --progress gives way when the output goes to the terminal. The row with sleep leaves half
  // a second between two words, time enough for a progress line to get between them. In the last
  // two rows \x04 is Ctrl-D, which ends the typed input; "running" on the screen is the terminal's
  // echo, and with the output in a file it is all that may be seen.
  const Case cases[] = {
      {R"(printf 'running\nponies' | "$0" --text)", "", "run\nponi\n"},
      {R"(printf 'running\nponies' | "$0" --text --progress)", "", "run\nponi\n"},
      {R"((printf 'running '; sleep 0.5; printf 'dogs\n') | "$0" --text)", "", "run dog\n"},
      {R"(exec "$0" --text < "$1/in")", "", "run cat\n"},
      {R"(exec "$0" --text -o /dev/stdout "$1/in")", "", "run cat\n"},
      {R"(exec "$0" --text)", "running\n\x04", "running\nrun\n"},
      {R"(exec "$0" --text > "$1/out")", "running\n\x04", "running\n"},
  };
  for (const Case& c : cases) {
    const TemporaryDirectory directory;
    const ProgramResult result = run_script_on_terminal(directory, c.script, "", c.keystrokes);
    EXPECT_EQ(screen_of(result.out), c.expected_screen) << c.script << "\nshown: " << result.out;
    // The raw bytes are searched as well, because a progress line that was drawn and then cleared
    // would leave no trace on the final screen.
    EXPECT_EQ(result.out.find("stemkit: "), std::string::npos) << c.script;
    EXPECT_EQ(result.exit_status, 0) << c.script;
  }
}

TEST(StemkitProgram, ClearsTheProgressLineWhenInterrupted) {
  // Ctrl-C on the terminal: the progress line is drawn again and again, and the last thing
  // the terminal shows must be the line cleared.
  const TemporaryDirectory directory;
  // The input from sleep stays open and brings nothing, so the program is still waiting when
  // Ctrl-C (\x03) is typed. As exec puts stemkit in bash's place, the signal reported is the one
  // that ended stemkit.
  const ProgramResult result = run_script_on_terminal(
      directory, R"(exec "$0" --text < <(sleep 30) > /dev/null)", "stemkit: 0.0 MB", "\x03");
  EXPECT_EQ(result.signal, SIGINT) << result.out;
  const std::string clear = "\r\x1b[K";
  // Keeps the last 40 bytes for the check and its message. The minimum guards against shorter
  // output: with 25 bytes the start is 25 - 25 = 0, where 25 - 40 would wrap round to a huge
  // position and make substr throw.
  const std::string tail =
      result.out.substr(result.out.size() - std::min<std::size_t>(result.out.size(), 40));
  EXPECT_TRUE(tail.ends_with(clear)) << "the terminal ends with: " << tail;
}

TEST(StemkitProgram, ReportsStatisticsWhenAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string expected_output;
    std::string expected_counts;
  };
  // In the first row "42" is no word, which leaves Cats, and, cats, running and cats: 5 words. The
  // 4 distinct ones count "Cats" and "cats" apart. Empty lines add nothing to either number, as
  // the other rows show.
  const Case cases[] = {
      {{"--text"},
       "Cats and cats; running 42 cats.\n",
       "cat and cat; run 42 cat.\n",
       "5 words stemmed, about 4 distinct"},
      {{"--pairs"}, "\n\n", "\t\n\t\n", "0 words stemmed, about 0 distinct"},
      {{"--words"}, "\ncats\n\n", "\ncat\n\n", "1 words stemmed, about 1 distinct"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{stemkit_program, "--stats"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(argv, c.input);
    EXPECT_EQ(result.out, c.expected_output) << c.args[0];
    // Time and speed change from run to run, so they are matched by pattern. The expected counts
    // go into the pattern unescaped, so they must hold no characters that are special there.
    const std::regex line("stemkit: " + c.expected_counts +
                          " \\(estimated\\), [0-9.]+ s, [0-9]+ words/s\n");
    // regex_match has to cover the whole of standard error, so a progress line or a second message
    // beside the statistics would fail the test.
    EXPECT_TRUE(std::regex_match(result.err, line))
        << c.args[0] << " on " << c.input.size() << " bytes\nexpected: " << c.expected_counts
        << "\nactual: " << result.err;
  }
}

}  // namespace
}  // namespace stemkit::testing
