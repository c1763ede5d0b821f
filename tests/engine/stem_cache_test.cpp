// The shared stem cache on its own: what a lookup finds after what was remembered. A cache of
// one line puts every word on the same line, so that its two slots and their eviction show.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/stem_cache.hpp"

namespace stemkit::engine {
namespace {

constexpr std::size_t one_line = 64;

// What a lookup gives: a stem, or one of the two answers that are not one.
struct Found {
  int status = 0;  // the stem's length, StemCache::rejected or StemCache::missing
  std::string stem;

  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
  if (found.status == StemCache::missing) return out << "missing";
  if (found.status == StemCache::rejected) return out << "rejected";
  return out << '"' << found.stem << '"';
}

Found stem_of(const std::string& stem) {
  return {static_cast<int>(stem.size()), stem};
}
const Found missing{StemCache::missing, ""};
const Found rejected{StemCache::rejected, ""};

// The cache reads 16 bytes of a word and writes up to 20 past a stem's start: padded copies.
struct Padded {
  explicit Padded(const std::string& text) : bytes(text.size() + 32, '\0') {
    std::memcpy(bytes.data(), text.data(), text.size());
  }
  std::vector<char> bytes;
};

void remember(StemCache& cache, const std::string& word, const std::string* stem) {
  const Padded padded(word);
  const StemCache::Probe probe = cache.probe(padded.bytes.data(), word.size());
  if (stem == nullptr) {
    cache.remember(probe, word.size(), nullptr, 0);
  } else {
    const Padded padded_stem(*stem);
    cache.remember(probe, word.size(), padded_stem.bytes.data(), stem->size());
  }
}

Found look_up(const StemCache& cache, const std::string& word) {
  const Padded padded(word);
  const StemCache::Probe probe = cache.probe(padded.bytes.data(), word.size());
  char out[64] = {};
  const int status = cache.lookup(probe, out);
  if (status < 0) return {status, ""};
  return {status, std::string(out, static_cast<std::size_t>(status))};
}

struct Remembered {
  std::string word;
  std::string stem;
  bool is_rejected = false;
};

struct CacheCase {
  const char* name;
  std::size_t bytes;
  std::vector<Remembered> remembered;  // in this order
  std::string looked_up;
  Found expected;
};

class StemCacheCases : public ::testing::TestWithParam<CacheCase> {};

TEST_P(StemCacheCases, FindsWhatWasRemembered) {
  const CacheCase& c = GetParam();
  StemCache cache(c.bytes);
  for (const Remembered& entry : c.remembered) {
    remember(cache, entry.word, entry.is_rejected ? nullptr : &entry.stem);
  }
  const Found actual = look_up(cache, c.looked_up);
  EXPECT_EQ(actual, c.expected) << "looked up \"" << c.looked_up << "\" after "
                                << c.remembered.size() << " remembered";
}

const std::size_t many_lines = std::size_t{1} << 16;

INSTANTIATE_TEST_SUITE_P(
    Lookups, StemCacheCases,
    ::testing::Values(
        CacheCase{"NothingRemembered", many_lines, {}, "cats", missing},
        CacheCase{"AStemThatIsAPrefix", many_lines, {{"cats", "cat"}}, "cats", stem_of("cat")},
        CacheCase{"AStemWithATail", many_lines, {{"happy", "happi"}}, "happy", stem_of("happi")},
        CacheCase{"AFoldedWord", many_lines, {{"Running", "run"}}, "Running", stem_of("run")},
        CacheCase{
            "TheSameLettersInAnotherCase", many_lines, {{"Running", "run"}}, "running", missing},
        CacheCase{"ARejectedWord", many_lines, {{"don't", "", true}}, "don't", rejected},
        CacheCase{"AWordOfOneLetter", many_lines, {{"a", "a"}}, "a", stem_of("a")},
        CacheCase{
            "AWordOfEightLetters", many_lines, {{"dancings", "danc"}}, "dancings", stem_of("danc")},
        CacheCase{"AWordOfNineLetters",
                  many_lines,
                  {{"happiness", "happi"}},
                  "happiness",
                  stem_of("happi")},
        CacheCase{"TheLongestWordCached",
                  one_line,
                  {{"abcdefghijklmn", "abcdefghijklmn"}},
                  "abcdefghijklmn",
                  stem_of("abcdefghijklmn")},
        CacheCase{"AWordOneLetterTooLong",
                  one_line,
                  {{"abcdefghijklmno", "abcdefghijklmno"}},
                  "abcdefghijklmno",
                  missing},
        CacheCase{"ATailOfFourBytes", many_lines, {{"ab", "abwxyz"}}, "ab", stem_of("abwxyz")},
        CacheCase{"ATailTooLongToKeep", many_lines, {{"ab", "vwxyz"}}, "ab", missing},
        // Words that share their first eight bytes differ in the second word of the key.
        CacheCase{"SharedEightBytesTheFirst",
                  one_line,
                  {{"generalizations", "x"}, {"generalize", "gener"}, {"generality", "gener"}},
                  "generalize",
                  stem_of("gener")},
        CacheCase{"SharedEightBytesTheSecond",
                  one_line,
                  {{"generalize", "gener"}, {"generality", "general"}},
                  "generality",
                  stem_of("general")},
        CacheCase{
            "SharedEightBytesAnother", one_line, {{"generalize", "gener"}}, "generalise", missing},
        // Zero-padded bytes alone would not tell these apart: the size does.
        CacheCase{"AShorterWordWithTheSameBytes",
                  one_line,
                  {{"ab", "ab"}},
                  std::string("ab\0", 3),
                  missing},
        CacheCase{"ALongerWordWithTheSameBytes",
                  one_line,
                  {{std::string("ab\0", 3), "", true}},
                  "ab",
                  missing},
        // One line of two slots: the newest word pushes the older into the second slot, and
        // the one before that out.
        CacheCase{
            "TheNewerOfTwo", one_line, {{"cats", "cat"}, {"dogs", "dog"}}, "dogs", stem_of("dog")},
        CacheCase{
            "TheOlderOfTwo", one_line, {{"cats", "cat"}, {"dogs", "dog"}}, "cats", stem_of("cat")},
        CacheCase{"TheOldestOfThreeIsGone",
                  one_line,
                  {{"cats", "cat"}, {"dogs", "dog"}, {"owls", "owl"}},
                  "cats",
                  missing},
        CacheCase{"TheMiddleOfThreeStays",
                  one_line,
                  {{"cats", "cat"}, {"dogs", "dog"}, {"owls", "owl"}},
                  "dogs",
                  stem_of("dog")},
        CacheCase{"ARejectionInTheSecondSlot",
                  one_line,
                  {{"don't", "", true}, {"owls", "owl"}},
                  "don't",
                  rejected}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stemkit::engine
