// Streams far bigger than any buffer through the real programs, built for speed: nothing is
// lost or cut, and the peak resident size does not grow with the input. Labelled `soak`;
// `make soak` runs them on the release build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/stream_program.hpp"

namespace stemkit::testing {
namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;

const std::string query_program = STEMKIT_QUERY_PATH;
const std::string stemkit_program = STEMKIT_PATH;
const std::string p = "Query-> ";

// Input made of pieces, each a text repeated a number of times, produced as it is read.
class PieceSource {
 public:
  PieceSource& add(std::string text, std::size_t times = 1) {
    pieces_.push_back({std::move(text), times});
    return *this;
  }

  std::size_t operator()(char* buffer, std::size_t capacity) {
    std::size_t filled = 0;
    while (filled < capacity && piece_ < pieces_.size()) {
      const Piece& piece = pieces_[piece_];
      const std::size_t count = std::min(capacity - filled, piece.text.size() - offset_);
      std::copy_n(piece.text.data() + offset_, count, buffer + filled);
      filled += count;
      offset_ += count;
      if (offset_ == piece.text.size()) {
        offset_ = 0;
        if (++round_ >= piece.times) {
          round_ = 0;
          ++piece_;
        }
      }
    }
    return filled;
  }

 private:
  struct Piece {
    std::string text;
    std::size_t times;
  };
  std::vector<Piece> pieces_;
  std::size_t piece_ = 0;
  std::size_t round_ = 0;
  std::size_t offset_ = 0;
};

// Keeps the first and last bytes of the output and counts the rest.
class OutputSummary {
 public:
  void operator()(std::string_view bytes) {
    size_ += bytes.size();
    line_feeds_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (head_.size() < kept) head_.append(bytes.substr(0, kept - head_.size()));
    tail_.append(bytes.substr(bytes.size() - std::min(bytes.size(), kept)));
    if (tail_.size() > kept) tail_.erase(0, tail_.size() - kept);
  }
  std::size_t size() const { return size_; }
  std::size_t line_feeds() const { return line_feeds_; }
  const std::string& head() const { return head_; }
  const std::string& tail() const { return tail_; }

 private:
  static constexpr std::size_t kept = 4096;
  std::size_t size_ = 0;
  std::size_t line_feeds_ = 0;
  std::string head_;
  std::string tail_;
};

// Checks an output that must be one block over and over, as it arrives.
class RepeatedBlockCheck {
 public:
  void expect(std::string block) { block_ = std::move(block); }
  void operator()(std::string_view bytes) {
    for (const char byte : bytes) {
      if (first_mismatch_ == npos && (block_.empty() || byte != block_[offset_])) {
        first_mismatch_ = size_;
      }
      ++size_;
      if (!block_.empty() && ++offset_ == block_.size()) offset_ = 0;
    }
  }
  // Where the output first differs from the blocks, or npos.
  std::size_t first_mismatch() const { return first_mismatch_; }
  std::size_t size() const { return size_; }

  static constexpr std::size_t npos = std::string::npos;

