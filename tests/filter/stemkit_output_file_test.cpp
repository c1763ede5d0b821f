// stemkit -o FILE: FILE is replaced whole by a complete result, or left exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

// Checks that stemkit -o either delivers a complete result or leaves the named file as it was. The
// tests prepare a temporary directory, run the program and read the target back; several also list
// the directory, where an extra name would be a temporary file left behind. Links and descriptors
// that a shell already has open get tests of their own, since putting a new file in the old one's
// place would break the link or part the shell from its file.
const std::string stemkit_program = STEMKIT_PATH;

// Both sides of a comparison pass through this, so the order in which a directory lists its names
// does not matter.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StemkitOutputFile, IsLeftAsItWasWhenAnInputCannotBeRead) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;  // "MISSING" and "DIRECTORY" stand for such inputs
  };
  // The good input is placed both before and after the bad one: stems already made from it must
  // not reach the target either.
  const Case cases[] = {
      {"a missing input alone", {"MISSING"}},
      {"a missing input after a good one", {"GOOD", "MISSING"}},
      {"a missing input before a good one", {"MISSING", "GOOD"}},
      {"a directory among the inputs", {"GOOD", "DIRECTORY", "-"}},
  };
  for (const Case& c : cases) {
    const TemporaryDirectory directory;
    const std::string target = directory.file("keep.txt", "precious\n");
    const std::string good = directory.file("good.txt", "cats\n");
    std::vector<std::string> argv{stemkit_program, "-o", target};
    for (const std::string& input : c.inputs) {
      if (input == "MISSING") {
        argv.push_back(directory.path("missing.txt"));
      } else if (input == "DIRECTORY") {
        // An empty name gives the path of the directory itself, which exists but cannot be read as
        // a file.
        argv.push_back(directory.path(""));
      } else if (input == "GOOD") {
        argv.push_back(good);
      } else {
        argv.push_back(input);
      }
    }
    const ProgramResult result = run_program(argv, "ponies\n");
    EXPECT_EQ(result.exit_status, 1) << c.name;
    EXPECT_EQ(read_file(target), "precious\n") << c.name;
    EXPECT_EQ(sorted(directory.entries()), sorted({"keep.txt", "good.txt"})) << c.name;
    EXPECT_NE(result.err.find("stemkit: " + target + ": left as it was"), std::string::npos)
        << c.name << "\nactual: " << result.err;
  }
}

