/*
 * Feeds protect and override lists, as text and as files, to Lexicon objects and checks which
 * entry a word then finds and which error a malformed line raises. Lookup tests pass the found
 * entry through one helper that flattens its kind, stem and line into a string, so a mismatch
 * prints whole. Error tests compare the message of the thrown ListError exactly and record a
 * failure if the call returns instead. Tests on real files use a fixture that writes them to the
 * temporary directory and removes them afterwards.
 */
#include "lexicon/word_lists.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace stemkit::lexicon {
namespace {

// The stem a lexicon gives `word`, "protected:" or "override:" first, or "none".
std::string decision(const Lexicon& lexicon, std::string_view word) {
  const Entry* entry = lexicon.find(word);
  if (entry == nullptr) return "none";
  // Any kind other than override is shown as protected.
  const char* kind = entry->kind == Entry::Kind::override ? "override:" : "protected:";
  return kind + entry->stem + "@" + std::to_string(entry->line);
}

struct LookupCase {
  std::string_view word;
  std::string expected;
};

TEST(Lexicon, ReadsWordsAndOverridesWithBlanksCommentsAndCrlf) {
  Lexicon lexicon;
  lexicon.add_protect_list("# brand names\n\n  Stemkit \r\nnews\n\tUS\t\n", "protect.txt");
  lexicon.add_override_list(
      "# irregular plurals\r\nmice, Mouse => mouse\r\n   \r\n geese,goose=>GOOSE  \ncats=>cat",
      "override.txt");
  // Lookup ignores case but trims nothing, so "news " and "mice," miss. A stem is not itself an
  // entry: cat is found nowhere, while mouse and goose are found because their lines also list
  // them as words.
  const LookupCase cases[] = {
      {"stemkit", "protected:stemkit@3"},
      {"STEMKIT", "protected:stemkit@3"},
      {"news", "protected:news@4"},
      {"us", "protected:us@5"},
      {"mice", "override:mouse@2"},
      {"MOUSE", "override:mouse@2"},
      {"geese", "override:goose@4"},
      {"Goose", "override:goose@4"},
      {"cats", "override:cat@5"},
      {"cat", "none"},
      {"stemkits", "none"},
      {"", "none"},
      {"news ", "none"},
      {"mice,", "none"},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(decision(lexicon, c.word), c.expected) << "word \"" << c.word << "\"";
  }
  // Three protected words and five overridden ones: mice, mouse, geese, goose and cats.
  EXPECT_EQ(lexicon.size(), 8u);
  EXPECT_EQ(lexicon.find("mice")->source, "override.txt");
}

TEST(Lexicon, SkipsAByteOrderMarkAtTheStartOfAList) {
  Lexicon lexicon;
  lexicon.add_protect_list("\xEF\xBB\xBFnews\r\n", "p");
  lexicon.add_override_list(
      "\xEF\xBB\xBF"
      "mice => mouse\n",
      "o");
  EXPECT_EQ(decision(lexicon, "news"), "protected:news@1");
  EXPECT_EQ(decision(lexicon, "mice"), "override:mouse@1");
}

// The kind of entry decides, not which list came last, and a word in both lists is no error.
TEST(Lexicon, AnOverrideWinsOverProtectionInEitherOrder) {
  Lexicon protect_first;
  protect_first.add_protect_list("running\n", "p");
  protect_first.add_override_list("running => run\n", "o");
  Lexicon override_first;
  override_first.add_override_list("running => run\n", "o");
  override_first.add_protect_list("running\n", "p");
  EXPECT_EQ(decision(protect_first, "running"), "override:run@1");
  EXPECT_EQ(decision(override_first, "running"), "override:run@1");
}

TEST(Lexicon, KnowsHowMuchLongerAStemCanBeThanItsWord) {
  Lexicon lexicon;
  EXPECT_EQ(lexicon.growth_factor(), 1u);
  lexicon.add_protect_list("a\n", "p");
  lexicon.add_override_list("mice => mouse\nrunning => run\n", "o");
  // The factor is the largest ratio of stem to word over the entries, rounded up: 5 letters for
  // the 4 of mice give 2, while running to run needs only 1.
  EXPECT_EQ(lexicon.growth_factor(), 2u);
  lexicon.add_override_list("ox => oxygenate\n", "o");
  EXPECT_EQ(lexicon.growth_factor(), 5u);  // 9 letters for 2
}

TEST(Lexicon, FindsEveryWordOfALongListAndNoOther) {
  // Enough words that many share a bit of the quick filter in front of the map.
  const auto word_of = [](int n) {
    // Writes n in base 26, lowest digit first, with a as zero: 1 gives "b", 26 gives "ab" and 27
    // gives "bb". The last letter is the highest digit and so not a, which makes the words of
    // different numbers differ. n must be above zero, or the word is empty.
    std::string word;
    for (; n > 0; n /= 26) word += static_cast<char>('a' + n % 26);
    return word;
  };
  std::string list;
  // Only odd numbers go in, 20000 words in all, so the even ones can serve below as words that
  // must be missing.
  for (int n = 1; n < 40000; n += 2) list += word_of(n) + " => x\n";
  Lexicon lexicon;
  lexicon.add_override_list(list, "o");
  for (int n = 1; n < 40000; ++n) {
    std::string word = word_of(n);
    // Every seventh number is asked for with a capital first letter, so ignoring case is tested
    // for hits and misses alike.
    if (n % 7 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    EXPECT_EQ(lexicon.find(word) != nullptr, n % 2 == 1) << word;
  }
}

// The first entry stays, as the @1 shows. Stems are compared without case too, so MOUSE does not
// conflict with mouse.
TEST(Lexicon, RepeatingAnEntryIsHarmless) {
  Lexicon lexicon;
  lexicon.add_protect_list("news\nNews\n", "p");
  lexicon.add_override_list("mice => mouse\nMice => MOUSE\n", "o");
  EXPECT_EQ(decision(lexicon, "news"), "protected:news@1");
  EXPECT_EQ(decision(lexicon, "mice"), "override:mouse@1");
}

struct MalformedCase {
  const char* name;
  bool override_list;
  // A std::string rather than a char pointer, so that a text can hold a NUL byte.
  std::string text;
  std::string expected_error;
};

// Messages quote valid printable UTF-8 as it is, but show control bytes, broken sequences, a
// misplaced byte-order mark and direction marks as \xNN. Some literals are split after an escape
// because a hex escape also takes in any hex digits that follow, such as the c of cats or the d of
// don't.
const MalformedCase malformed_cases[] = {
    {"two words on a protect line", false, "news\nbig cats\n",
     "list.txt:2: expected one word a line, found \"big cats\""},
    {"a protected word with an apostrophe", false, "don't\n",
     "list.txt:1: \"don't\" is not one word of the letters A-Z and a-z"},
    {"a protected word with a digit", false, "# ok\nr2d2\n",
     "list.txt:2: \"r2d2\" is not one word of the letters A-Z and a-z"},
    {"a protected word of UTF-8", false, "caf\xc3\xa9\n",
     "list.txt:1: \"caf\xc3\xa9\" is not one word of the letters A-Z and a-z"},
    {"a protected word with a NUL", false, std::string("ca\0ts\n", 6),
     "list.txt:1: \"ca\\x00ts\" is not one word of the letters A-Z and a-z"},
    {"a protected word with a control byte inside", false, "ca\x01ts\n",
     "list.txt:1: \"ca\\x01ts\" is not one word of the letters A-Z and a-z"},
    {"a protected word with a byte that is not UTF-8", false, "ca\xFFts\n",
     "list.txt:1: \"ca\\xFFts\" is not one word of the letters A-Z and a-z"},
    {"a protected word with a cut UTF-8 sequence", false, "caf\xC3\n",
     "list.txt:1: \"caf\\xC3\" is not one word of the letters A-Z and a-z"},
    {"a protected word with a C1 control", false, "ca\xC2\x9Bts\n",
     "list.txt:1: \"ca\\xC2\\x9Bts\" is not one word of the letters A-Z and a-z"},
    {"an overlong form", false, "ca\xC0\xAFts\n",
     "list.txt:1: \"ca\\xC0\\xAFts\" is not one word of the letters A-Z and a-z"},
    {"a byte-order mark before a bad first word", false,
     "\xEF\xBB\xBF"
     "don't\n",
     "list.txt:1: \"don't\" is not one word of the letters A-Z and a-z"},
    {"a byte-order mark further on", false,
     "news\n\xEF\xBB\xBF"
     "cats\n",
     "list.txt:2: \"\\xEF\\xBB\\xBFcats\" is not one word of the letters A-Z and a-z"},
    {"a word with a right-to-left override", false, "ca\xE2\x80\xAEts\n",
     "list.txt:1: \"ca\\xE2\\x80\\xAEts\" is not one word of the letters A-Z and a-z"},
    {"a trailing comment on a protect line", false, "news # brand\n",
     "list.txt:1: expected one word a line, found \"news # brand\""},
    {"no arrow", true, "mice, mouse\n",
     "list.txt:1: expected \"word, word => stem\", found \"mice, mouse\""},
    {"a protect line in an override list", true, "\n\nnews\n",
     "list.txt:3: expected \"word, word => stem\", found \"news\""},
    {"two arrows", true, "a => b => c\n", "list.txt:1: more than one \"=>\""},
    {"no stem", true, "mice =>\n", "list.txt:1: no stem after \"=>\""},
    {"no words", true, " => mouse\n", "list.txt:1: an empty word before \"=>\""},
    {"an empty word between commas", true, "mice,,mouse => mouse\n",
     "list.txt:1: an empty word before \"=>\""},
    {"a trailing comma", true, "mice, => mouse\n", "list.txt:1: an empty word before \"=>\""},
    {"a phrase as a word", true, "guinea pigs => cavy\n",
     "list.txt:1: \"guinea pigs\" is not one word of the letters A-Z and a-z"},
    {"two stems", true, "mice => mouse, rodent\n",
     "list.txt:1: \"mouse, rodent\" is not one word of the letters A-Z and a-z"},
    {"a stem with a hyphen", true, "mice => mouse-like\n",
     "list.txt:1: \"mouse-like\" is not one word of the letters A-Z and a-z"},
    {"an arrow with a blank inside", true, "mice = > mouse\n",
     "list.txt:1: expected \"word, word => stem\", found \"mice = > mouse\""},
    {"a word given two stems", true, "mice => mouse\n# later\nMICE => mice\n",
     "list.txt:3: \"mice\" is already overridden to \"mouse\" at list.txt:1"},
};

TEST(Lexicon, NamesTheFileAndLineOfAMalformedLine) {
  for (const MalformedCase& c : malformed_cases) {
    // A new lexicon for each case, or the mice of one case could conflict with the mice of
    // another.
    Lexicon lexicon;
    try {
      if (c.override_list) {
        lexicon.add_override_list(c.text, "list.txt");
      } else {
        lexicon.add_protect_list(c.text, "list.txt");
      }
      // Reached only if the list was accepted. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ListError& error) {
      EXPECT_EQ(std::string(error.what()), c.expected_error) << c.name;
    }
  }
}

TEST(Lexicon, AConflictAcrossFilesNamesBoth) {
  Lexicon lexicon;
  lexicon.add_override_list("mice => mouse\n", "first.txt");
  try {
    lexicon.add_override_list("\nmice => rodent\n", "second.txt");
    ADD_FAILURE() << "accepted";
  } catch (const ListError& error) {
    EXPECT_STREQ(error.what(),
                 "second.txt:2: \"mice\" is already overridden to \"mouse\" at first.txt:1");
  }
}

// Owns the files a test writes: each path is recorded as it is written, and TearDown removes them
// even when an assertion has failed.
class LexiconFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + "lexicon_" + name;
    // Binary mode keeps the bytes as given. The unnamed stream is destroyed at the end of this
    // statement, which flushes and closes the file before anyone reads it.
    std::ofstream(path, std::ios::binary) << text;
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }

