#include "engine/transform.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "bytes/bytes.hpp"
#include "stemkit/stemmer.hpp"
#include "text/tokenizer.hpp"
#include "text/unicode_letters.hpp"

namespace stemkit::engine {

bool chunk_may_end_after(Mode mode, char byte) {
  if (byte == '\n') return true;
  const auto value = static_cast<unsigned char>(byte);
  if (mode == Mode::text && value >= 0x80) return false;
  return byte != '\r' && !byte_rules::is_ascii_letter(byte);
}

bool text_chunk_may_end_between(char before, char after) {
  return static_cast<unsigned char>(before) >= 0x80 && static_cast<unsigned char>(after) >= 0xC0;
}

LineParts divide_lines(const char* data, std::size_t size, ChunkPlace place) {
  LineParts parts;
  if (place.continues_line) {
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
    parts.head_ends_line = newline != nullptr || place.ends_file;
    parts.head = newline != nullptr ? static_cast<std::size_t>(newline - data) : size;
    parts.whole_begin = newline != nullptr ? parts.head + 1 : size;
    // A carriage return before the line feed is dropped.
    if (newline != nullptr) {
      parts.head = byte_rules::without_carriage_return({data, parts.head}).size();
    }
  }
  parts.whole_end = size;
  if (!place.ends_file && size > parts.whole_begin && data[size - 1] != '\n') {
    const char* last_newline =
        static_cast<const char*>(memrchr(data + parts.whole_begin, '\n', size - parts.whole_begin));
    parts.whole_end = last_newline != nullptr ? static_cast<std::size_t>(last_newline - data) + 1
                                              : parts.whole_begin;
  }
  return parts;
}

static_assert(ByteBuffer::slack >= StemCache::read_and_write_slack);

// Enough for the few thousand words of a test or a fuzzer's input.
constexpr std::size_t own_cache_bytes = std::size_t{1} << 16;

ChunkTransformer::ChunkTransformer(Mode mode, bool count_distinct, StemCache& cache,
                                   const lexicon::Lexicon* lexicon)
    : mode_(mode),
      cache_(cache),
      lexicon_(lexicon != nullptr && !lexicon->empty() ? lexicon : nullptr),
      growth_factor_(lexicon_ != nullptr ? lexicon_->growth_factor() : 1),
      distinct_(count_distinct ? std::make_unique<DistinctCounter>() : nullptr),
      lexicon_growth_(growth_factor_) {}

ChunkTransformer::ChunkTransformer(Mode mode, bool count_distinct)
    : mode_(mode),
      own_cache_(std::make_unique<StemCache>(own_cache_bytes)),
      cache_(*own_cache_),
      lexicon_(nullptr),
      growth_factor_(1),
      distinct_(count_distinct ? std::make_unique<DistinctCounter>() : nullptr),
      lexicon_growth_(1) {}

namespace {

// The index of the first zero byte of the 16 bytes held in `low` then `high`, or 16. A false
// zero from the subtraction only ever sits above a true one, so the first found is true.
std::size_t first_zero_byte(std::uint64_t low, std::uint64_t high) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const auto zeros = [](std::uint64_t bytes) { return (bytes - ones) & ~bytes & (ones * 0x80); };
  const std::uint64_t in_low = zeros(low);
  if (in_low != 0) return static_cast<std::size_t>(std::countr_zero(in_low)) / 8;
  const std::uint64_t in_high = zeros(high);
  return in_high != 0 ? 8 + static_cast<std::size_t>(std::countr_zero(in_high)) / 8 : 16;
}

}  // namespace

// A word short enough for the cache is stemmed in the probe's zero-padded copy of it, which
// holds a NUL after the word wherever it ends: no copy to make, and the stem's size is found
// eight bytes at a time.
int stem_short_and_remember(StemCache& cache, const StemCache::Probe& probe, std::size_t size,
                            char* out) {
  static_assert(StemCache::longest_cached_word <= 14, "the word and a NUL fit in 15 bytes");
  constexpr std::uint64_t size_byte = std::uint64_t{0xFF} << 56;
  char padded[2 * sizeof(std::uint64_t)];
  byte_rules::store_u64(padded, probe.low);
  byte_rules::store_u64(padded + 8, probe.high & ~size_byte);
  // A NUL inside the word is a byte that is not a letter: the word is rejected.
  if (first_zero_byte(probe.low, probe.high & ~size_byte) != size || stem_word(padded) != 1) {
    cache.remember(probe, size, nullptr, 0);
    return StemCache::rejected;
  }
  const std::uint64_t low = byte_rules::load_u64(padded);
  const std::uint64_t high = byte_rules::load_u64(padded + 8);
  const std::size_t stem_size = first_zero_byte(low, high);  // never longer than the word
  byte_rules::store_u64(out, low);
  byte_rules::store_u64(out + 8, high);
  cache.remember(probe, size, out, stem_size);
  return static_cast<int>(stem_size);
}