TEST(StemkitOutputFile, ReplacesTheTargetOfASymbolicLink) {
  const TemporaryDirectory directory;
  mkdir(directory.path("real").c_str(), 0755);
  const std::string target = directory.file("real/stems.txt", "old\n");
  // A relative link is resolved from the directory that holds it, not from where the program runs,
  // so "real/stems.txt" is right although the test's own working directory is elsewhere.
  ASSERT_EQ(symlink("real/stems.txt", directory.path("link.txt").c_str()), 0);
  // A link that leads to a file not made yet, through another link.
  ASSERT_EQ(symlink("real/new.txt", directory.path("dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink("dangling.txt", directory.path("chain.txt").c_str()), 0);

  for (const char* link : {"link.txt", "chain.txt"}) {
    const ProgramResult result =
        run_program({stemkit_program, "-o", directory.path(link)}, "cats\n");
    EXPECT_EQ(result.exit_status, 0) << link << ": " << result.err;
    // lstat describes the link itself; stat would follow it and report the regular file behind it.
    struct stat status {};
    ASSERT_EQ(lstat(directory.path(link).c_str(), &status), 0) << link;
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << link << " is no longer a link";
  }
  EXPECT_EQ(read_file(target), "cat\n");
  EXPECT_EQ(read_file(directory.path("real/new.txt")), "cat\n");
  EXPECT_EQ(sorted(directory.entries()), sorted({"real", "link.txt", "dangling.txt", "chain.txt"}));
}

TEST(StemkitOutputFile, TakesTheLongestNameTheDirectoryAllows) {
  // Common Linux file systems allow 255 bytes in a name. The temporary file is called after the
  // output with ".", ".stemkit-" and more around it, at least 10 bytes, so from 250 on it cannot
  // carry the whole name.
  for (const std::size_t length : {std::size_t{240}, std::size_t{250}, std::size_t{255}}) {
    const TemporaryDirectory directory;
    const std::string name(length, 'n');
    const ProgramResult result =
        run_program({stemkit_program, "-o", directory.path(name)}, "ponies\n");
    EXPECT_EQ(result.exit_status, 0) << length << ": " << result.err;
    EXPECT_EQ(read_file(directory.path(name)), "poni\n") << length;
    EXPECT_EQ(directory.entries(), std::vector<std::string>{name}) << length;
  }
}

TEST(StemkitOutputFile, NamesTheDirectoryWhereNoTemporaryFileMayBeMade) {
  // A writable file in a directory this user may not write to; root may write anywhere, so
  // as root the program runs as the user nobody.
  const TemporaryDirectory directory;
  chmod(directory.path("").c_str(), 0755);
  const std::string locked = directory.path("locked");
  mkdir(locked.c_str(), 0755);
  const std::string target = directory.file("locked/out.txt", "old\n");
  // The file is writable by anyone, so a refusal can come from the directory alone.
  chmod(target.c_str(), 0666);
  std::vector<std::string> argv{stemkit_program, "-o", target};
  // Root keeps the directory at 0755 as its owner, which shuts out the other user; an ordinary
  // user takes the write permission from himself instead.
  if (geteuid() == 0) {
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  } else {
    chmod(locked.c_str(), 0555);
  }
  const ProgramResult result = run_program(argv, "cats\n");
  // The permission comes back before the checks, so that the directory's contents can be deleted
  // afterwards.
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit: " + locked + ": cannot create the temporary file that replaces " +
                            target + " whole once all is written: Permission denied\n");
  EXPECT_EQ(read_file(target), "old\n");
}

TEST(StemkitOutputFile, WritesThroughADescriptorAlreadyOpen) {
  // Each script runs by bash in a directory holding `log` ("old") and `in` ("cats"), with $0
  // the program. A file the shell has open must keep what it holds and what comes after.
  struct Case {
    const char* script;
    std::string expected_log;
    std::string expected_error;
  };
  const std::string appended = "old\nline a\ncat\nline b\n";
  // Were `log` replaced by a new file, "line b" would go to the old one, which no longer has a
  // name. With 1<> the file is opened at its start without being emptied, so the 4 bytes "cat\n"
  // cover the 4 bytes "old\n". Descriptor 9 is not open and 3< is open for reading alone; both
  // give the same error.
  const Case cases[] = {
      {R"({ echo "line a"; "$0" -o /dev/stdout in; echo "line b"; } >> log)", appended, ""},
      {R"({ echo "line a"; "$0" -o /dev/fd/1 in; echo "line b"; } >> log)", appended, ""},
      {R"({ echo "line a"; "$0" -o /proc/self/fd/1 in; echo "line b"; } >> log)", appended, ""},
      {R"("$0" -o log in >> log)", "old\ncat\n", ""},
      {R"("$0" -o "$PWD/log" in 1<> log)", "cat\n", ""},
      {R"("$0" -o /dev/fd/3 in 3>> log)", "old\ncat\n", ""},
      {R"(ln -s /dev/stdout out && "$0" -o out in >> log && test -L out)", "old\ncat\n", ""},
      {R"("$0" -o /dev/fd/9 in)", "old\n", "stemkit: /dev/fd/9: Bad file descriptor\n"},
      {R"("$0" -o /dev/fd/3 in 3< log)", "old\n", "stemkit: /dev/fd/3: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    const TemporaryDirectory directory;
    directory.file("log", "old\n");
    directory.file("in", "cats\n");
    const std::string script = std::string("cd \"$1\" && ") + c.script;
    const ProgramResult result =
        run_program({"/bin/bash", "-c", script, stemkit_program, directory.path("")}, "");
    EXPECT_EQ(read_file(directory.path("log")), c.expected_log) << c.script;
    EXPECT_EQ(result.err, c.expected_error) << c.script;
    EXPECT_EQ(result.exit_status, c.expected_error.empty() ? 0 : 1) << c.script;
  }
}

TEST(StemkitOutputFile, TakesAPathAsLongAsTheShellCanWrite) {
  // A path of 4,091 bytes, within the system's limit, in directories of long names: the
  // temporary file beside it would pass the limit as a whole path.
  const TemporaryDirectory directory;
  std::string path = directory.path("");
  if (path.ends_with('/')) path.pop_back();
  constexpr std::size_t wanted = 4091;
  // Each turn adds 201 bytes and the path stays below 4,071, which leaves 20 to 220 bytes for the
  // last name. From 30 bytes, twenty turns give 4,050 and the last name gets 4,091 - 4,050 - 1 =
  // 40.
  while (path.size() + 1 + 200 < wanted - 20) {
    path += '/' + std::string(200, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path.size();
  }
  const std::string parent = path;
  path += '/' + std::string(wanted - path.size() - 1, 'f');
  ASSERT_EQ(path.size(), wanted);
  // The shell shows that the path is usable at all, and leaves an old file there for stemkit to
  // replace.
  const ProgramResult shell = run_program({"/bin/sh", "-c", "echo old > \"$0\"", path}, "");
  ASSERT_EQ(shell.exit_status, 0) << shell.err;

  const ProgramResult result = run_program({stemkit_program, "-o", path}, "ponies\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(path), "poni\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(parent)) ++entries;
  EXPECT_EQ(entries, 1U) << "a temporary file was left beside the output";
}

}  // namespace
}  // namespace stemkit::testing
