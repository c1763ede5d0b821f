// What a worker makes of a chunk for --classes: nothing written, every accepted word counted.
#ifndef STEMKIT_BATCH_CHUNK_COUNTER_HPP
#define STEMKIT_BATCH_CHUNK_COUNTER_HPP

#include <cstddef>
#include <cstdint>
#include <memory>

#include "conflation/conflation_classes.hpp"
#include "distinct_counter.hpp"
#include "mode.hpp"
#include "transform.hpp"

namespace stemkit::batch {

// One per worker thread, in place of a ChunkTransformer.
class ChunkCounter {
 public:
  ChunkCounter(Mode mode, bool count_distinct);

  // Counts the words of data[0, size): each line's in --words, each word of ASCII letters in
  // --text. The bytes may be rewritten in place.
  void count(char* data, std::size_t size, ChunkPlace place);

  // The words counted since the counts were last absorbed.
  classes::WordCounter& word_counts() { return word_counts_; }

  std::uint64_t words_counted() const { return words_counted_; }
  const DistinctCounter* distinct() const { return distinct_.get(); }

  // Counts word[0, size) when the stemmer would accept it; a word of the chunk being
  // counted is folded where it lies.
  void count_word(const char* word, std::size_t size);

 private:
  Mode mode_;
  char* chunk_ = nullptr;  // the chunk being counted, which may be rewritten
  std::size_t chunk_size_ = 0;
  classes::WordCounter word_counts_;
  std::unique_ptr<DistinctCounter> distinct_;
  std::uint64_t words_counted_ = 0;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_CHUNK_COUNTER_HPP
