// The word counter of conflation_classes.hpp for many threads at once; apart from it, so that
// builds without threads (the WebAssembly module) can count words too.
#ifndef STEMKIT_EXPLAIN_SHARED_WORD_COUNTER_HPP
#define STEMKIT_EXPLAIN_SHARED_WORD_COUNTER_HPP

#include <mutex>

#include "conflation_classes.hpp"

namespace stemkit::classes {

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

}  // namespace stemkit::classes

#endif  // STEMKIT_EXPLAIN_SHARED_WORD_COUNTER_HPP
