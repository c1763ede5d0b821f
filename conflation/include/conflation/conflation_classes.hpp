// Conflation classes: the words of a corpus grouped by the stem they share, with counts.
#ifndef STEMKIT_BATCH_CONFLATION_CLASSES_HPP
#define STEMKIT_BATCH_CONFLATION_CLASSES_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexicon/word_lists.hpp"

namespace stemkit::classes {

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

// Keeps copies of words in large blocks, so that a word stays where it is however many are
// added after it.
class WordArena {
 public:
  WordArena() = default;
  WordArena(WordArena&& other) noexcept { *this = std::move(other); }
  WordArena& operator=(WordArena&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    cursor_ = std::exchange(other.cursor_, nullptr);
    left_ = std::exchange(other.left_, 0);
    bytes_ = std::exchange(other.bytes_, 0);
    other.blocks_.clear();
    return *this;
  }
  WordArena(const WordArena&) = delete;
  WordArena& operator=(const WordArena&) = delete;
  ~WordArena() = default;

  // A copy of `word` that lives until clear() or the arena's end.
  const char* keep(std::string_view word);
  void clear() noexcept;
  // The bytes of the words kept.
  [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }

 private:
  static constexpr std::size_t block_bytes = std::size_t{64} << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t bytes_ = 0;
};

// Counts words folded to lower case. Memory grows with the number of distinct words only:
// each is kept once, in an arena, and found through an open-addressing table of 32-byte slots.
// One counter belongs to one thread; counters filled by several threads are merged.
class WordCounter {
 public:
  // Counts `word`; returns false and counts nothing for an empty word or one holding a byte
  // that is not an ASCII letter (the latter are tallied as rejected).
  bool add(std::string_view word, std::uint64_t times = 1);
  // The same for a word that may be folded where it lies, which spares a copy of it.
  bool add_in_place(char* word, std::size_t size, std::uint64_t times = 1);

  // Adds every count of `other` to this counter.
  void merge(const WordCounter& other);

  // Adds every count of `other` to this counter and empties `other`. The words of the larger
  // of the two stay where they are, so that a long word is not copied again.
  void absorb(WordCounter& other);

  [[nodiscard]] std::size_t distinct_words() const noexcept { return used_; }
  [[nodiscard]] std::uint64_t rejected_words() const noexcept { return rejected_; }

  // Stems each distinct word once, a protect or override entry of `lexicon` (may be null)
  // deciding first, and groups the words by stem: the largest total first, ties by stem
  // bytes, so equal counts always give the same order. The members point into this
  // counter, which must outlive the classes and not change meanwhile.
  [[nodiscard]] std::vector<ConflationClass> classes(const lexicon::Lexicon* lexicon) const;

 private:
  struct Slot {
    std::uint64_t hash;
    const char* word;  // null for a free slot (no counted word is empty)
    std::size_t size;
    std::uint64_t count;
  };

  // The slot of folded `word` whose hash is `hash`, made with count 0 when it is new.
  Slot& slot_for(std::string_view word, std::uint64_t hash);
  void grow();
  void clear() noexcept;

  std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
  std::size_t used_ = 0;
  WordArena arena_;
  std::string folded_;  // reused for every word, so that a word seen before costs no allocation
  std::uint64_t rejected_ = 0;
};

// "stem<TAB>total<TAB>word:count,word:count,...", then a line feed.
void append_class_tsv(std::string& out, const ConflationClass& group);

// {"stem": ..., "total": ..., "words": [{"word": ..., "count": ...}, ...]}, then a line feed.
void append_class_json(std::string& out, const ConflationClass& group);

}  // namespace stemkit::classes

#endif  // STEMKIT_BATCH_CONFLATION_CLASSES_HPP