int ChunkTransformer::stem_and_remember(const StemCache::Probe& probe, const char* word,
                                        std::size_t size, char* out) {
  if (lexicon_ != nullptr) {
    if (const lexicon::Entry* entry = lexicon_->find({word, size})) {
      std::copy(entry->stem.begin(), entry->stem.end(), out);
      cache_.remember(probe, size, out, entry->stem.size());  // `out` has slack to read
      if (distinct_) distinct_->add(word, size);
      return static_cast<int>(entry->stem.size());
    }
  }
  if (probe.line != nullptr) {
    const int stem_size = stem_short_and_remember(cache_, probe, size, out);
    if (stem_size != StemCache::rejected && distinct_ && size != 0) distinct_->add(word, size);
    return stem_size;
  }
  word_.assign(word, size);
  if (word_.find('\0') != std::string::npos || stem_word(word_.data()) != 1) {
    cache_.remember(probe, size, nullptr, 0);
    return StemCache::rejected;
  }
  const std::size_t stem_size = std::strlen(word_.c_str());
  std::memcpy(out, word_.data(), stem_size);
  cache_.remember(probe, size, out, stem_size);
  if (distinct_ && size != 0) distinct_->add(word, size);  // an empty line is no word
  return static_cast<int>(stem_size);
}

void ChunkTransformer::transform(char* data, std::size_t size, ChunkPlace place, ByteBuffer& out,
                                 EarlyOutput* early) {
  early_ = early;
  if (mode_ == Mode::text) {
    transform_text(data, size, out);
    early_ = nullptr;
    return;
  }
  // The first bytes may end a line begun in the chunk before, and the last bytes may begin
  // one that ends in the next: both rejected, so copied as they are.
  const LineParts parts = divide_lines(data, size, place);
  if (place.continues_line) copy_rejected_line_part(data, parts.head, parts.head_ends_line, out);
  transform_lines(data + parts.whole_begin, parts.whole_end - parts.whole_begin, out);
  copy_rejected_line_part(data + parts.whole_end, size - parts.whole_end, false, out);
  early_ = nullptr;
}

void ChunkTransformer::copy_rejected_line_part(const char* data, std::size_t size, bool ends_line,
                                               ByteBuffer& out) const {
  out.append(data, size);
  if (!ends_line) return;
  if (mode_ == Mode::pairs) out.append("\t", 1);
  out.append("\n", 1);
}

int ChunkTransformer::stem_in_place(char* word, std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return StemCache::rejected;
  }
  for (std::size_t k = 0; k < size; ++k) {
    if (!byte_rules::is_ascii_letter(word[k])) return StemCache::rejected;
  }
  if (distinct_) distinct_->add(word, size);
  ++words_stemmed_;
  const char after = word[size];  // the byte after the word is the chunk's, or slack
  word[size] = '\0';
  stem_word(word);
  word[size] = after;
  return static_cast<int>(strnlen(word, size));
}

char* ChunkTransformer::write_long_word(char* word, std::size_t size, bool ascii_letters_only,
                                        ByteBuffer& out, char* to, bool rejected_copied) {
  out.set_size(static_cast<std::size_t>(to - out.data()));
  early_->write(out.data(), out.size());
  out.clear();
  // A word longer than the stemmer takes is rejected, whatever lists there are.
  const bool too_long = size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  int stem_size = StemCache::rejected;
  if (ascii_letters_only && !too_long) {
    if (const lexicon::Entry* entry =
            lexicon_ != nullptr ? lexicon_->find({word, size}) : nullptr) {
      ++words_stemmed_;
      write_finished_stem(word, size, entry->stem);
      return out.data();
    }
    const std::string original = rewrites_stems() ? std::string(word, size) : std::string();
    stem_size = stem_in_place(word, size);
    if (rewrites_stems() && stem_size != StemCache::rejected) {
      write_finished_stem(original.data(), size,
                          std::string_view(word, static_cast<std::size_t>(stem_size)));
      return out.data();
    }
  }
  if (stem_size != StemCache::rejected) {
    early_->write(word, static_cast<std::size_t>(stem_size));
  } else if (rejected_copied) {
    early_->write(word, size);
  }
  return out.data();
}

