// Conflation classes: the words of a corpus grouped by the stem they share, with counts.
#ifndef STEMKIT_EXPLAIN_CONFLATION_CLASSES_HPP
#define STEMKIT_EXPLAIN_CONFLATION_CLASSES_HPP

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "word_lists.hpp"

namespace stemkit::explain {

// One distinct word of a class and how often it was seen.
struct ClassMember {
  std::string_view word;  // folded; points into the WordCounter
  std::uint64_t count;
};

// All the words that share one stem.
struct ConflationClass {
  std::string stem;
  std::uint64_t total = 0;           // the members' counts added up
  std::vector<ClassMember> members;  // most frequent first, ties by word bytes
};

// Counts words folded to lower case. Memory grows with the number of distinct words only.
// One counter belongs to one thread; counters filled by several threads are merged.
class WordCounter {
 public:
  // Counts `word`; returns false and counts nothing for an empty word or one holding a byte
  // that is not an ASCII letter (the latter are tallied as rejected).
  bool add(std::string_view word, std::uint64_t times = 1);

  // Adds every count of `other` to this counter.
  void merge(const WordCounter& other);

  // Adds every count of `other` to this counter and empties `other`.
  void absorb(WordCounter& other);

  [[nodiscard]] std::size_t distinct_words() const noexcept { return counts_.size(); }
  [[nodiscard]] std::uint64_t rejected_words() const noexcept { return rejected_; }

  // Stems each distinct word once, a protect or override entry of `lexicon` (may be null)
  // deciding first, and groups the words by stem: the largest total first, ties by stem
  // bytes, so equal counts always give the same order. The members point into this
  // counter, which must outlive the classes and not change meanwhile.
  [[nodiscard]] std::vector<ConflationClass> classes(const lexicon::Lexicon* lexicon) const;

 private:
  std::unordered_map<std::string, std::uint64_t> counts_;
  std::string folded_;  // reused for every word, so that a word seen before costs no allocation
  std::uint64_t rejected_ = 0;
};

// A WordCounter that many threads fill at once. Each thread counts a chunk of input into a
// WordCounter of its own and then absorbs it here, so that a frequent word takes the lock
// once a chunk rather than once a use, and memory stays one entry per distinct word (plus
// one chunk's worth per thread).
class SharedWordCounter {
 public:
  void absorb(WordCounter& local) {
    const std::lock_guard lock(mutex_);
    counts_.absorb(local);
  }

  // The counts, once no thread adds any more.
  [[nodiscard]] const WordCounter& counts() const noexcept { return counts_; }

 private:
  std::mutex mutex_;
  WordCounter counts_;
};

// "stem<TAB>total<TAB>word:count,word:count,...", then a line feed.
void append_class_tsv(std::string& out, const ConflationClass& group);

// {"stem": ..., "total": ..., "words": [{"word": ..., "count": ...}, ...]}, then a line feed.
void append_class_json(std::string& out, const ConflationClass& group);

}  // namespace stemkit::explain

#endif  // STEMKIT_EXPLAIN_CONFLATION_CLASSES_HPP
