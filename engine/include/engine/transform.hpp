// What a worker makes of one chunk of input, in each mode.
#ifndef STEMKIT_ENGINE_TRANSFORM_HPP
#define STEMKIT_ENGINE_TRANSFORM_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "byte_buffer.hpp"
#include "bytes/bytes.hpp"
#include "conflation/display_forms.hpp"
#include "distinct_counter.hpp"
#include "lexicon/word_lists.hpp"
#include "mode.hpp"
#include "stem_cache.hpp"

namespace stemkit::engine {

// Takes a chunk's output early, in order, so that a line or word far longer than a chunk is
// written from where it lies instead of being copied. False once writing has failed.
class EarlyOutput {
 public:
  virtual bool write(const char* data, std::size_t size) = 0;

 protected:
  ~EarlyOutput() = default;
};

// Whether a chunk may end right after `byte` in `mode`: chunks cut there are transformed
// apart, as they would be together.
bool chunk_may_end_after(Mode mode, char byte);
// Whether a --text chunk may also end between `before` and `after`, two bytes past ASCII with
// `after` no continuation byte: a word there holds bytes past ASCII on both sides and so is
// copied as it is, in two parts as in one. Text with no ASCII between its words can so be
// cut too.
bool text_chunk_may_end_between(char before, char after);

// Where a chunk lies in its file.
struct ChunkPlace {
  bool ends_file = false;       // the chunk is the last of its file
  bool continues_line = false;  // it begins inside a line (one the stemmer rejects)
};

// How a chunk of --words or --pairs lines divides: the end of a line begun in an earlier
// chunk, data[0, head) (when the chunk continues a line), then whole lines,
// data[whole_begin, whole_end), then the start of a line that goes on in the next chunk.
// Lines cut so are rejected ones.
struct LineParts {
  std::size_t head = 0;
  bool head_ends_line = false;  // the head is the end of its line, not more of its middle
  std::size_t whole_begin = 0;
  std::size_t whole_end = 0;
};
LineParts divide_lines(const char* data, std::size_t size, ChunkPlace place);

// A run of a text in --text and where its output went (ChunkTransformer::segment_text):
// text[text_begin, text_end) became out[out_begin, out_end).
struct TextRun {
  enum class Kind : std::uint8_t { other, word, kept };
  Kind kind = Kind::other;
  std::size_t text_begin = 0;
  std::size_t text_end = 0;
  std::size_t out_begin = 0;
  std::size_t out_end = 0;
};

// Stems a word the cache missed and holds in a line (`probe.line` not null) from the probe's
// zero-padded copy of it, and remembers the stem or that it was rejected. Writes 16 bytes to
// `out`, the stem first; returns its size or StemCache::rejected. Lists are the caller's.
int stem_short_and_remember(StemCache& cache, const StemCache::Probe& probe, std::size_t size,
                            char* out);

// One per worker thread: its counts and the mode's transform, over a stem cache that all
// workers share.
class ChunkTransformer {
 public:
  // `lexicon` (null for none) decides a listed word's stem before the stemmer is asked; the
  // cache then remembers that stem like any other, so a hit costs no list lookup.
  ChunkTransformer(Mode mode, bool count_distinct, StemCache& cache,
                   const lexicon::Lexicon* lexicon = nullptr);
  // The same with a small stem cache of its own, for a transformer used alone.
  ChunkTransformer(Mode mode, bool count_distinct);

  // Appends to `out` the output for data[0, size): whole lines in --words and --pairs, whole
  // words in --text. The bytes may be rewritten in place. `ends_file`: the chunk is the last
  // of its file. A last line without a line feed gets one in --words and --pairs, never in
  // --text.
  void transform(char* data, std::size_t size, bool ends_file, ByteBuffer& out) {
    transform(data, size, ChunkPlace{ends_file, false}, out, nullptr);
  }
  // The same for a chunk cut anywhere a chunk may end: in --words and --pairs a line cut in
  // two is copied as it is, the part in each chunk, with its line end after the second part.
  // A word of at least `long_word_bytes` is stemmed in place and written through `early`,
  // when given, after the output before it.
  void transform(char* data, std::size_t size, ChunkPlace place, ByteBuffer& out,
                 EarlyOutput* early);

  static constexpr std::size_t long_word_bytes = std::size_t{1} << 20;

