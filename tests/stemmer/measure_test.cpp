/*
 * Pins down word_measure, the count of places where a consonant follows a vowel, with a table of
 * words, a buffer holding an inner NUL and bytes that are not lower-case letters.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "stemmer/src/rule_engine.hpp"

namespace stemkit::detail {
namespace {

struct MeasureCase {
  const char* word;
  std::int32_t measure;
};

// A y counts as a vowel after a consonant and as a consonant elsewhere: "syzygy" has the
// boundaries yz and yg and gives 2, while "ay" gives 1.
constexpr MeasureCase measure_cases[] = {
    {"", 0},         {"y", 0},       {"yy", 0},    {"by", 0},     {"sky", 0},
    {"tree", 0},     {"ba", 0},      {"ab", 1},    {"ay", 1},     {"toy", 1},
    {"yes", 1},      {"ivy", 1},     {"oats", 1},  {"trees", 1},  {"trouble", 1},
    {"troubles", 2}, {"private", 2}, {"oaten", 2}, {"orrery", 2}, {"syzygy", 2},
    {"caresses", 3}, {"cat", 1},     {"care", 1},  {"contro", 1}, {"control", 2},
    {"patro", 1},    {"patrol", 2},  {"aaaa", 0},  {"bbbb", 0},   {"abababab", 4},
};

TEST(WordMeasure, CountsVowelConsonantBoundaries) {
  for (const MeasureCase& c : measure_cases) {
    EXPECT_EQ(word_measure(c.word), c.measure) << "word_measure(\"" << c.word << "\")";
  }
}

TEST(WordMeasure, ReadsOnlyUpToTheTerminator) {
  // Reading on past the first NUL would reach the second "at" and give 2.
  const char cut_word[] = {'c', 'a', 't', '\0', 'a', 't', '\0'};
  EXPECT_EQ(word_measure(cut_word), 1);
}

TEST(WordMeasure, TreatsEveryOtherByteAsAConsonant) {
  EXPECT_EQ(word_measure("a1"), 1);
  EXPECT_EQ(word_measure("A"), 0);  // only lower-case letters are ever vowels
  EXPECT_EQ(word_measure("aB"), 1);
}

}  // namespace
}  // namespace stemkit::detail
