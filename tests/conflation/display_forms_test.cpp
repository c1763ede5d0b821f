// Display forms of stems and the readable-forms map: which word shows a stem, and every kind
// of malformed map line, named by file and line.
#include "conflation/display_forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lexicon/word_lists.hpp"

namespace stemkit::conflation {
namespace {

TEST(DisplayForms, TheMostFrequentWordShowsTheStemTiesByByteOrder) {
  WordCounter counts;
  for (const std::string_view word :
       {"ponies", "Ponies", "pony", "run", "runs", "running", "running", "runs", "cats"}) {
    counts.add(word);
  }
  std::string out;
  for (const DisplayForm& form : display_forms(counts.classes(nullptr))) {
    append_display_form_tsv(out, form);
  }
  // runs and running twice each: running is first in byte order; sorted by stem bytes.
  EXPECT_EQ(out, "cat\tcats\t1\nponi\tponies\t3\nrun\trunning\t5\n");
}

TEST(ReadableForms, ReadsTheLinesDisplayFormsWrites) {
  const ReadableForms forms = ReadableForms::from_text("poni\tponies\t3\r\nrun\trunning\t5\n", "m");
  ASSERT_NE(forms.find("poni"), nullptr);
  EXPECT_EQ(*forms.find("poni"), "ponies");
  EXPECT_EQ(*forms.find("run"), "running");
  EXPECT_EQ(forms.find("cat"), nullptr);
  EXPECT_EQ(forms.growth_factor(), 3U);  // "running" is under three times "run"
}

TEST(ReadableForms, AMalformedLineNamesTheFileAndLine) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"poni\tponies\t3\nrun running 5\n",
       "map.tsv:2: expected \"stem<TAB>form<TAB>count\", found \"run running 5\""},
      {"run\trunning\n",
       "map.tsv:1: expected \"stem<TAB>form<TAB>count\", found \"run\\x09running\""},
      {"\n", "map.tsv:1: expected \"stem<TAB>form<TAB>count\", found \"\""},
      {"run\trunning\tmany\n", "map.tsv:1: the count \"many\" is not a number"},
      {"run\trunning\t-1\n", "map.tsv:1: the count \"-1\" is not a number"},
      {"run\trunning\t\n", "map.tsv:1: the count \"\" is not a number"},
      {"run\trunning\t99999999999999999999\n",
       "map.tsv:1: the count \"99999999999999999999\" is not a number"},
      {"run\t\t5\n", "map.tsv:1: the form of \"run\" is empty"},
      {"\trunning\t5\n", "map.tsv:1: the stem is empty"},
      {"run\trunning\t5\nponi\tponies\t1\nrun\truns\t2\n",
       "map.tsv:3: the stem \"run\" is listed twice (first at line 1)"},
  };
  for (const Case& each : cases) {
    try {
      ReadableForms::from_text(each.text, "map.tsv");
      ADD_FAILURE() << each.text;
    } catch (const lexicon::ListError& error) {
      EXPECT_EQ(error.what(), each.message);
    }
  }
  EXPECT_THROW(ReadableForms::read_file("/nonexistent/map.tsv"), lexicon::ListError);
}

}  // namespace
}  // namespace stemkit::conflation