  // In --text, appends to `out` the output for the whole text data[0, size), as transform()
  // makes it, and to `runs` each word and each gap between words with where its output went.
  void segment_text(const char* data, std::size_t size, ByteBuffer& out,
                    std::vector<TextRun>& runs);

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
  void load_early(const StemCache::Probe& probe) const { cache_.load_early(probe); }
  int stem(const char* word, std::size_t size, char* out) {
    return stem(probe(word, size, word + size), word, size, out);
  }

  // With keep_case, a stem is written in its word's case (byte_rules::letter_case): a word in
  // capitals gets its stem in capitals, a capitalised word a capitalised stem.
  void set_keep_case(bool keep_case) { keep_case_ = keep_case; }
  // With readable forms (null for none, else living as long as the transformer), a stem they
  // list is written as its form.
  void set_readable(const conflation::ReadableForms* forms) {
    readable_ = forms != nullptr && !forms->empty() ? forms : nullptr;
    growth_factor_ = lexicon_growth_ * (readable_ != nullptr ? readable_->growth_factor() : 1);
  }
  // Whether a stem is rewritten once found (finish_stem does something).
  bool rewrites_stems() const { return keep_case_ || readable_ != nullptr; }
  // Rewrites stem[0, size), the stem of word[0, word_size), as --readable and --keep-case
  // say; returns its new size. `stem` has room for growth_factor() times the word.
  std::size_t finish_stem(const char* word, std::size_t word_size, char* stem,
                          std::size_t size) const {
    if (readable_ != nullptr) {
      if (const std::string* form = readable_->find({stem, size})) {
        std::copy(form->begin(), form->end(), stem);
        size = form->size();
      }
    }
    if (keep_case_) {
      byte_rules::apply_letter_case(byte_rules::letter_case(word, word_size), stem, size);
    }
    return size;
  }

  // How many times longer than its word a stem may be (a listed stem may be longer).
  std::size_t growth_factor() const { return growth_factor_; }

  std::uint64_t words_stemmed() const { return words_stemmed_; }
  const DistinctCounter* distinct() const { return distinct_.get(); }

  // For the text transform, during transform(): whether words of long_word_bytes or more go
  // through write_long_word, which hands the output so far (out up to `to`) and then the stem
  // of word[0, size) to the early output, stemmed in place when it is all ASCII letters and
  // the stemmer accepts it (at most 2^31 - 1 letters); a rejected word is handed over as it
  // is when `rejected_copied`, else left out. Returns where the output goes on.
  bool writes_early() const { return early_ != nullptr; }
  char* write_long_word(char* word, std::size_t size, bool ascii_letters_only, ByteBuffer& out,
                        char* to, bool rejected_copied);

 private:
  void transform_lines(char* data, std::size_t size, ByteBuffer& out);
  void transform_text(char* data, std::size_t size, ByteBuffer& out);
  void copy_rejected_line_part(const char* data, std::size_t size, bool ends_line,
                               ByteBuffer& out) const;
  char* write_long_line(char* word, std::size_t size, ByteBuffer& out, char* to);
  // Writes `stem`, the stem of word[0, size), through the early output as finish_stem makes it.
  void write_finished_stem(const char* word, std::size_t size, std::string_view stem);
  // Stems word[0, size) in place, or returns StemCache::rejected leaving it as it was.
  int stem_in_place(char* word, std::size_t size);
  int stem_and_remember(const StemCache::Probe& probe, const char* word, std::size_t size,
                        char* out);

  Mode mode_;
  std::unique_ptr<StemCache> own_cache_;  // only for a transformer used alone
  StemCache& cache_;
  const lexicon::Lexicon* lexicon_;  // null when no list was given
  std::size_t growth_factor_;
  std::unique_ptr<DistinctCounter> distinct_;
  std::string word_;  // the word being stemmed, NUL-terminated for the stemmer
  std::uint64_t words_stemmed_ = 0;
  EarlyOutput* early_ = nullptr;  // during transform() only
  bool keep_case_ = false;
  const conflation::ReadableForms* readable_ = nullptr;
  std::size_t lexicon_growth_;  // growth_factor_ before the readable forms' share
};

}  // namespace stemkit::engine

#endif  // STEMKIT_ENGINE_TRANSFORM_HPP
