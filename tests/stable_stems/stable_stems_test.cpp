// Every word of the frozen list still gets the stem the list records, or is still rejected.
// The list is read through zlib line by line; the first few differences are reported with
// their line numbers, then the test stops.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "stemkit/stemmer.hpp"

namespace {

constexpr const char* list_path = STEMKIT_STABLE_STEMS_PATH;
constexpr int failures_before_stopping = 8;
constexpr std::string_view rejected_marker = "rejected";

struct GzCloser {
  void operator()(gzFile file) const noexcept { gzclose(file); }
};
using GzReader = std::unique_ptr<gzFile_s, GzCloser>;

// What stem_word makes of `word`: its stem, or nothing when rejected.
struct Outcome {
  bool accepted;
  std::string stem;
};

Outcome stem_of(std::string_view word) {
  std::string buffer(word);
  const bool accepted = stemkit::stem_word(buffer.data()) == 1;
  return {accepted, accepted ? std::string(buffer.c_str()) : std::string()};
}

std::string describe(const Outcome& outcome) {
  return outcome.accepted ? "\"" + outcome.stem + "\"" : std::string("rejected");
}

TEST(StableStems, EveryWordKeepsTheStemTheListRecords) {
  GzReader list(gzopen(list_path, "rb"));
  ASSERT_TRUE(list) << list_path << ": cannot open: " << std::strerror(errno);

  std::array<char, 4096> line_bytes{};
  long long line_number = 0;
  long long accepted_words = 0;
  long long rejected_words = 0;
  int failures = 0;
  while (gzgets(list.get(), line_bytes.data(), static_cast<int>(line_bytes.size())) != nullptr) {
    ++line_number;
    std::string_view line(line_bytes.data());
    const std::string where = std::string(list_path) + ":" + std::to_string(line_number) + ": ";
    ASSERT_TRUE(!line.empty() && line.back() == '\n') << where << "line too long or unterminated";
    line.remove_suffix(1);

    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string_view::npos) << where << "no tab in \"" << line << "\"";
    const std::string_view word = line.substr(0, tab);
    const std::string_view rest = line.substr(tab + 1);
    Outcome expected{true, std::string(rest)};
    if (!rest.empty() && rest.front() == '\t') {
      ASSERT_EQ(rest.substr(1), rejected_marker) << where << "malformed line \"" << line << "\"";
      expected = {false, ""};
    }
    if (expected.accepted) {
      ++accepted_words;
    } else {
      ++rejected_words;
    }

    const Outcome actual = stem_of(word);
    if (actual.accepted != expected.accepted || actual.stem != expected.stem) {
      ADD_FAILURE() << where << "word \"" << word << "\": expected " << describe(expected)
                    << ", got " << describe(actual);
      if (++failures == failures_before_stopping) {
        FAIL() << "stopped after " << failures << " differences";
      }
    }
  }
  int error = Z_OK;
  const char* message = gzerror(list.get(), &error);
  ASSERT_TRUE(error == Z_OK || error == Z_STREAM_END) << list_path << ": " << message;
  ASSERT_TRUE(gzeof(list.get())) << list_path << ": stopped before the end";
  // An empty or truncated list would pass vacuously.
  EXPECT_GT(accepted_words, 100000) << list_path << ": too few words";
  EXPECT_GT(rejected_words, 0) << list_path << ": no rejected words";
}

}  // namespace
