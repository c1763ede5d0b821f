/*
 * Turns one chunk of input at a time into either output bytes or word counts. Lines and running
 * text take separate paths, but both send their words through stem(), where the lexicon is asked
 * before the cache and stemmer, or through count() when word_counts_ is set, and then `out` is
 * left untouched. Output is written through raw pointers with no check for room, so each path
 * first reserves its worst case and sets the buffer's size at the end.
 */
#include "transform.hpp"

#include <algorithm>
#include <cstring>

#include "tokenizer.hpp"
#include "unicode_letters.hpp"

namespace stemkit::batch {
namespace {

// Drops each carriage return that stands right before a line feed; returns the new size.
std::size_t drop_carriage_returns(char* data, std::size_t size) {
  if (size == 0) return 0;  // data may then be null, which memchr must never see
  char* found = static_cast<char*>(std::memchr(data, '\r', size));
  if (found == nullptr) return size;
  char* to = found;
  for (const char* from = found; from < data + size; ++from) {
    // The bound check comes before from[1], so a carriage return that ends the chunk is kept. Only
    // the one touching the line feed goes: "a\r\r\n" becomes "a\r\n". `to` never passes `from`, so
    // the bytes looked at here are still the original ones.
    if (*from == '\r' && from + 1 < data + size && from[1] == '\n') continue;
    *to++ = *from;
  }
  return static_cast<std::size_t>(to - data);
}

}  // namespace

// An empty lexicon is stored as null, so one pointer test in stem() covers both cases.
// growth_factor_ reads lexicon_ and so must stay declared after it. The lexicon is not owned and
// must outlive the transformer.
ChunkTransformer::ChunkTransformer(Mode mode, bool count_distinct, const lexicon::Lexicon* lexicon,
                                   bool count_words)
    : mode_(mode),
      lexicon_(lexicon != nullptr && !lexicon->empty() ? lexicon : nullptr),
      growth_factor_(lexicon_ != nullptr ? lexicon_->growth_factor() : 1),
      word_counts_(count_words ? std::make_unique<explain::WordCounter>() : nullptr),
      distinct_(count_distinct ? std::make_unique<DistinctCounter>() : nullptr) {}

int ChunkTransformer::stem(const char* word, std::size_t size, char* out) {
  // Listed words are decided here, before the cache, so that the cache only ever holds what
  // the stemmer said.
  if (lexicon_ != nullptr) {
    if (const lexicon::Entry* entry = lexicon_->find({word, size})) {
      std::copy(entry->stem.begin(), entry->stem.end(), out);
      if (distinct_) distinct_->add(word, size);
      ++words_stemmed_;
      return static_cast<int>(entry->stem.size());
    }
  }
  // The callback runs only on a cache miss, so a repeated word usually skips distinct_; one that
  // was evicted, or is too long to cache, is added again.
  const int stem_size = cache_.stem(word, size, out, [this](const char* bytes, std::size_t n) {
    if (distinct_) distinct_->add(bytes, n);
  });
  // Blank lines reach here with size 0 and are not counted as words.
  if (stem_size != StemCache::rejected && size != 0) ++words_stemmed_;
  return stem_size;
}

// Only text needs `ends_file`: the line modes end every line they write with a line feed, even an
// unterminated last one.
void ChunkTransformer::transform(char* data, std::size_t size, bool ends_file, ByteBuffer& out) {
  switch (mode_) {
    case Mode::words:
    case Mode::pairs:
      transform_lines(data, size, out);
      return;
    case Mode::text:
      transform_text(data, size, ends_file, out);
      return;
  }
}

void ChunkTransformer::transform_lines(const char* data, std::size_t size, ByteBuffer& out) {
  if (word_counts_) {
    count_lines(data, size);
    return;
  }
  // A line becomes at most its bytes, its stem and two more ("word<TAB>stem<LF>").
  out.reserve_more((1 + growth_factor_) * size + 2);
  char* to = out.end();
  const char* line = data;
  const char* const end = data + size;
  while (line < end) {
    const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
    const char* line_end = newline != nullptr ? newline : end;
    std::size_t length = static_cast<std::size_t>(line_end - line);
    // "cats\r\n" has length 5 here and becomes 4. Without a line feed, a final carriage return
    // stays part of the word.
    if (newline != nullptr && length != 0 && line[length - 1] == '\r') --length;
    if (mode_ == Mode::words) {
      // The stem goes straight to its place in the output; a rejected word has written nothing
      // there, so the line is copied instead.
      const int stem_size = stem(line, length, to);
      if (stem_size == StemCache::rejected) {
        std::memcpy(to, line, length);
        to += length;
      } else {
        to += stem_size;
      }
    } else {
      std::memcpy(to, line, length);
      to += length;
      *to++ = '\t';
      const int stem_size = stem(line, length, to);
      // A rejected word leaves the second column empty: "word<TAB><LF>".
      if (stem_size != StemCache::rejected) to += stem_size;
    }
    *to++ = '\n';
    line = line_end + 1;
  }
  // Measured from data(), not from where this chunk began, so what `out` already held is kept.
  out.set_size(static_cast<std::size_t>(to - out.data()));
}

void ChunkTransformer::count(const char* word, std::size_t size) {
  // A word for which add() returns false enters neither tally.
  if (!word_counts_->add({word, size})) return;
  ++words_stemmed_;
  if (distinct_) distinct_->add(word, size);
}

void ChunkTransformer::count_lines(const char* data, std::size_t size) {
  const char* line = data;
  const char* const end = data + size;
  while (line < end) {
    const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
    const char* line_end = newline != nullptr ? newline : end;
    std::size_t length = static_cast<std::size_t>(line_end - line);
    if (newline != nullptr && length != 0 && line[length - 1] == '\r') --length;
    count(line, length);
    line = line_end + 1;
  }
}

namespace {

// Counts the words of running text and writes nothing.
class TextCounter {
 public:
  explicit TextCounter(ChunkTransformer& transformer) : transformer_(transformer) {}
  void gap(const char* /*bytes*/, std::size_t /*size*/) {}
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    if (ascii_letters_only) transformer_.count(bytes, size);
  }