 private:
  std::vector<std::string> paths_;
};

TEST_F(LexiconFiles, ReadsBothKindsOfFile) {
  Lexicon lexicon;
  const std::string protect = write("protect.txt", "news\n");
  const std::string overrides = write("override.txt", "mice => mouse\n");
  lexicon.read_protect_file(protect);
  lexicon.read_override_file(overrides);
  EXPECT_EQ(decision(lexicon, "News"), "protected:news@1");
  EXPECT_EQ(decision(lexicon, "mice"), "override:mouse@1");
  EXPECT_EQ(lexicon.find("mice")->source, overrides);
}

TEST_F(LexiconFiles, AnErrorInAFileNamesThePath) {
  const std::string path = write("bad.txt", "news\nnot one\n");
  Lexicon lexicon;
  EXPECT_THROW(
      {
        try {
          lexicon.read_protect_file(path);
        } catch (const ListError& error) {
          EXPECT_EQ(std::string(error.what()),
                    path + ":2: expected one word a line, found \"not one\"");
          // Thrown again so that EXPECT_THROW sees it; a catch that ended here would count as no
          // exception at all.
          throw;
        }
      },
      ListError);
}

// The reason after the path is the system's own error text. On Linux a directory can be opened for
// reading and fails only when it is read, so the two cases cover a failed open and a failed read.
TEST_F(LexiconFiles, AFileThatCannotBeReadIsAnError) {
  const std::string missing = ::testing::TempDir() + "lexicon_no_such_file";
  const std::string directory = ::testing::TempDir();
  const std::pair<std::string, std::string> cases[] = {
      {missing, missing + ": No such file or directory"},
      {directory, directory + ": Is a directory"},
  };
  for (const auto& [path, expected] : cases) {
    Lexicon lexicon;
    try {
      lexicon.read_override_file(path);
      ADD_FAILURE() << path << ": accepted";
    } catch (const ListError& error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
}

}  // namespace
}  // namespace stemkit::lexicon
