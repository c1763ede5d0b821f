/*
 * Checks how WordCounter counts words and groups them into classes by stem. Most tests take the
 * same path: count_words fills counters from one fixed text, as_tsv writes the classes out, and
 * the text is compared, so that order, totals and word counts are checked together. Splitting the
 * words over merged counters or over threads must give the same classes as one counter.
 */
#include "conflation/conflation_classes.hpp"
#include "conflation/shared_word_counter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace stemkit::classes {
namespace {

constexpr std::string_view fixture =
    "Running run runs RUNNING running ran cats cat Cat don't happy happiness Happy dogs "
    "caf\xc3\xa9";

// Counts the blank-separated words of `text`, every `stride`-th word into one of `stride`
// counters merged at the end, as threads would.
WordCounter count_words(std::string_view text, std::size_t stride = 1) {
  // stride must be at least 1: with zero there would be no counters[0] and a remainder by zero.
  std::vector<WordCounter> counters(stride);
  std::istringstream words{std::string(text)};
  std::size_t index = 0;
  // With stride 3, words 0 and 3 (Running, RUNNING) go to counter 0 and word 4 (running) to
  // counter 1, so merge has to add up the counts of one word.
  for (std::string word; words >> word; ++index) counters[index % stride].add(word);
  for (std::size_t i = 1; i < stride; ++i) counters[0].merge(counters[i]);
  // A plain return would copy an element of a vector, so the move is spelled out.
  return std::move(counters[0]);
}

std::string as_tsv(const WordCounter& counter, const lexicon::Lexicon* lexicon = nullptr) {
  std::string out;
  for (const ConflationClass& group : counter.classes(lexicon)) append_class_tsv(out, group);
  return out;
}

TEST(ConflationClasses, GroupFoldedWordsByStemLargestFirst) {
  const WordCounter counter = count_words(fixture);
  // Of the 15 words, don't and the one with bytes outside ASCII are rejected; the other 13 fold to
  // 9 distinct ones.
  EXPECT_EQ(counter.distinct_words(), 9u);
  EXPECT_EQ(counter.rejected_words(), 2u);
  // Ties: "dog" and "ran" both total 1, ordered by stem; "cat" before "cats" by count.
  EXPECT_EQ(as_tsv(counter),
            "run\t5\trunning:3,run:1,runs:1\n"
            "cat\t3\tcat:2,cats:1\n"
            "happi\t3\thappy:2,happiness:1\n"
            "dog\t1\tdogs:1\n"
            "ran\t1\tran:1\n");
}

TEST(ConflationClasses, MergedCountersGiveTheSameClasses) {
  const std::string single = as_tsv(count_words(fixture));
  for (std::size_t stride = 2; stride <= 5; ++stride) {
    EXPECT_EQ(as_tsv(count_words(fixture, stride)), single) << stride << " counters";
  }
}

TEST(ConflationClasses, ThreadsAbsorbingIntoASharedCounterGiveTheSameClasses) {
  SharedWordCounter shared;
  {
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&shared] {
        for (int chunk = 0; chunk < 25; ++chunk) {
          WordCounter local = count_words(fixture);
          shared.absorb(local);
          EXPECT_EQ(local.distinct_words(), 0u);
        }
      });
    }
    // Joined before shared is read below; destroying a thread that is still joinable would end the
    // program.
    for (std::thread& thread : threads) thread.join();
  }
  // 4 threads with 25 chunks each count the text 100 times, hence 200 rejections and 300 of
  // running.
  WordCounter expected;
  const WordCounter once = count_words(fixture);
  for (int i = 0; i < 100; ++i) expected.merge(once);
  EXPECT_EQ(as_tsv(shared.counts()), as_tsv(expected));
  EXPECT_EQ(shared.counts().rejected_words(), 200u);
  EXPECT_EQ(as_tsv(shared.counts()).substr(0, 23), "run\t500\trunning:300,run");
}

TEST(ConflationClasses, ListEntriesDecideBeforeTheStemmer) {
  lexicon::Lexicon lexicon;
  lexicon.add_override_list("ran => run\n", "o");
  // Protected words are their own stems, so cats leaves cat and happiness leaves happi, while the
  // override brings ran to run: 5 + 1 = 6.
  lexicon.add_protect_list("cats\nhappiness\n", "p");
  EXPECT_EQ(as_tsv(count_words(fixture), &lexicon),
            "run\t6\trunning:3,ran:1,run:1,runs:1\n"
            "cat\t2\tcat:2\n"
            "happi\t2\thappy:2\n"
            "cats\t1\tcats:1\n"
            "dog\t1\tdogs:1\n"
            "happiness\t1\thappiness:1\n");
}

TEST(ConflationClasses, EmptyWordsAreNeitherCountedNorRejected) {
  WordCounter counter;
  EXPECT_FALSE(counter.add(""));
  EXPECT_TRUE(counter.add("Cats", 4));
  EXPECT_EQ(counter.rejected_words(), 0u);
  EXPECT_EQ(as_tsv(counter), "cat\t4\tcats:4\n");
}

TEST(ConflationClasses, JsonHoldsTheSameClasses) {
  const WordCounter counter = count_words(fixture);
  std::string out;
  for (const ConflationClass& group : counter.classes(nullptr)) append_class_json(out, group);
  std::istringstream lines(out);
  std::string first;
  std::getline(lines, first);
  // Compared as parsed values, so that spacing and the order of keys do not matter.
  EXPECT_EQ(nlohmann::json::parse(first), nlohmann::json::parse(R"({"stem": "run", "total": 5,
      "words": [{"word": "running", "count": 3}, {"word": "run", "count": 1},
                {"word": "runs", "count": 1}]})"));
  // Starts at 1 because the first line was read above.
  std::size_t objects = 1;
  for (std::string line; std::getline(lines, line); ++objects) {
    EXPECT_TRUE(nlohmann::json::parse(line).is_object()) << line;
  }
  EXPECT_EQ(objects, 5u);
}

}  // namespace
}  // namespace stemkit::classes
