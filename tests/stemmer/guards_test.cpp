#include <gtest/gtest.h>

#include <cstdint>

#include <string>

#include "stemmer/src/guards.hpp"
#include "stemmer/src/rule_engine.hpp"
#include "stemmer/src/short_word.hpp"

namespace stemkit::detail {
namespace {

struct GuardCase {
  const char* stem;
  std::int32_t has_vowel;
  std::int32_t measure;
  std::int32_t ends_cvc;
  std::int32_t needs_final_e;
  std::int32_t may_drop_final_e;
  std::int32_t stem_longer_than_one;
};

// clang-format off
constexpr GuardCase guard_cases[] = {
    // stem      vowel measure cvc needs_e may_drop longer
    {"",         0,    0,      0,  0,      0,       0},
    {"a",        1,    0,      0,  0,      0,       0},
    {"y",        0,    0,      0,  0,      0,       0},
    {"sk",       0,    0,      0,  0,      0,       1},
    {"fe",       1,    0,      0,  0,      0,       1},
    {"spy",      1,    0,      0,  0,      0,       1},
    {"at",       1,    1,      1,  1,      0,       1},
    {"ax",       1,    1,      0,  0,      1,       1},
    {"hop",      1,    1,      1,  1,      0,       1},
    {"styl",     1,    1,      1,  1,      0,       1},
    {"sow",      1,    1,      0,  0,      1,       1},
    {"fail",     1,    1,      0,  0,      1,       1},
    {"hurry",    1,    1,      0,  0,      1,       1},
    {"troubl",   1,    1,      0,  0,      1,       1},
    {"motor",    1,    2,      1,  0,      0,       1},
    {"ying",     1,    1,      0,  0,      1,       1},  // a y after the first letter counts
    {"yb",       0,    0,      1,  0,      0,       1},  // a first y does not
    {"yyb",      1,    1,      1,  1,      0,       1},  // ...but a second y is a vowel
    {"rat",      1,    1,      1,  1,      0,       1},
    {"ceas",     1,    1,      0,  0,      1,       1},
    {"bay",      1,    1,      0,  0,      1,       1},  // a final y never closes the pattern
    {"yat",      1,    1,      1,  1,      0,       1},  // third from the end, y is a consonant
};
// clang-format on

TEST(Guards, MatchTheirDefinitionsOnEveryStem) {
  for (const GuardCase& c : guard_cases) {
    EXPECT_EQ(has_vowel(c.stem), c.has_vowel) << "has_vowel(\"" << c.stem << "\")";
    EXPECT_EQ(word_measure(c.stem), c.measure) << "word_measure(\"" << c.stem << "\")";
    EXPECT_EQ(ends_cvc(c.stem), c.ends_cvc) << "ends_cvc(\"" << c.stem << "\")";
    EXPECT_EQ(needs_final_e(c.stem), c.needs_final_e) << "needs_final_e(\"" << c.stem << "\")";
    EXPECT_EQ(may_drop_final_e(c.stem), c.may_drop_final_e)
        << "may_drop_final_e(\"" << c.stem << "\")";
    EXPECT_EQ(stem_longer_than_one(c.stem), c.stem_longer_than_one)
        << "stem_longer_than_one(\"" << c.stem << "\")";
  }
}

// A ShortWord judges a stem from bits of the whole word, the suffix still after the stem: the
// letters after it must change nothing, a consonant after a final vowel least of all.
TEST(Guards, JudgeAShortWordsStemAsTheyJudgeTheStemAlone) {
  for (const GuardCase& c : guard_cases) {
    for (const char* suffix : {"", "s", "ing", "ies"}) {
      const std::string word = std::string(c.stem) + suffix;
      ShortWordBuffer buffer;
      FoldedWord folded(buffer);
      const auto length = static_cast<std::int32_t>(word.size());
      for (std::int32_t i = 0; i < length; ++i) {
        folded.take(i, static_cast<unsigned char>(word[static_cast<std::size_t>(i)]));
      }
      const ShortWord short_word(folded, length);
      const auto stem_length = static_cast<std::int32_t>(std::string(c.stem).size());
      const std::string where = "stem \"" + std::string(c.stem) + "\" of \"" + word + "\"";
      EXPECT_EQ(short_word.measure(stem_length), c.measure) << where;
      EXPECT_EQ(short_word.passes_guard(GuardKind::has_vowel, stem_length), c.has_vowel == 1)
          << where;
      EXPECT_EQ(short_word.passes_guard(GuardKind::needs_final_e, stem_length),
                c.needs_final_e == 1)
          << where;
      EXPECT_EQ(short_word.passes_guard(GuardKind::may_drop_final_e, stem_length),
                c.may_drop_final_e == 1)
          << where;
      EXPECT_EQ(short_word.passes_guard(GuardKind::stem_longer_than_one, stem_length),
                c.stem_longer_than_one == 1)
          << where;
    }
  }
}

}  // namespace
}  // namespace stemkit::detail
