// stemkit run as a user runs it: bytes in through a pipe or files, bytes out, exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace stemkit::testing {
namespace {

// Starts the stemkit executable at STEMKIT_PATH and compares the standard output, standard error
// and exit status that run_program returns with exact expected bytes. An argument list starts with
// the program path, and the second argument of run_program is the text for standard input. Filter
// and usage cases sit in tables that a loop runs through, while tests that need real files create
// them in a TemporaryDirectory, which must outlive the runs that use its paths. The expected
// statuses are 0 for success, 1 when a file cannot be read or written, and 2 for a usage error.
const std::string stemkit_program = STEMKIT_PATH;

struct FilterCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected_output;
};

// The NUL is added as a one-character string because a plain literal converted to std::string ends
// at its first NUL: "ca\0ts" would arrive as just "ca".
std::string nul_line(const std::string& before, const std::string& after) {
  return before + std::string(1, '\0') + after;
}

// A hex escape takes in all the hex digits that follow it, so a new case with a letter from a to f
// right after an escaped byte must split the literal there. In --pairs mode a rejected word keeps
// its tab but has nothing after it: "don't" gives "don't\t\n", and an empty line gives "\t\n".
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
    {"text: a last line without a line feed gets one", {"--text"}, "cats", "cat\n"},
    {"text: empty lines", {"--text"}, "\n\n", "\n\n"},
};

TEST(StemkitProgram, FiltersEachModeThroughAPipe) {
  for (const FilterCase& c : filter_cases) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramResult result = run_program(argv, c.input);
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
    // name tells which case failed.
    EXPECT_EQ(result.out, c.expected_output) << c.name << "\ninput: " << c.input;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.exit_status, 0) << c.name;
  }
}

// Owns a fresh directory for one test and deletes it at the end of the scope, even when the test
// returns early.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stemkit-test-XXXXXX");
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and path_
    // can be set only afterwards. If this throws, the destructor does not run and nothing is
    // removed.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name, const std::string& contents) const {
    std::string path = (path_ / name).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a program.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  // Creates nothing, so the result can name a missing file. An empty name gives the directory
  // itself with a trailing separator.
  std::string path(const std::string& name) const { return (path_ / name).string(); }
  // The order of directory_iterator is unspecified, so an expected list of more than one name
  // would need sorting first.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The first file ends in "hop" without a line feed and the second starts with "ing". If the bytes
// were simply strung together, the word would be "hoping" and the output "hope".
TEST(StemkitProgram, ReadsFilesInTurnAndNeverJoinsTheirLines) {
  const TemporaryDirectory directory;
  const std::string first = directory.file("first", "cats\nhop");
  const std::string second = directory.file("second", "ing\nponies\n");
  // The "-" places standard input between the two files, so "run" must appear between "hop" and
  // "ing".
  const ProgramResult result = run_program({stemkit_program, first, "-", second}, "running\n");
  EXPECT_EQ(result.out, "cat\nhop\nrun\ning\nponi\n");
  EXPECT_EQ(result.exit_status, 0);

  const ProgramResult text = run_program({stemkit_program, "--text", first, second}, "");
  EXPECT_EQ(text.out, "cat\nhop\ning\nponi\n");
}

TEST(StemkitProgram, ReportsUnreadableFilesAndGoesOn) {
  const TemporaryDirectory directory;
  const std::string good = directory.file("good", "cats\n");
  const std::string missing = directory.path("missing");
  // The good file comes after each bad argument, so "cat" appears twice only if the program
  // carries on both times. The messages must follow argument order.
  const ProgramResult result =
      run_program({stemkit_program, missing, good, directory.path(""), good}, "");
  EXPECT_EQ(result.out, "cat\ncat\n");
  EXPECT_EQ(result.err, "stemkit: " + missing + ": No such file or directory\nstemkit: " +
                            directory.path("") + ": Is a directory\n");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(StemkitProgram, ReportsAnOutputThatCannotBeWritten) {
  ProgramOptions to_full_disk;
  // On Linux, writes to /dev/full fail with ENOSPC, which gives a full disk without filling one.
  to_full_disk.stdout_path = "/dev/full";
  const ProgramResult result = run_program({stemkit_program}, "cats\n", to_full_disk);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit: standard output: No space left on device\n");

  const ProgramResult named = run_program({stemkit_program, "-o", "/dev/full"}, "cats\n");
  EXPECT_EQ(named.exit_status, 1);
  EXPECT_EQ(named.err, "stemkit: /dev/full: No space left on device\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Only this leading part of standard error is compared, so the usage text after it can change
  // freely.
  std::string expected_error_start;
};

const UsageCase usage_cases[] = {
    {"unknown long option", {"--frobnicate"}, "stemkit: unknown option '--frobnicate'\nusage: "},
    {"unknown short option", {"-x"}, "stemkit: unknown option '-x'\nusage: "},
    {"missing value", {"-j"}, "stemkit: option '--threads' needs a value\nusage: "},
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
    // substr stops at the end of a shorter message, so a truncated error fails the comparison
    // instead of throwing.
    EXPECT_EQ(result.err.substr(0, c.expected_error_start.size()), c.expected_error_start)
        << c.name << "\nactual: " << result.err;
  }
}

TEST(StemkitProgram, AcceptsEveryWayOfGivingAValue) {
  // In the last entry "--" ends the options and "-" is then read as standard input.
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
  // The std::string is needed because two string pointers cannot be added with +.
  EXPECT_EQ(version.out, std::string("stemkit ") + STEMKIT_VERSION + "\n");
  EXPECT_EQ(version.exit_status, 0);
}

TEST(StemkitProgram, ReplacesTheOutputFileOnlyWhenDone) {
  const TemporaryDirectory directory;
  const std::string target = directory.file("out.txt", "old\n");
  // Set explicitly because the mode of a newly created file depends on the umask.
  chmod(target.c_str(), 0640);
  const std::string missing = directory.path("missing");
  // The missing input makes the status 1, yet the target must still receive the stem of the word
  // from standard input.
  const ProgramResult result = run_program({stemkit_program, "-o", target, missing, "-"}, "cats\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(read_file(target), "cat\n");
  // Zeroed first, so that if stat fails the mode reads as 0 and the check below fails.
  struct stat status {};
  stat(target.c_str(), &status);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // A leftover temporary file beside the target would show up here as a second name.
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"out.txt"});
}

}  // namespace
}  // namespace stemkit::testing
