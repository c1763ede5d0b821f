#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "stemkit/stemmer.hpp"
#include "stemmer/src/pipeline.hpp"
#include "stemmer/src/rule_engine.hpp"
#include "tests/support/whole_call_examples.hpp"

namespace stemkit {
namespace {

std::string stem_of(const char* word) {
  std::string buffer(word);
  EXPECT_EQ(stem_word(buffer.data()), 1) << word << " was rejected";
  return buffer.c_str();
}

// The stem of the lower-case `word` stemmed where it lies, as words longer than a ShortWord
// holds are, whatever its length.
std::string stem_in_place(const std::string& word) {
  std::string buffer = word;
  detail::NoObserver nobody;
  const auto last = static_cast<std::int32_t>(word.size()) - 1;
  detail::WordInPlace in_place(buffer.data(), last, detail::ending_of(buffer.data(), last));
  if (!((word.size() == 1 && word[0] == 's') || (word.size() == 2 && word[1] == 's'))) {
    detail::run_passes(in_place, nobody);
  }
  return buffer.c_str();
}

// The rows applied to `word`, in order.
std::vector<std::int32_t> rules_applied(const char* word) {
  struct AppliedRows {
    std::vector<std::int32_t> rules;
    void row_refused(const detail::RulePass&, const detail::SuffixRule&, const char*,
                     detail::Refusal) {}
    void row_applied(const detail::RulePass&, const detail::SuffixRule& row, const char*) {
      rules.push_back(row.rule_number);
    }
  } observer;
  std::string buffer(word);
  detail::stem_word_observed(buffer.data(), observer);
  return observer.rules;
}

TEST(StemWordObserved, LetsAnObserversFailureReachTheCaller) {
  // An observer that records what it sees may run out of memory: the failure must come back
  // to the caller, who can report it, instead of ending the process.
  struct FailingObserver {
    void row_refused(const detail::RulePass&, const detail::SuffixRule&, const char*,
                     detail::Refusal) {}
    void row_applied(const detail::RulePass&, const detail::SuffixRule&, const char*) {
      throw std::bad_alloc();
    }
  } failing;
  std::string buffer("hoping");
  EXPECT_THROW(detail::stem_word_observed(buffer.data(), failing), std::bad_alloc);
  // The stemmer's own path, which watches nothing, stays noexcept.
  detail::NoObserver nobody;
  EXPECT_TRUE(noexcept(detail::stem_word_observed(buffer.data(), nobody)));
  EXPECT_FALSE(noexcept(detail::stem_word_observed(buffer.data(), failing)));
}

// More whole stemmings, beyond the worked examples.
const testing::WholeCallExample whole_word_cases[] = {
    {"Cats", "cat", {104}},
    {"guaranteed", "guarante", {105, 501}},
    {"speed", "spe", {106}},
    {"need", "ne", {106}},
    {"adding", "add", {107}},
    {"added", "add", {106}},
    {"padded", "pad", {106, 112}},
    {"ebbing", "eb", {107, 111}},
    {"egged", "eg", {106, 114}},
    {"stopping", "stop", {107, 117}},
    {"taping", "tape", {107, 122}},
    {"riding", "ride", {107, 122}},
    {"failing", "fail", {107}},
    {"motoring", "motor", {107}},
    {"hurrying", "hurri", {107, 123}},
    {"toying", "toi", {107, 123}},
    {"carrying", "carri", {107, 123}},
    {"crying", "cry", {107}},
    {"spying", "spy", {107}},
    {"carefulness", "careful", {103, 309}},
    {"cheerfulness", "cheerful", {103, 309}},
    {"fluently", "fluentli", {123}},
    {"national", "nation", {401}},
    {"musically", "music", {123, 209, 305}},
    {"elasticity", "elast", {123, 304, 406}},
    {"reasonably", "reason", {123, 208, 407}},
    {"educational", "educ", {203, 417}},
    {"additional", "addition", {204}},
    {"civilization", "civil", {214, 421}},
    {"information", "inform", {215, 417}},
    {"translator", "translat", {216, 501}},
    {"dangerous", "danger", {104, 415}},
    {"generously", "gener", {123, 213, 419}},
    {"nervousness", "nervous", {103, 220}},
    {"humidity", "humid", {123, 418}},
    {"debate", "debat", {501}},
    {"tease", "teas", {502}},
    {"initialling", "initial", {107, 503}},
    {"vaudeville", "vaudevil", {501, 503}},
    {"patrolling", "patroll", {107}},
    {"spilling", "spill", {107}},
    {"gas", "ga", {104}},
    {"yes", "ye", {104}},
    {"grass", "grass", {103}},
    {"grasses", "grass", {101}},
    {"sses", "ss", {101}},
    {"ies", "i", {102}},
    {"jolly", "jolli", {123}},
};

TEST(StemWord, StemsWholeWordsByTheExpectedRows) {
  const auto check = [](const testing::WholeCallExample& c) {
    EXPECT_EQ(stem_of(c.word), c.stem) << "stem_word(\"" << c.word << "\")";
    EXPECT_EQ(rules_applied(c.word), c.rules) << "rows applied to \"" << c.word << "\"";
  };
  for (const testing::WholeCallExample& c : testing::whole_call_examples) check(c);
  for (const testing::WholeCallExample& c : whole_word_cases) check(c);
}

struct UnchangedCase {
  const char* word;
  const char* stem;  // the folded word
};

constexpr UnchangedCase unchanged_cases[] = {
    // "s" and two-letter words ending in s never reach the tables.
    {"S", "s"},
    {"as", "as"},
    {"is", "is"},
    {"us", "us"},
    {"ss", "ss"},
    {"IS", "is"},
    // Other short words run through every table and come back as they were.
    {"a", "a"},
    {"e", "e"},
    {"x", "x"},
    {"y", "y"},
    {"be", "be"},
    {"ed", "ed"},
    {"", ""},
    {"sky", "sky"},
    {"fry", "fry"},
    {"by", "by"},
    // Words that match rows which are all refused.
    {"fled", "fled"},
    {"bring", "bring"},
    {"ing", "ing"},
    {"sing", "sing"},
    {"ying", "ying"},
    {"compass", "compass"},
    {"shyness", "shyness"},
    {"segment", "segment"},
    {"moment", "moment"},
    {"decision", "decision"},
    {"invasion", "invasion"},
    {"condition", "condition"},
    {"addition", "addition"},
    {"region", "region"},
    {"union", "union"},
    {"bake", "bake"},
    {"free", "free"},
    {"rate", "rate"},
    {"hope", "hope"},
    {"spill", "spill"},
    {"kissing", "kiss"},
    {"buzzing", "buzz"},
    {"sailing", "sail"},
    {"visiting", "visit"},
    {"stopped", "stop"},
    {"ebbed", "eb"},
    {"enlargement", "enlarg"},
    {"government", "govern"},
    {"different", "differ"},
    {"placement", "placem"},
    {"statement", "statem"},
    {"document", "docum"},
    {"expansion", "expans"},
    {"exception", "except"},
    {"cease", "ceas"},
    {"trouble", "troubl"},
    {"RUNNING", "run"},
    {"HoPiNg", "hope"},
};

TEST(StemWord, KeepsOrShortensWordsAsTheRowsAllow) {
  for (const UnchangedCase& c : unchanged_cases) {
    EXPECT_EQ(stem_of(c.word), c.stem) << "stem_word(\"" << c.word << "\")";
  }
}

struct RejectedCase {
  std::string word;
  std::string buffer_after;  // folded up to the first non-letter, untouched from there on
};

const RejectedCase rejected_cases[] = {
    {"ABC1", "abc1"},
    {"cat's", "cat's"},
    {"x1", "x1"},
    {"Don'T", "don'T"},
    {"caf\xe9", "caf\xe9"},
    {"CAF\xc3\xa9S", "caf\xc3\xa9S"},
    {"two Words", "two Words"},
    {" lead", " lead"},
    {"tab\tEND", "tab\tEND"},
    {"RUN\r", "run\r"},
    {"@", "@"},
    {"[`{", "[`{"},  // the bytes on either side of A-Z and a-z
};

TEST(StemWord, RejectsAnyByteThatIsNotAnAsciiLetter) {
  for (const RejectedCase& c : rejected_cases) {
    std::string buffer = c.word;
    EXPECT_EQ(stem_word(buffer.data()), 0) << "stem_word(\"" << c.word << "\")";
    EXPECT_EQ(buffer, c.buffer_after) << "buffer after stem_word(\"" << c.word << "\")";
  }
}

// Each byte is checked and folded through one table: every byte value, in a word short enough
// for the copy and in one stemmed where it lies, is taken exactly when it is one of A-Z a-z.
TEST(StemWord, TakesExactlyTheAsciiLettersOfAllByteValues) {
  for (int value = 1; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool capital = value >= 'A' && value <= 'Z';
    const bool letter = capital || (value >= 'a' && value <= 'z');
    const char lower = capital ? static_cast<char>(value - 'A' + 'a') : byte;
    for (const std::size_t letters_around : {std::size_t{0}, std::size_t{20}}) {
      // "zz...z" then the byte then "zz...z": no row ends such a word in z.
      const std::string around(letters_around, 'z');
      std::string word = around + byte + around + "z";
      const std::int32_t taken = stem_word(word.data());
      EXPECT_EQ(taken, letter ? 1 : 0) << "byte " << value << " after " << letters_around;
      const std::string expected =
          letter ? around + lower + around + "z" : around + byte + around + "z";
      EXPECT_EQ(word, expected) << "byte " << value << " after " << letters_around;
    }
  }
}

TEST(StemWord, NeverLengthensAWordNorWritesPastIt) {
  // Every word of the cases above, in a buffer exactly as long as the word and its NUL.
  std::vector<std::string> words;
  words.reserve(testing::whole_call_examples.size() + std::size(whole_word_cases) +
                std::size(unchanged_cases));
  for (const testing::WholeCallExample& c : testing::whole_call_examples)
    words.emplace_back(c.word);
  for (const testing::WholeCallExample& c : whole_word_cases) words.emplace_back(c.word);
  for (const UnchangedCase& c : unchanged_cases) words.emplace_back(c.word);
  for (const std::string& word : words) {
    std::vector<char> exact(word.begin(), word.end());
    exact.push_back('\0');
    exact.push_back('#');
    stem_word(exact.data());
    EXPECT_LE(std::strlen(exact.data()), word.size()) << word;
    EXPECT_EQ(exact.back(), '#') << word;
  }
}

TEST(StemWord, WritesAStemOfEveryLengthWithinTheWord) {
  // A short word's stem is written back eight or four bytes at a time: words of every length
  // around those widths and around the longest word stemmed in a copy, each in a buffer
  // exactly as long as the word and its NUL, get their stem and nothing past the NUL.
  for (std::size_t letters = 0; letters <= 40; ++letters) {
    for (const char* ending : {"", "s", "ing", "ational", "ement", "e", "ies"}) {
      std::string word(letters, 'r');
      for (std::size_t i = 0; i < letters; i += 2) word[i] = "aeiou"[i % 5];
      word += ending;
      std::vector<char> exact(word.begin(), word.end());
      exact.push_back('\0');
      exact.push_back('#');
      stem_word(exact.data());
      EXPECT_EQ(exact.data(), stem_in_place(word)) << word;
      EXPECT_EQ(exact.back(), '#') << word;
    }
  }
}

}  // namespace
}  // namespace stemkit