 private:
  std::string block_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
  std::size_t first_mismatch_ = npos;
};

struct SoakRun {
  StreamResult result;
  OutputSummary output;
  RepeatedBlockCheck blocks;
};

SoakRun soak(const std::vector<std::string>& argv, PieceSource source,
             std::string expected_block = {}) {
  SoakRun run;
  run.blocks.expect(std::move(expected_block));
  run.result = stream_program(
      argv, [&source](char* buffer, std::size_t capacity) { return source(buffer, capacity); },
      [&run](std::string_view bytes) {
        run.output(bytes);
        run.blocks(bytes);
      });
  return run;
}

// The peak resident size of the big run may exceed the small run's by a tenth and a few
// mebibytes of noise (how many chunks wait for the writer at the worst moment varies from
// run to run), never by anything that grows with the input.
void expect_flat_memory(const SoakRun& small, const SoakRun& big) {
  const long allowed = small.result.peak_rss_kib + small.result.peak_rss_kib / 10 + 8192;
  EXPECT_LE(big.result.peak_rss_kib, allowed)
      << "peak resident size " << small.result.peak_rss_kib << " KiB on the small input, "
      << big.result.peak_rss_kib << " KiB on the big one";
  std::printf("peak resident size: %ld KiB small, %ld KiB big\n", small.result.peak_rss_kib,
              big.result.peak_rss_kib);
}

// A run of `run_bytes` letters, held `copies` times over and no more: `big` had the run, `small`
// a mebibyte of the same letters.
void expect_run_held(const SoakRun& small, const SoakRun& big, std::size_t run_bytes, long copies,
                     const std::string& shown) {
  const long allowed =
      small.result.peak_rss_kib + copies * static_cast<long>(run_bytes >> 10) + 32768;
  EXPECT_LE(big.result.peak_rss_kib, allowed)
      << shown << ": peak resident size " << small.result.peak_rss_kib << " KiB for a run of "
      << "a mebibyte, " << big.result.peak_rss_kib << " KiB for a run of a gigabyte";
  std::printf("%s: peak resident size %ld KiB for a mebibyte of letters, %ld KiB for a gigabyte\n",
              shown.c_str(), small.result.peak_rss_kib, big.result.peak_rss_kib);
}

TEST(Soak, QueryProgramRejectsAHugeLineAndAnswersTheNext) {
  const auto run_with_line_of = [](std::size_t length) {
    return soak({query_program}, PieceSource()
                                     .add("Cats\n")
                                     .add(std::string(mebibyte, 'b'), length / mebibyte)
                                     .add("\nHoping\n"));
  };
  const SoakRun small = run_with_line_of(mebibyte);
  const SoakRun big = run_with_line_of(500 * mebibyte);
  const std::string expected = p + "Stemmed word: cat\n" + p + p + "Stemmed word: hope\n" + p;
  for (const SoakRun* run : {&small, &big}) {
    EXPECT_EQ(run->output.head(), expected);
    EXPECT_EQ(run->result.err, "");
    EXPECT_EQ(run->result.exit_status, 0);
  }
  expect_flat_memory(small, big);
}

// A block of word lines: stemmed, rejected (kept as they are), empty, CRLF.
const std::string word_block =
    "running\nGeneralizations\nponies\ncaresses\ndon't\nhoping\r\nagreed\nHAPPY\n"
    "plastered\nrun2\n\nrelational\ncaf\xc3\xa9\nx\nconditional\nsensibilities\n";
// A block of running text: words, punctuation, digits, UTF-8, CRLF.
const std::string text_block =
    "The ponies were running, and Generalizations hoped for 42 caresses.\r\n"
    "Na\xc3\xafve caf\xc3\xa9s don't agree; relational conditional sensibilities!\n";

TEST(Soak, StemkitStreamsAGigabyteInFlatMemory) {
  for (const std::string& mode : {std::string("--words"), std::string("--text")}) {
    const std::string& block = mode == "--words" ? word_block : text_block;
    const ProgramResult one_block = run_program({stemkit_program, mode}, block);
    ASSERT_EQ(one_block.exit_status, 0) << mode;
    ASSERT_EQ(std::count(one_block.out.begin(), one_block.out.end(), '\n'),
              std::count(block.begin(), block.end(), '\n'))
        << mode;
    const auto run_blocks = [&](std::size_t bytes) {
      const std::size_t blocks = bytes / block.size();
      SoakRun run = soak({stemkit_program, mode}, PieceSource().add(block, blocks), one_block.out);
      EXPECT_EQ(run.blocks.first_mismatch(), RepeatedBlockCheck::npos) << mode;
      EXPECT_EQ(run.blocks.size(), blocks * one_block.out.size()) << mode;
      EXPECT_EQ(run.result.err, "") << mode;
      EXPECT_EQ(run.result.exit_status, 0) << mode;
      return run;
    };
    const SoakRun small = run_blocks(100 * mebibyte);
    const SoakRun big = run_blocks(1024 * mebibyte);
    std::printf("%s: ", mode.c_str());
    expect_flat_memory(small, big);
  }
}

TEST(Soak, StemkitTextTakesAHugeLineAndTheNext) {
  const std::string words = "ponies running ";
  const auto run_with_line_of = [&](std::size_t length) {
    const std::size_t times = length / words.size();
    SoakRun run = soak({stemkit_program, "--text"},
                       PieceSource().add("Cats\n").add(words, times).add("\nHoping\n"));
    EXPECT_EQ(run.output.head().substr(0, 22), "cat\nponi run poni run ");
    EXPECT_EQ(run.output.tail().substr(run.output.tail().size() - 16), " poni run \nhope\n");
    EXPECT_EQ(run.output.size(), 4 + 9 * times + 6);
    EXPECT_EQ(run.output.line_feeds(), 3U);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    return run;
  };
  // The small line is long enough for every worker to have taken its share of it.
  const SoakRun small = run_with_line_of(100 * mebibyte);
  const SoakRun big = run_with_line_of(500 * mebibyte);
  expect_flat_memory(small, big);
}

TEST(Soak, StemkitHoldsARunOfLettersOnceAndNoMore) {
  // One line of a gigabyte of letters, then a short one, or nothing more: the run must be
  // held whole to be stemmed, and that once, whatever the mode and wherever the run ends.
  constexpr std::size_t run_bytes = 1024 * mebibyte;
  const std::string letters(mebibyte, 'a');
  for (const bool ends_input : {false, true}) {
    for (const std::string& mode :
         {std::string("--words"), std::string("--pairs"), std::string("--text")}) {
      const std::string shown = mode + (ends_input ? ", the run ending the input" : "");
      const auto run_with_letters = [&](std::size_t bytes) {
        SoakRun run =
            soak({stemkit_program, mode},
                 PieceSource().add(letters, bytes / mebibyte).add(ends_input ? "" : "\nCats\n"));
        // The stem of a run of a is the run itself.
        std::string last = mode == "--pairs" ? "a\nCats\tcat\n" : "a\ncat\n";
        std::size_t size =
            (mode == "--pairs" ? 2 * bytes + 2 : bytes + 1) + (mode == "--pairs" ? 9 : 4);
        if (ends_input) {
          last = mode == "--text" ? "aaa" : "aaa\n";
          size = mode == "--pairs" ? 2 * bytes + 2 : mode == "--words" ? bytes + 1 : bytes;
        }
        EXPECT_EQ(run.output.size(), size) << shown;
        EXPECT_TRUE(run.output.tail().ends_with(last)) << shown;
        EXPECT_EQ(run.output.head().substr(0, 8), "aaaaaaaa") << shown;
        EXPECT_EQ(run.result.err, "") << shown;
        EXPECT_EQ(run.result.exit_status, 0) << shown;
        return run;
      };
      const SoakRun small = run_with_letters(mebibyte);
      const SoakRun big = run_with_letters(run_bytes);
      expect_run_held(small, big, run_bytes, 1, shown);
    }
  }
}

TEST(Soak, StemkitClassesHoldARunOfLettersTwiceAndNoMore) {
  // --classes keeps the word it counts and writes it beside its stem: twice its length.
  constexpr std::size_t run_bytes = 1024 * mebibyte;
  const std::string letters(mebibyte, 'a');
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--classes"}, {"--classes", "--text"}}) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), mode.begin(), mode.end());
    const std::string shown = mode.back();
    const auto run_with_letters = [&](std::size_t bytes) {
      SoakRun run = soak(argv, PieceSource().add(letters, bytes / mebibyte).add("\nCats\n"));
      const std::string last = "a:1\ncat\t1\tcats:1\n";
      EXPECT_EQ(run.output.size(), 2 * bytes + 5 + 14) << shown;
      EXPECT_EQ(run.output.tail().substr(run.output.tail().size() - last.size()), last) << shown;
      EXPECT_EQ(run.output.head().substr(0, 8), "aaaaaaaa") << shown;
      EXPECT_EQ(run.result.err, "") << shown;
      EXPECT_EQ(run.result.exit_status, 0) << shown;
      return run;
    };
    const SoakRun small = run_with_letters(mebibyte);
    const SoakRun big = run_with_letters(run_bytes);
    expect_run_held(small, big, run_bytes, 2, shown);
  }
}