void ChunkTransformer::write_finished_stem(const char* word, std::size_t size,
                                           std::string_view stem) {
  std::string finished(stem);
  finished.resize(stem.size() * (readable_ != nullptr ? readable_->growth_factor() : 1));
  finished.resize(finish_stem(word, size, finished.data(), stem.size()));
  early_->write(finished.data(), finished.size());
}

// A line of --words or --pairs too long to copy: written from where it lies. In --pairs a
// rejected word has an empty stem.
char* ChunkTransformer::write_long_line(char* word, std::size_t size, ByteBuffer& out, char* to) {
  if (mode_ == Mode::words) return write_long_word(word, size, true, out, to, true);
  out.set_size(static_cast<std::size_t>(to - out.data()));
  early_->write(out.data(), out.size());
  early_->write(word, size);
  out.clear();
  char* end = out.data();
  *end++ = '\t';
  return write_long_word(word, size, true, out, end, false);
}

namespace {

// Lines and words are looked up in batches of this many: all their cache slots are
// prefetched first, so that the misses overlap instead of coming one after the other.
constexpr std::size_t batch_size = 64;

}  // namespace

void ChunkTransformer::transform_lines(char* data, std::size_t size, ByteBuffer& out) {
  // A line becomes at most its bytes, its stem and two more ("word<TAB>stem<LF>").
  out.reserve_more((1 + growth_factor_) * size + 2);
  char* to = out.end();
  const char* line = data;
  const char* const end = data + size;
  struct Line {
    const char* bytes;
    std::size_t size;
    StemCache::Probe probe;
  };
  Line batch[batch_size];
  const bool rewrite = rewrites_stems();
  while (line < end) {
    std::size_t count = 0;
    for (; count < batch_size && line < end; ++count) {
      const char* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
      const char* line_end = newline != nullptr ? newline : end;
      std::size_t length = static_cast<std::size_t>(line_end - line);
      if (newline != nullptr) length = byte_rules::without_carriage_return({line, length}).size();
      batch[count] = Line{line, length, probe(line, length, end)};
      line = line_end + 1;
    }
    for (std::size_t k = 0; k < count; ++k) {
      const Line& current = batch[k];
      if (current.size >= long_word_bytes && early_ != nullptr) [[unlikely]] {
        // The line lies in `data`, which may be rewritten.
        to = write_long_line(data + (current.bytes - data), current.size, out, to);
        *to++ = '\n';
        continue;
      }
      if (mode_ == Mode::words) {
        const int stem_size = stem(current.probe, current.bytes, current.size, to);
        if (stem_size == StemCache::rejected) {
          std::memcpy(to, current.bytes, current.size);
          to += current.size;
        } else if (rewrite) [[unlikely]] {
          to += finish_stem(current.bytes, current.size, to, static_cast<std::size_t>(stem_size));
        } else {
          to += stem_size;
        }
      } else {
        std::memcpy(to, current.bytes, current.size);
        to += current.size;
        *to++ = '\t';
        const int stem_size = stem(current.probe, current.bytes, current.size, to);
        if (stem_size != StemCache::rejected) {
          to += rewrite ? finish_stem(current.bytes, current.size, to,
                                      static_cast<std::size_t>(stem_size))
                        : static_cast<std::size_t>(stem_size);
        }
      }
      *to++ = '\n';
    }
  }
  out.set_size(static_cast<std::size_t>(to - out.data()));
}

namespace {

// Writes the text rule's output for one chunk. The bytes the tokenizer hands over from the
// chunk come in order, so a gap is simply what lies between two words there: only the words
// are queued, a batch at a time (see batch_size), and the gap before each is copied as it is
// written. The tokenizer hands over a word or gap that reaches back into the chunk before from
// a copy of its own, valid only during the call, which is written at once; the chunk's bytes
// it took in are skipped. The words of a block of plain ASCII come through block_word, which
// needs none of the checks for where a word lies or how long it is.
class TextSink {
 public:
  TextSink(char* chunk, std::size_t size, ByteBuffer& out, ChunkTransformer& transformer)
      : chunk_(chunk),
        chunk_begin_(chunk),
        chunk_end_(chunk + size),
        chunk_size_(size),
        wide_copy_span_(size >= 16 ? size - 15 : 0),
        out_(out.end()),
        out_buffer_(out),
        transformer_(transformer),
        written_(chunk),
        handed_(chunk) {}

