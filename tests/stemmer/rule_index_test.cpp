#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stemmer/src/ending_automaton.hpp"
#include "stemmer/src/passes.hpp"
#include "stemmer/src/pipeline.hpp"
#include "stemmer/src/rule_engine.hpp"
#include "stemmer/src/short_word.hpp"

namespace stemkit::detail {
namespace {

// Everything one application did: the result, the word and cursor after it, and what the
// observer was told.
struct Outcome {
  std::int32_t result = 0;
  std::string word;
  std::int32_t cursor = 0;
  std::vector<std::string> events;

  bool operator==(const Outcome&) const = default;
  friend void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "rule " << outcome.result << ", \"" << outcome.word << "\", cursor " << outcome.cursor
         << ", events {";
    for (const std::string& event : outcome.events) *out << " [" << event << "]";
    *out << " }";
  }
};

struct Recorder {
  std::vector<std::string>& events;
  void row_refused(const SuffixRule& row, const char* stem, Refusal why) {
    events.push_back(std::to_string(row.rule_number) +
                     (why == Refusal::guard ? " guard " : " floor ") + stem);
  }
  void row_applied(const SuffixRule& row, const char* word) {
    events.push_back(std::to_string(row.rule_number) + " applied " + word);
  }
};

template <class Table>
Outcome outcome_of(const std::string& word, const Table& table) {
  Outcome outcome;
  std::string buffer = word;  // the word, then NULs
  buffer.append(8, '\0');
  std::int32_t last = static_cast<std::int32_t>(word.size()) - 1;
  Recorder recorder{outcome.events};
  outcome.result = apply_rule_table(buffer.data(), last, table, recorder);
  outcome.word = buffer.data();
  outcome.cursor = last;
  return outcome;
}

template <std::size_t number>
Outcome apply_through_index(const std::string& word) {
  return outcome_of(word, pass_index<number>);
}

template <std::size_t... number>
constexpr auto each_through_index(std::index_sequence<number...> /*passes*/) {
  return std::array{apply_through_index<number>...};
}

// apply_through_index for each pass, by its number.
constexpr auto through_index = each_through_index(std::make_index_sequence<passes.size()>{});

// Words that end in every suffix of every table, in the suffix less its first letter, and in
// neither, after stems of every measure and of the shapes the guards look at.
std::vector<std::string> words_ending_in_every_suffix() {
  const char* const stems[] = {"",     "s",     "b",       "a",    "tr",  "ab",   "oat",
                               "hop",  "fizz",  "agree",   "sky",  "yy",  "tree", "troubl",
                               "rat",  "conf",  "general", "wa",   "sen", "ceas", "controll",
                               "syzy", "orrer", "privat",  "abbb", "x"};
  std::vector<std::string> endings = {"", "e", "y", "s", "ll", "z", "q"};
  for (const RulePass& pass : passes) {
    for (const SuffixRule& row : pass.rows) {
      const std::string suffix = row.suffix;
      endings.push_back(suffix);
      if (!suffix.empty()) endings.push_back(suffix.substr(1));
      endings.push_back(suffix + "s");
    }
  }
  std::vector<std::string> words;
  for (const char* stem : stems) {
    for (const std::string& ending : endings) words.push_back(stem + ending);
  }
  return words;
}

TEST(RowIndex, GivesTheOutcomeOfTryingEveryRow) {
  const std::vector<std::string> words = words_ending_in_every_suffix();
  for (const RulePass& pass : passes) {
    for (const std::string& word : words) {
      const Outcome every_row = outcome_of(word, pass.rows.data());
      const Outcome indexed = through_index[pass.number](word);
      EXPECT_EQ(indexed, every_row) << "\"" << word << "\" through " << pass.name;
    }
  }
}

TEST(RowIndex, HandlesBytesOtherThanLowerCaseLetters) {
  // Not what the pipeline passes, but apply_rule_table accepts any bytes.
  for (const RulePass& pass : passes) {
    for (const char* word : {"CATS", "ed1", "HOPPING", "\xff", "a\x80s", "tion!"}) {
      EXPECT_EQ(through_index[pass.number](word), outcome_of(word, pass.rows.data()))
          << "\"" << word << "\" through " << pass.name;
    }
  }
}

// A pass the automaton leaves out is skipped untried: it must keep every pass with a row whose
// suffix ends the word, and its shortened walk must say what the whole walk says.
TEST(EndingAutomaton, KeepsEveryPassWithARowEndingTheWord) {
  for (const std::string& word : words_ending_in_every_suffix()) {
    const std::uint64_t ending = ending_of(word.data(), static_cast<std::int32_t>(word.size()) - 1);
    const std::uint32_t with_rows = ending_automaton.walk(ending);
    EXPECT_EQ(ending_automaton.passes_for(ending, ending_pair(ending)), with_rows) << word;
    for (const RulePass& pass : passes) {
      for (const SuffixRule& row : pass.rows) {
        const std::string_view suffix = row.suffix;
        if (!std::string_view(word).ends_with(suffix)) continue;
        EXPECT_NE(with_rows >> pass.number & 1U, 0U)
            << "\"" << word << "\" ends in row " << row.rule_number << " of " << pass.name;
      }
    }
  }
}

// A pass tries only the rows its state lists: among them must be every row whose suffix ends
// the word, in the table's order, since the first of those that passes is the one applied.
TEST(EndingAutomaton, ListsEachPassesRowsEndingTheWordInTableOrder) {
  for (const std::string& word : words_ending_in_every_suffix()) {
    const std::uint64_t ending = ending_of(word.data(), static_cast<std::int32_t>(word.size()) - 1);
    const std::uint32_t found = ending_automaton.found_for(ending, ending_pair(ending));
    for (const RulePass& pass : passes) {
      std::vector<std::int32_t> ending_the_word;
      for (const SuffixRule& row : pass.rows) {
        if (std::string_view(word).ends_with(row.suffix))
          ending_the_word.push_back(row.rule_number);
      }
      std::vector<std::int32_t> listed_ending_the_word;
      for (const std::uint8_t place : ending_automaton.candidates[found >> 16U][pass.number]) {
        if (place == no_candidate) break;
        const SuffixRule& row = pass.rows[place];
        if (std::string_view(word).ends_with(row.suffix)) {
          listed_ending_the_word.push_back(row.rule_number);
        }
      }
      EXPECT_EQ(listed_ending_the_word, ending_the_word) << "\"" << word << "\" in " << pass.name;
    }
  }
}

// Everything the nine passes did to a word in one of its two forms: the stem, and what the
// pipeline's observer was told.
struct PassesOutcome {
  std::string stem;
  std::vector<std::string> events;

