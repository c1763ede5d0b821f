// What a worker makes of one chunk of input, in each mode.
#ifndef STEMKIT_BATCH_TRANSFORM_HPP
#define STEMKIT_BATCH_TRANSFORM_HPP

#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_buffer.hpp"
#include "conflation_classes.hpp"
#include "distinct_counter.hpp"
#include "options.hpp"
#include "stem_cache.hpp"
#include "word_lists.hpp"

namespace stemkit::batch {

// One per worker thread: its stem cache, its counts, and the mode's transform.
class ChunkTransformer {
 public:
  // `lexicon` (null for none) decides a listed word's stem before the cache and the stemmer
  // are asked. With `count_words` the transform writes nothing and counts the words instead,
  // into word_counts().
  ChunkTransformer(Mode mode, bool count_distinct, const lexicon::Lexicon* lexicon = nullptr,
                   bool count_words = false);

  // Appends to `out` the output for data[0, size): whole lines in --words and --pairs, whole
  // words in --text. The bytes may be rewritten in place. `ends_file`: the chunk is the last
  // of its file, and a last line without a line feed gets one.
  void transform(char* data, std::size_t size, bool ends_file, ByteBuffer& out);

  // Writes the stem of word[0, size) at `out` and returns its length, or StemCache::rejected.
  // `out` has room for growth_factor() times `size` bytes.
  int stem(const char* word, std::size_t size, char* out);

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

  Mode mode_;
  const lexicon::Lexicon* lexicon_;  // null when no list was given
  std::size_t growth_factor_;
  std::unique_ptr<explain::WordCounter> word_counts_;
  StemCache cache_;
  std::unique_ptr<DistinctCounter> distinct_;
  std::uint64_t words_stemmed_ = 0;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_TRANSFORM_HPP
