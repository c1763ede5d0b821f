// The stem cache that stemkit's workers share, seen through one run of the program: words
// that the cache keeps in the same line must never be taken for one another.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/stem_cache.hpp"
#include "filter/run.hpp"
#include "stemkit/stemmer.hpp"
#include "tests/support/run_program.hpp"

namespace stemkit::batch {
namespace {

std::string stem_of(std::string word) {
  if (stemkit::stem_word(word.data()) != 1) return word;
  return word.c_str();
}

// The letters of `number` written in base 26, `length` of them.
std::string letters_of(std::size_t number, std::size_t length) {
  std::string letters(length, 'a');
  for (char& letter : letters) {
    letter = static_cast<char>('a' + number % 26);
    number /= 26;
  }
  return letters;
}

// Pairs of words of `size` letters that share their first eight, fall on the same line of
// a cache the size of stemkit's and have different stems.
std::vector<std::pair<std::string, std::string>> same_line_pairs(std::size_t size) {
  const StemCache cache(shared_stem_cache_bytes);
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t tails = 1;
  for (std::size_t k = 8; k < size && tails < 3000; ++k) tails *= 26;
  for (std::size_t prefix = 0; pairs.size() < 2 && prefix < 100000; ++prefix) {
    const std::string start = "re" + letters_of(prefix, 6);
    std::map<const void*, std::string> first_on_line;
    for (std::size_t tail = 0; tail < tails; ++tail) {
      std::string word = start + letters_of(tail, size - 8);
      word.resize(size + 16, '\0');  // the probe reads 16 bytes
      const StemCache::Probe probe = cache.probe(word.data(), size);
      word.resize(size);
      const auto [found, added] = first_on_line.try_emplace(probe.line, word);
      if (!added && stem_of(found->second) != stem_of(word)) {
        pairs.emplace_back(found->second, word);
        break;
      }
    }
  }
  return pairs;
}

TEST(StemCacheInARun, TellsApartWordsOnOneLineThatShareTheirFirstEightLetters) {
  for (std::size_t size = 9; size <= StemCache::longest_cached_word; ++size) {
    const auto pairs = same_line_pairs(size);
    ASSERT_FALSE(pairs.empty()) << "no two words of " << size << " letters share a line";
    std::string input;
    std::string expected;
    // Each word twice, so that the second of each pair meets the first in the cache.
    for (int round = 0; round < 2; ++round) {
      for (const auto& [first, second] : pairs) {
        input += first + '\n' + second + '\n';
        expected += stem_of(first) + '\n' + stem_of(second) + '\n';
      }
    }
    const testing::ProgramResult result = testing::run_program({STEMKIT_PATH, "-j", "1"}, input);
    EXPECT_EQ(result.out, expected) << size << " letters, input:\n" << input;
    EXPECT_EQ(result.exit_status, 0);
  }
}

}  // namespace
}  // namespace stemkit::batch