  [[gnu::always_inline]] void gap(const char* bytes, std::size_t size) {
    if (!inside_chunk(bytes)) [[unlikely]] {
      flush();
      std::memcpy(out_, bytes, size);
      out_ += size;
      return;
    }
    take(bytes, size);
  }

  [[gnu::always_inline]] void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    if (!inside_chunk(bytes)) [[unlikely]] {
      flush();
      const int stem_size =
          ascii_letters_only ? transformer_.stem(bytes, size, out_) : StemCache::rejected;
      if (stem_size == StemCache::rejected) {
        std::memcpy(out_, bytes, size);
        out_ += size;
      } else {
        out_ += transformer_.finish_stem(bytes, size, out_, static_cast<std::size_t>(stem_size));
      }
      return;
    }
    take(bytes, size);
    if (size >= ChunkTransformer::long_word_bytes && transformer_.writes_early()) [[unlikely]] {
      write_queue();
      copy_gap(bytes);
      out_ = transformer_.write_long_word(chunk_ + (bytes - chunk_begin_), size, ascii_letters_only,
                                          out_buffer_, out_, true);
      written_ = handed_;
      return;
    }
    queue(bytes, size, ascii_letters_only);
  }

  // A word of ASCII letters shorter than a block, in the chunk, right after a gap of it.
  [[gnu::always_inline]] void block_word(const char* bytes, std::size_t size) {
    handed_ = bytes + size;
    queue(bytes, size, true);
  }

  void handed_through(const char* end) { handed_ = end; }

  void went_out_through(const char* end) {
    if (inside_chunk(end) || end == chunk_end_) skip_to(end);
  }

  // Writes everything handed over so far; returns the end of the output.
  char* flush() {
    write_queue();
    copy_gap(handed_);
    return out_;
  }

 private:
  struct Queued {
    const char* word;
    std::uint32_t size;
    bool ascii_letters_only;
    StemCache::Probe probe;
  };

  [[gnu::always_inline]] void queue(const char* bytes, std::size_t size, bool ascii_letters_only) {
    Queued& queued = queue_[queued_++];
    queued.word = bytes;
    queued.size = static_cast<std::uint32_t>(size);  // less than long_word_bytes
    queued.ascii_letters_only = ascii_letters_only;
    if (ascii_letters_only) queued.probe = transformer_.probe(bytes, size, chunk_end_);
    if (queued_ == batch_size) write_queue();
  }

  // One unsigned compare: an address before the chunk wraps round to a large difference.
  bool inside_chunk(const char* bytes) const {
    return reinterpret_cast<std::uintptr_t>(bytes) -
               reinterpret_cast<std::uintptr_t>(chunk_begin_) <
           chunk_size_;
  }

  // The tokenizer hands over the chunk's bytes[0, size).
  [[gnu::always_inline]] void take(const char* bytes, std::size_t size) {
    if (bytes != handed_) [[unlikely]]
      skip_to(bytes);
    handed_ = bytes + size;
  }

  // The chunk's bytes up to `bytes` went out inside a word or gap handed over from a copy.
  void skip_to(const char* bytes) {
    flush();
    written_ = bytes;
    handed_ = bytes;
  }

  // Copies short runs 16 bytes at a time, when that many can be read: the output has slack.
  [[gnu::always_inline]] char* copy(char* out, const char* bytes, std::size_t size) const {
    if (size <= 16 &&
        reinterpret_cast<std::uintptr_t>(bytes) - reinterpret_cast<std::uintptr_t>(chunk_begin_) <
            wide_copy_span_) {
      std::memcpy(out, bytes, 16);
    } else if (size != 0) {
      std::memcpy(out, bytes, size);
    }
    return out + size;
  }

  // Copies the chunk's bytes from the last written up to `end`.
  void copy_gap(const char* end) {
    out_ = copy(out_, written_, static_cast<std::size_t>(end - written_));
    written_ = end;
  }

  void write_queue() {
    if (transformer_.rewrites_stems()) [[unlikely]] {
      write_queue_as<true>();
    } else {
      write_queue_as<false>();
    }
  }