 private:
  ChunkTransformer& transformer_;
};

class TextSink {
 public:
  TextSink(char* out, ChunkTransformer& transformer) : out_(out), transformer_(transformer) {}

  void gap(const char* bytes, std::size_t size) {
    std::memcpy(out_, bytes, size);
    out_ += size;
  }
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    if (ascii_letters_only) {
      const int stem_size = transformer_.stem(bytes, size, out_);
      if (stem_size != StemCache::rejected) {
        out_ += stem_size;
        return;
      }
    }
    // Reached by words that are not all ASCII letters and by those the stemmer rejects; both pass
    // through unchanged.
    gap(bytes, size);
  }
  char* end() const { return out_; }

 private:
  char* out_;
  ChunkTransformer& transformer_;
};

}  // namespace

void ChunkTransformer::transform_text(char* data, std::size_t size, bool ends_file,
                                      ByteBuffer& out) {
  size = drop_carriage_returns(data, size);
  if (word_counts_) {
    TextCounter counter(*this);
    text::Tokenizer<text::LetterOrMarkClassifier> tokenizer(text::is_letter_or_mark);
    tokenizer.feed(data, size, counter);
    tokenizer.finish(counter);
    return;
  }
  // Stems are never longer than their words unless listed; one more byte for a final line
  // feed.
  out.reserve_more(growth_factor_ * size + 1);
  TextSink sink(out.end(), *this);
  // A new tokenizer for each call carries nothing over, so a word split between two chunks would
  // be treated as two words.
  text::Tokenizer<text::LetterOrMarkClassifier> tokenizer(text::is_letter_or_mark);
  tokenizer.feed(data, size, sink);
  tokenizer.finish(sink);
  // Read only after finish(), which is also given the sink and may move its end.
  char* to = sink.end();
  // `size` is the count after carriage returns were dropped; testing it for zero keeps data[size -
  // 1] in range, and an empty chunk gains no line feed.
  if (ends_file && size != 0 && data[size - 1] != '\n') *to++ = '\n';
  out.set_size(static_cast<std::size_t>(to - out.data()));
}

}  // namespace stemkit::batch