  bool operator==(const PassesOutcome&) const = default;
  friend void PrintTo(const PassesOutcome& outcome, std::ostream* out) {
    *out << "\"" << outcome.stem << "\", events {";
    for (const std::string& event : outcome.events) *out << " [" << event << "]";
    *out << " }";
  }
};

struct PassRecorder {
  std::vector<std::string>& events;
  void row_refused(const RulePass& pass, const SuffixRule& row, const char* stem, Refusal why) {
    events.push_back(std::string(pass.name) + " " + std::to_string(row.rule_number) +
                     (why == Refusal::guard ? " guard " : " floor ") + stem);
  }
  void row_applied(const RulePass& pass, const SuffixRule& row, const char* word) {
    events.push_back(std::string(pass.name) + " " + std::to_string(row.rule_number) + " applied " +
                     word);
  }
};

// The passes over `word` (lower-case letters only), as a ShortWord when `short_form`, else
// where it lies.
PassesOutcome passes_over(const std::string& word, bool short_form) {
  PassesOutcome outcome;
  PassRecorder recorder{outcome.events};
  std::string buffer = word;
  ShortWordBuffer copy;
  FoldedWord folded(copy);
  const auto length = static_cast<std::int32_t>(word.size());
  for (std::int32_t i = 0; i < length && i < short_word_letters; ++i) {
    folded.take(i, static_cast<unsigned char>(word[static_cast<std::size_t>(i)]));
  }
  if (short_form) {
    ShortWord short_word(folded, length);
    run_passes(short_word, recorder);
    short_word.write_back(buffer.data(), length);
  } else {
    WordInPlace in_place(buffer.data(), length - 1, ending_of(buffer.data(), length - 1));
    run_passes(in_place, recorder);
  }
  outcome.stem = buffer.c_str();
  return outcome;
}

TEST(WordForms, AShortWordIsStemmedAsItIsWhereItLies) {
  // The stems of words_ending_in_every_suffix, and stems whose y's and vowels the measure and
  // the guards read in every arrangement, some near short_word_letters long.
  std::vector<std::string> words = words_ending_in_every_suffix();
  const char* const y_stems[] = {"y",    "yy",   "yyy",  "ayyb",   "byyb",
                                 "yayb", "sayy", "ybyb", "syzygy", "yyyyyyyyyyyyyyyyyyyyyyyyyy"};
  for (const char* stem : y_stems) {
    for (const char* ending : {"", "e", "ed", "ing", "s", "ational", "ement", "ies"}) {
      words.push_back(std::string(stem) + ending);
    }
  }
  for (std::size_t filler = 20; filler <= 30; ++filler) {
    for (const char* ending : {"ational", "s", "ement", "ate", "ing", "ll"}) {
      words.push_back(std::string(filler, 'b').replace(0, filler / 2, filler / 2, 'a') + ending);
    }
  }
  for (const std::string& word : words) {
    if (word.size() > static_cast<std::size_t>(short_word_letters)) continue;
    EXPECT_EQ(passes_over(word, true), passes_over(word, false)) << "\"" << word << "\"";
  }
}

}  // namespace
}  // namespace stemkit::detail
