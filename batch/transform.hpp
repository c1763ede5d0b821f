// What a worker makes of one chunk of input, in each mode.
#ifndef STEMKIT_BATCH_TRANSFORM_HPP
#define STEMKIT_BATCH_TRANSFORM_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "byte_buffer.hpp"
#include "conflation_classes.hpp"
#include "distinct_counter.hpp"
#include "options.hpp"
#include "stem_cache.hpp"
#include "word_lists.hpp"

namespace stemkit::batch {

// One per worker thread: its counts and the mode's transform, over a stem cache that all
// workers share.
class ChunkTransformer {
 public:
  // `lexicon` (null for none) decides a listed word's stem before the stemmer is asked; the
  // cache then remembers that stem like any other, so a hit costs no list lookup. With
  // `count_words` the transform writes nothing and counts the words instead, into word_counts().
  ChunkTransformer(Mode mode, bool count_distinct, StemCache& cache,
                   const lexicon::Lexicon* lexicon = nullptr, bool count_words = false);
  // The same with a small stem cache of its own, for a transformer used alone.
  ChunkTransformer(Mode mode, bool count_distinct);

  // Appends to `out` the output for data[0, size): whole lines in --words and --pairs, whole
  // words in --text. The bytes may be rewritten in place. `ends_file`: the chunk is the last
  // of its file, and a last line without a line feed gets one.
  void transform(char* data, std::size_t size, bool ends_file, ByteBuffer& out);

  // Works out where the cache keeps word[0, size) and prefetches it. The probe reads 16 bytes
  // from `word`: when fewer are readable before `readable_end`, it reads a copy.
  StemCache::Probe probe(const char* word, std::size_t size, const char* readable_end) {
    StemCache::Probe probe;
    if (readable_end - word >= 16) {
      probe = cache_.probe(word, size);
    } else {
      char padded[16] = {};
      std::copy(word, word + std::min<std::size_t>(size, sizeof padded), padded);
      probe = cache_.probe(padded, size);
    }
    cache_.prefetch(probe);
    return probe;
  }

  // Writes the stem of word[0, size) at `out` and returns its length, or StemCache::rejected.
  // `out` has room for growth_factor() times `size` bytes and StemCache::read_and_write_slack
  // more.
  int stem(const StemCache::Probe& probe, const char* word, std::size_t size, char* out) {
    const int stem_size = stem_uncounted(probe, word, size, out);
    if (stem_size != StemCache::rejected && size != 0) ++words_stemmed_;
    return stem_size;
  }
  // The same without counting the word into words_stemmed(), for a caller that counts a batch
  // of words at once with count_stemmed(): a count kept in a register.
  int stem_uncounted(const StemCache::Probe& probe, const char* word, std::size_t size, char* out) {
    const int stem_size = cache_.lookup(probe, out);
    return stem_size == StemCache::missing ? stem_and_remember(probe, word, size, out) : stem_size;
  }
  void count_stemmed(std::uint64_t words) { words_stemmed_ += words; }
  int stem(const char* word, std::size_t size, char* out) {
    return stem(probe(word, size, word + size), word, size, out);
  }

  // Counts word[0, size) into word_counts() (and the distinct words, with --stats).
  void count(const char* word, std::size_t size);

  // How many times longer than its word a stem may be (a listed stem may be longer).
  std::size_t growth_factor() const { return growth_factor_; }

  // The words counted since the last absorb, when counting words; else null.
  explain::WordCounter* word_counts() { return word_counts_.get(); }

  std::uint64_t words_stemmed() const { return words_stemmed_; }
  const DistinctCounter* distinct() const { return distinct_.get(); }

 private:
  void transform_lines(const char* data, std::size_t size, ByteBuffer& out);
  void count_lines(const char* data, std::size_t size);
  void transform_text(char* data, std::size_t size, bool ends_file, ByteBuffer& out);
  int stem_and_remember(const StemCache::Probe& probe, const char* word, std::size_t size,
                        char* out);

  Mode mode_;
  std::unique_ptr<StemCache> own_cache_;  // only for a transformer used alone
  StemCache& cache_;
  const lexicon::Lexicon* lexicon_;  // null when no list was given
  std::size_t growth_factor_;
  std::unique_ptr<explain::WordCounter> word_counts_;
  std::unique_ptr<DistinctCounter> distinct_;
  std::string word_;  // the word being stemmed, NUL-terminated for the stemmer
  std::uint64_t words_stemmed_ = 0;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_TRANSFORM_HPP
