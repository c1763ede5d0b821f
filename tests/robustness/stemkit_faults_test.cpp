// stemkit when its input or output fails: each failure gives its message and exit status
// 1, what could be done is still done, and nothing crashes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/stream_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

const std::string stemkit_program = STEMKIT_PATH;
// The tests that loop over these expect the same stems, messages and status from both modes, so a
// mode belongs here only if one word a line gives one stem a line.
const std::vector<std::string> modes = {"--words", "--text"};

TEST(StemkitFaults, EndsQuietlyWhenTheReaderGoesAway) {
  for (const std::string& mode : modes) {
    // Two million lines are about 10 MB, far more than the pipes hold, so stemkit still has output
    // to write when the last head leaves after 12 bytes. PIPESTATUS counts from 0: yes is 0, the
    // first head is 1 and stemkit is 2. The array belongs to bash, so plain sh would not do.
    const std::string script = "yes Cats | head -n 2000000 | '" + stemkit_program + "' " + mode +
                               " | head -c 12; echo \" status=${PIPESTATUS[2]}\"";
    const ProgramResult result = run_program({"/bin/bash", "-c", script}, "");
    // Twelve bytes are three times "cat" with its newline. 141 is 128 + 13, the shell's status for
    // a process ended by SIGPIPE.
    EXPECT_EQ(result.out, "cat\ncat\ncat\n status=141\n") << mode;
    EXPECT_EQ(result.err, "") << mode;
  }
}

TEST(StemkitFaults, ReportsAStandardInputThatCannotBeRead) {
  ProgramOptions closed;
  closed.close_stdin = true;
  ProgramOptions directory;
  // A directory can be opened for reading; it is the read that fails, with EISDIR. A closed
  // descriptor gives EBADF instead.
  directory.stdin_path = "/";
  for (const std::string& mode : modes) {
    ProgramResult result = run_program({stemkit_program, mode}, "", closed);
    EXPECT_EQ(result.exit_status, 1) << mode;
    EXPECT_EQ(result.err, "stemkit: standard input: Bad file descriptor\n") << mode;
    EXPECT_EQ(result.out, "") << mode;

    result = run_program({stemkit_program, mode}, "", directory);
    EXPECT_EQ(result.exit_status, 1) << mode;
    EXPECT_EQ(result.err, "stemkit: standard input: Is a directory\n") << mode;
    EXPECT_EQ(result.out, "") << mode;
  }
}

TEST(StemkitFaults, ReportsAFileWhoseReadFailsAndGoesOn) {
  // Opening /proc/self/mem succeeds, and reading at its start fails with EIO.
  for (const std::string& mode : modes) {
    // The failing file comes first and "-" second, so the "cat" in the output shows that stemkit
    // went on after the error. The later success must not turn the status back to 0.
    const ProgramResult result =
        run_program({stemkit_program, mode, "/proc/self/mem", "-"}, "cats\n");
    EXPECT_EQ(result.exit_status, 1) << mode;
    EXPECT_EQ(result.err, "stemkit: /proc/self/mem: Input/output error\n") << mode;
    EXPECT_EQ(result.out, "cat\n") << mode;
  }
}

TEST(StemkitFaults, ReportsAFileItMayNotRead) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root, who may read a file of mode 000; a failing read is "
                    "covered by ReportsAFileWhoseReadFailsAndGoesOn";
  }
  const TemporaryDirectory directory;
  const std::string locked = directory.file("locked", "cats\n");
  // The mode is cleared only after the file has been written, and it shuts out the owner too, so
  // opening fails with EACCES.
  chmod(locked.c_str(), 0);
  const ProgramResult result = run_program({stemkit_program, locked, "-"}, "dogs\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit: " + locked + ": Permission denied\n");
  EXPECT_EQ(result.out, "dog\n");
}

TEST(StemkitFaults, ReportsAFileRemovedBeforeItsTurn) {
  // Files are opened in turn: one removed while standard input is still being read is gone
  // when its turn comes.
  const TemporaryDirectory directory;
  const std::string doomed = directory.file("doomed", "ponies\n");
  bool removed = false;
  std::string out;
  const StreamResult result = stream_program(
      {stemkit_program, "-", doomed},
      [&](char* buffer, std::size_t capacity) -> std::size_t {
        if (removed) return 0;
        // The file goes before stemkit has been given a single byte, and standard input does not
        // end until a later call returns 0, so the file is gone by its turn. The flag is what
        // makes that later call end the input.
        removed = std::remove(doomed.c_str()) == 0;
        const std::string input = "cats\nhoping\n";
        // copy writes at most capacity bytes and returns how many it wrote. The next call ends the
        // input, so all 12 bytes must fit in this one.
        return input.copy(buffer, capacity);
      },
      [&out](std::string_view bytes) { out.append(bytes); });
  EXPECT_TRUE(removed);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "stemkit: " + doomed + ": No such file or directory\n");
  EXPECT_EQ(out, "cat\nhope\n");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// __has_feature is used only inside a branch that has found it defined, because a preprocessor
