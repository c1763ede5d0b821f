// stem_word and trace_word called from many threads at once give every word the result it
// gets on one thread. Run under ThreadSanitizer (make tsan), this also shows that the calls
// share no unguarded state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stemkit/inspect.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit {
namespace {

constexpr std::size_t thread_count = 12;

// Roots and endings that between them reach every table; their products, with some words in
// other cases and some holding non-letters, make a few thousand words.
std::vector<std::string> generated_words() {
  const char* const roots[] = {
      "run",     "hope",   "general",  "nation",  "relate", "condition", "connect", "happy",
      "agree",   "motor",  "sense",    "adopt",   "form",   "hop",       "fil",     "ease",
      "rate",    "cry",    "toy",      "plaster", "care",   "cheer",     "fluent",  "music",
      "elastic", "reason", "educate",  "civil",   "inform", "translate", "danger",  "nerve",
      "humid",   "debate", "tease",    "initial", "patrol", "spill",     "grass",   "digit",
      "activ",   "electr", "rational", "pony",    "feed",   "sky",       "s",       "a",
  };
  const char* const endings[] = {
      "",        "s",       "es",    "ed",      "ing",   "ly",      "ness",  "ful",    "fulness",
      "ization", "ational", "ation", "ator",    "ive",   "iveness", "ity",   "ities",  "al",
      "ally",    "ance",    "ence",  "ement",   "ment",  "ent",     "ism",   "able",   "ible",
      "ably",    "ous",     "ously", "ousness", "ize",   "izer",    "izing", "tional", "er",
      "ers",     "icate",   "ical",  "alize",   "iciti", "biliti",  "eed",   "ll",     "y",
  };
  std::vector<std::string> words;
  std::size_t n = 0;
  for (const char* root : roots) {
    for (const char* ending : endings) {
      std::string word = std::string(root) + (n % 13 == 0 ? "7" : "") + ending;
      if (n % 5 == 0)
        std::transform(word.begin(), word.end(), word.begin(),
                       [](char c) { return static_cast<char>(c - 'a' + 'A'); });
      if (n % 11 == 0) word += "'s";
      words.push_back(word);
      ++n;
    }
    words.push_back(std::string(250, root[0]) + "ations");
  }
  return words;
}

struct Outcome {
  std::int32_t returned;
  std::string buffer;
  bool operator==(const Outcome&) const = default;
};

Outcome stem_outcome(const std::string& word) {
  std::string buffer = word;
  const std::int32_t returned = stem_word(buffer.data());
  buffer.resize(std::strlen(buffer.c_str()));  // the stem ends at the first NUL
  return {returned, buffer};
}

// Runs `check_word(word index)` for every word in its own shuffled order on each of
// thread_count threads, all released at once, and returns every thread's failure messages.
template <class CheckWord>
std::vector<std::string> run_on_threads(std::size_t word_count, int rounds, CheckWord check_word) {
  std::vector<std::vector<std::string>> failures(thread_count);
  std::latch start(static_cast<std::ptrdiff_t>(thread_count));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::size_t> order(word_count);
      for (std::size_t i = 0; i < word_count; ++i) order[i] = i;
      std::mt19937 shuffler(static_cast<std::mt19937::result_type>(t + 1));
      start.arrive_and_wait();
      for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const std::size_t i : order) {
          std::string failure = check_word(i);
          if (!failure.empty() && failures[t].size() < 5) {
            failures[t].push_back("thread " + std::to_string(t) + ": " + failure);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> all;
  for (const auto& some : failures) all.insert(all.end(), some.begin(), some.end());
  return all;
}

class ManyThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& word : words_) alone_.push_back(stem_outcome(word));
  }

  const std::vector<std::string> words_ = generated_words();
  std::vector<Outcome> alone_;  // each word's outcome on this thread, before any other starts
};

TEST_F(ManyThreads, StemWordGivesEachWordItsSingleThreadedStem) {
  const auto failures = run_on_threads(words_.size(), 20, [&](std::size_t i) -> std::string {
    const Outcome outcome = stem_outcome(words_[i]);
    if (outcome == alone_[i]) return {};
    return "stem_word(\"" + words_[i] + "\") gave " + std::to_string(outcome.returned) + " \"" +
           outcome.buffer + "\", alone " + std::to_string(alone_[i].returned) + " \"" +
           alone_[i].buffer + "\"";
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// trace_word's first call builds the tables rule_tables() returns; here that happens on many
// threads at once.
TEST_F(ManyThreads, TraceWordAgreesWithStemWord) {
  const auto failures = run_on_threads(words_.size(), 2, [&](std::size_t i) -> std::string {
    const inspect::Trace trace = inspect::trace_word(words_[i]);
    const Outcome outcome{trace.accepted ? 1 : 0, trace.accepted ? trace.stem : alone_[i].buffer};
    if (outcome == alone_[i] && trace.word == words_[i]) return {};
    return "trace_word(\"" + words_[i] + "\") gave " + std::to_string(outcome.returned) + " \"" +
           trace.stem + "\", stem_word alone " + std::to_string(alone_[i].returned) + " \"" +
           alone_[i].buffer + "\"";
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace stemkit