TEST(Soak, StemkitRejectsAWordOfTwoToThe31LettersInEveryMode) {
  // The stemmer takes words of up to 2^31 - 1 letters; a longer one is rejected, in each mode
  // as any rejected word is. Each word is b's and a final s, which the stemmer strips.
  constexpr std::size_t longest = (std::size_t{1} << 31) - 1;
  const std::string letters(mebibyte, 'b');
  struct Case {
    std::vector<std::string> mode;
    std::size_t word_size;
    std::size_t expected_size;
    std::string expected_tail;
  };
  const Case cases[] = {
      {{"--words"}, longest, longest - 1 + 1 + 4, "bbb\ncat\n"},
      {{"--words"}, longest + 1, longest + 1 + 1 + 4, "bbs\ncat\n"},
      {{"--pairs"}, longest, longest + 1 + (longest - 1) + 1 + 9, "bbb\nCats\tcat\n"},
      {{"--pairs"}, longest + 1, longest + 1 + 2 + 9, "bbs\t\nCats\tcat\n"},
      {{"--text"}, longest, longest - 1 + 1 + 4, "bbb\ncat\n"},
      {{"--text"}, longest + 1, longest + 1 + 1 + 4, "bbs\ncat\n"},
      {{"--classes"}, longest + 1, 13, "cat\t1\tcats:1\n"},
      {{"--classes", "--text"}, longest + 1, 13, "cat\t1\tcats:1\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), c.mode.begin(), c.mode.end());
    const std::string shown = c.mode.back() + " with a word of " + std::to_string(c.word_size);
    const std::size_t whole = (c.word_size - 1) / mebibyte;
    SoakRun run = soak(argv, PieceSource()
                                 .add(letters, whole)
                                 .add(std::string(c.word_size - 1 - whole * mebibyte, 'b'))
                                 .add("s\nCats\n"));
    EXPECT_EQ(run.output.size(), c.expected_size) << shown;
    EXPECT_TRUE(run.output.tail().ends_with(c.expected_tail))
        << shown << ": ends with " << run.output.tail().substr(run.output.tail().size() - 20);
    EXPECT_EQ(run.result.err, "") << shown;
    EXPECT_EQ(run.result.exit_status, 0) << shown;
  }
}

TEST(Soak, StemkitStreamsNulBytesInFlatMemoryInEveryMode) {
  // NUL bytes make every line rejected at its first byte and are no word's letters: they go
  // through as they come, in one endless line.
  const std::string zeros(mebibyte, '\0');
  for (const std::vector<std::string>& mode : {std::vector<std::string>{"--words"},
                                               {"--pairs"},
                                               {"--text"},
                                               {"--classes"},
                                               {"--classes", "--text"}}) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), mode.begin(), mode.end());
    const auto run_zeros = [&](std::size_t bytes) {
      SoakRun run = soak(argv, PieceSource().add(zeros, bytes / mebibyte));
      std::size_t expected = bytes;
      if (mode[0] == "--words") expected += 1;
      if (mode[0] == "--pairs") expected += 2;
      if (mode[0] == "--classes") expected = 0;
      EXPECT_EQ(run.output.size(), expected) << mode[0];
      EXPECT_EQ(run.result.err, "") << mode[0];
      EXPECT_EQ(run.result.exit_status, 0) << mode[0];
      return run;
    };
    const SoakRun small = run_zeros(100 * mebibyte);
    const SoakRun big = run_zeros(2048 * mebibyte);
    std::printf("%s: ", mode[0].c_str());
    expect_flat_memory(small, big);
  }
}

}  // namespace
}  // namespace stemkit::testing