// without it could not parse the call in the same condition.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Runs stemkit under `ulimit -v kilobytes` with `arguments` after it.
ProgramResult run_with_address_space(long kilobytes, const std::vector<std::string>& arguments) {
  // After -c and its script, sh takes the next argument as $0 and the rest as $@, so paths reach
  // stemkit without being quoted into the script. exec replaces the shell, so the exit status and
  // signal are stemkit's own. With &&, stemkit does not run at all if the limit cannot be set.
  std::vector<std::string> argv{"/bin/sh", "-c",
                                "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\"",
                                stemkit_program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, "");
}

TEST(StemkitFaults, RunsWithTheThreadsItCanStartWhenAddressSpaceIsShort) {
  if (sanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
  const TemporaryDirectory directory;
  std::string text;
  // Each sentence is 36 bytes, so the text is 3,600,000 bytes.
  for (int i = 0; i < 100000; ++i) text += "The ponies were running, hopefully. ";
  const std::string input = directory.file("in.txt", text);
  // One thread without a limit gives the reference output. If this run failed, the comparisons
  // below would mean nothing, hence the ASSERT.
  const ProgramResult expected = run_program({stemkit_program, "--text", "-j", "1", input}, "");
  ASSERT_EQ(expected.exit_status, 0);
  // Each thread reserves megabytes of stack: far fewer than 1024 fit in these limits.
  for (const long kilobytes : {60000L, 200000L, 700000L}) {
    // The target starts each turn with old content, so a run that writes nothing cannot pass on
    // the output of the turn before.
    const std::string target = directory.file("out.txt", "old\n");
    const ProgramResult result =
        run_with_address_space(kilobytes, {"--text", "-j", "1024", "-o", target, input});
    EXPECT_EQ(result.exit_status, 0) << kilobytes << " KiB: " << result.err;
    EXPECT_EQ(result.signal, 0) << kilobytes << " KiB";
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text, as EXPECT_EQ
    // would.
    EXPECT_TRUE(read_file(target) == expected.out) << kilobytes << " KiB: the output differs";
    // The two entries are in.txt and out.txt.
    EXPECT_EQ(directory.entries().size(), 2U) << kilobytes << " KiB: a temporary file is left";
  }
}

TEST(StemkitFaults, CountsClassesEveryTimeUnderAShortAddressSpace) {
  // Every worker's thread reserves address space for its stack and its allocations: with one
  // a processor, whether the counts still fit varied from run to run. Each run must work.
  if (sanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
  const TemporaryDirectory directory;
  std::string words;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (char c = 'a'; c <= 'z'; ++c) {
        // Four letters and an s, from "aaaas" to "zzzzs": 26^4 = 456,976 distinct words of 6 bytes
        // with the newline, about 2.7 MB.
        for (char d = 'a'; d <= 'z'; ++d) words += std::string{a, b, c, d, 's', '\n'};
      }
    }
  }
  const std::string input = directory.file("words.txt", words);
  const ProgramResult expected = run_program({stemkit_program, "--classes", "-j", "1", input}, "");
  ASSERT_EQ(expected.exit_status, 0);
  for (const long kilobytes : {200000L, 400000L}) {
    for (int run = 0; run < 4; ++run) {
      // No -j is given, so stemkit itself chooses the number of workers, which is the choice under
      // test.
      const ProgramResult result = run_with_address_space(kilobytes, {"--classes", input});
      EXPECT_EQ(result.err, "") << kilobytes << " KiB, run " << run;
      EXPECT_EQ(result.exit_status, 0) << kilobytes << " KiB, run " << run;
      EXPECT_TRUE(result.out == expected.out) << kilobytes << " KiB, run " << run;
    }
  }
}

TEST(StemkitFaults, EndsWithAMessageWhenMemoryRunsOut) {
  if (sanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
  // A line of 100 MB must be held whole to be stemmed; the limit leaves far less room.
  const TemporaryDirectory directory;
  // 100 << 20 is 104,857,600 bytes, while the limit of 60000 KiB below is 61,440,000 for the whole
  // process.
  const std::string input = directory.file("line.txt", std::string(100 << 20, 'a') + "\n");
  for (const char* mode : {"--words", "--pairs", "--text"}) {
    const std::string target = directory.file("out.txt", "old\n");
    const ProgramResult result = run_with_address_space(60000, {mode, "-o", target, input});
    EXPECT_EQ(result.exit_status, 1) << mode;
    EXPECT_EQ(result.err, "stemkit: out of memory\n") << mode;
    // A failed run must leave the earlier content of the target, neither emptied nor partly
    // overwritten.
    EXPECT_EQ(read_file(target), "old\n") << mode;
    EXPECT_EQ(directory.entries().size(), 2U) << mode << ": a temporary file is left";
  }
}

}  // namespace
}  // namespace stemkit::testing
