#include "engine/chunk_counter.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "bytes/bytes.hpp"
#include "text/tokenizer.hpp"
#include "text/unicode_letters.hpp"

namespace stemkit::batch {
namespace {

// Hands the tokenizer's words of ASCII letters to the counter and lets the rest go by.
class TextWords {
 public:
  explicit TextWords(ChunkCounter& counter) : counter_(counter) {}
  void gap(const char* /*bytes*/, std::size_t /*size*/) {}
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    if (ascii_letters_only) counter_.count_word(bytes, size);
  }

 private:
  ChunkCounter& counter_;
};

}  // namespace

ChunkCounter::ChunkCounter(Mode mode, bool count_distinct)
    : mode_(mode), distinct_(count_distinct ? std::make_unique<DistinctCounter>() : nullptr) {}

void ChunkCounter::count_word(const char* word, std::size_t size) {
  // A word longer than the stemmer takes is rejected, and rejected words are not counted.
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  // One unsigned compare: an address before the chunk wraps round to a large offset. With
  // --stats the word is counted as written too, so it is left as it was.
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(word) - reinterpret_cast<std::uintptr_t>(chunk_);
  const bool in_place = !distinct_ && offset <= chunk_size_ && size <= chunk_size_ - offset;
  if (!(in_place ? word_counts_.add_in_place(chunk_ + offset, size)
                 : word_counts_.add({word, size}))) {
    return;
  }
  ++words_counted_;
  if (distinct_) distinct_->add(word, size);
}

void ChunkCounter::count(char* data, std::size_t size, ChunkPlace place) {
  chunk_ = data;
  chunk_size_ = size;
  if (mode_ == Mode::text) {
    size = byte_rules::drop_carriage_returns(data, size);
    TextWords words(*this);
    text::Tokenizer<text::LetterOrMarkClassifier> tokenizer(text::is_letter_or_mark);
    tokenizer.feed_last(data, size, words);
    return;
  }
  // Parts of lines cut across chunks are rejected lines: not counted.
  const LineParts parts = divide_lines(data, size, place);
  std::string_view lines(data + parts.whole_begin, parts.whole_end - parts.whole_begin);
  while (!lines.empty()) {
    const std::string_view line = byte_rules::next_line(lines);
    count_word(line.data(), line.size());
  }
}

}  // namespace stemkit::batch