  // Compiled twice, so that the loop without --keep-case or --readable holds no test of them.
  template <bool rewrite>
  void write_queue_as() {
    // Locals, not members, while the bytes are stored: stores through a char pointer could
    // change any member, which would then be loaded again after each.
    char* out = out_;
    const char* written = written_;
    std::uint64_t stemmed = 0;  // words are never empty
#if defined(__wasm__)
    // The probes' prefetches did nothing here: the lines are loaded now, all at once.
    for (std::size_t k = 0; k < queued_; ++k) transformer_.load_early(queue_[k].probe);
#endif
    for (std::size_t k = 0; k < queued_; ++k) {
      const Queued& queued = queue_[k];
      out = copy(out, written, static_cast<std::size_t>(queued.word - written));
      written = queued.word + queued.size;
      if (queued.ascii_letters_only) {
        const int stem_size =
            transformer_.stem_uncounted(queued.probe, queued.word, queued.size, out);
        if (stem_size != StemCache::rejected) {
          if constexpr (rewrite) {
            out += transformer_.finish_stem(queued.word, queued.size, out,
                                            static_cast<std::size_t>(stem_size));
          } else {
            out += stem_size;
          }
          ++stemmed;
          continue;
        }
      }
      out = copy(out, queued.word, queued.size);
    }
    transformer_.count_stemmed(stemmed);
    queued_ = 0;
    out_ = out;
    written_ = written;
  }

  char* chunk_;  // the same bytes as chunk_begin_, which may be rewritten
  const char* chunk_begin_;
  const char* chunk_end_;
  std::size_t chunk_size_;
  std::size_t wide_copy_span_;  // the offsets in the chunk from which 16 bytes can be read
  char* out_;
  ByteBuffer& out_buffer_;
  ChunkTransformer& transformer_;
  const char* written_;  // the chunk's bytes before this are in the output
  const char* handed_;   // the tokenizer has handed over the chunk's bytes before this
  Queued queue_[batch_size]{};
  std::size_t queued_ = 0;
};

}  // namespace

namespace {

// The text rule run by run, for segment_text: a word goes out as transform_text writes it,
// and a gap's bytes as they are until the gap ends, when its carriage returns before a line
// feed are dropped. Not for the chunks of a stream: it takes the whole text at once.
class SegmentSink {
 public:
  SegmentSink(ByteBuffer& out, std::vector<TextRun>& runs, ChunkTransformer& transformer)
      : out_(out), runs_(runs), transformer_(transformer) {}

  void gap(const char* bytes, std::size_t size) {
    if (!gap_open_) {
      runs_.push_back(TextRun{TextRun::Kind::other, at_, at_, out_.size(), 0});
      gap_open_ = true;
    }
    out_.append(bytes, size);
    at_ += size;
  }

  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    close_gap();
    const std::size_t out_begin = out_.size();
    int stem_size = StemCache::rejected;
    if (ascii_letters_only) {
      out_.reserve_more(transformer_.growth_factor() * size + StemCache::read_and_write_slack);
      stem_size = transformer_.stem(bytes, size, out_.end());
    }
    if (stem_size == StemCache::rejected) {
      out_.append(bytes, size);
    } else {
      out_.set_size(out_begin + transformer_.finish_stem(bytes, size, out_.end(),
                                                         static_cast<std::size_t>(stem_size)));
    }
    runs_.push_back(TextRun{ascii_letters_only ? TextRun::Kind::word : TextRun::Kind::kept, at_,
                            at_ + size, out_begin, out_.size()});
    at_ += size;
  }

  void close_gap() {
    if (!gap_open_) return;
    gap_open_ = false;
    TextRun& run = runs_.back();
    run.text_end = at_;
    out_.set_size(run.out_begin + byte_rules::drop_carriage_returns(out_.data() + run.out_begin,
                                                                    out_.size() - run.out_begin));
    run.out_end = out_.size();
  }

 private:
  ByteBuffer& out_;
  std::vector<TextRun>& runs_;
  ChunkTransformer& transformer_;
  std::size_t at_ = 0;  // the text's bytes handed over so far
  bool gap_open_ = false;
};

}  // namespace

void ChunkTransformer::segment_text(const char* data, std::size_t size, ByteBuffer& out,
                                    std::vector<TextRun>& runs) {
  SegmentSink sink(out, runs, *this);
  text::Tokenizer<text::LetterOrMarkClassifier> tokenizer(text::is_letter_or_mark);
  tokenizer.feed_last(data, size, sink);
  sink.close_gap();
}

void ChunkTransformer::transform_text(char* data, std::size_t size, ByteBuffer& out) {
  size = byte_rules::drop_carriage_returns(data, size);
  // Stems are never longer than their words unless listed.
  out.reserve_more(growth_factor_ * size);
  TextSink sink(data, size, out, *this);
  text::Tokenizer<text::LetterOrMarkClassifier> tokenizer(text::is_letter_or_mark);
  tokenizer.feed_last(data, size, sink);
  char* to = sink.flush();
  out.set_size(static_cast<std::size_t>(to - out.data()));
}

}  // namespace stemkit::engine
