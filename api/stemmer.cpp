/*
 * Stems single words, batches of words and running text, and explains how a stem came about, from
 * a state that holds word lists, a stem cache and a fingerprint. A state has its lists filled
 * first and is then fingerprinted; after that it is held as const and shared, and only the cache
 * still changes. Single words are looked up in the lists before the stemmer runs, though stem_to
 * asks the cache first for a short word. Streamed text gathers into chunks, and finish() is needed
 * to bring out the last of them.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "bytes/bytes.hpp"
#include "engine/byte_buffer.hpp"
#include "engine/stem_cache.hpp"
#include "engine/transform.hpp"
#include "explain/json_string.hpp"
#include "explain/trace_render.hpp"
#include "lexicon/fingerprint.hpp"
#include "lexicon/word_lists.hpp"
#include "stemkit/stemkit.hpp"
#include "stemmer_state.hpp"

#ifndef STEMKIT_VERSION
#error "STEMKIT_VERSION must be defined by the build"
#endif

namespace stemkit {

namespace {

using detail::StemmerState;

// Call this once the lists are filled: the fingerprint is taken from the lexicon as it stands, and
// an entry added later would not show in it.
std::shared_ptr<StemmerState> finished(std::shared_ptr<StemmerState> state) {
  state->fingerprint = lexicon::fingerprint(state->lexicon);
  return state;
}

// Runs `fill` on a new state's lexicon, as an Error when a list is bad.
template <class Fill>
std::shared_ptr<StemmerState> state_with_lists(const StemmerOptions& options, Fill fill) {
  auto state = std::make_shared<StemmerState>(options.cache_bytes);
  try {
    fill(state->lexicon);
  } catch (const lexicon::ListError& error) {
    // Only a bad list is translated; other exceptions pass through as they are. Either way the
    // half-filled state is dropped with `state`, so no Stemmer ever holds it.
    throw Error(error.what());
  }
  return finished(std::move(state));
}

// A Stemmer of the tables alone: one for the whole program, made when first needed.
const std::shared_ptr<const StemmerState>& tables_alone() {
  // A function's static is initialised once even when several threads arrive together, so all
  // default Stemmers share this one cache.
  static const std::shared_ptr<const StemmerState> state =
      finished(std::make_shared<StemmerState>(StemmerOptions{}.cache_bytes));
  return state;
}

static_assert(StemmerOptions{}.cache_bytes == engine::shared_stem_cache_bytes,
              "a Stemmer's cache is by default the stemkit program's");

// Running text is transformed a chunk at a time, cut where the program cuts it.
constexpr std::size_t text_chunk_bytes = std::size_t{64} << 10;

ListEntry public_entry(const lexicon::Entry& entry) {
  return ListEntry{entry.kind == lexicon::Entry::Kind::override ? ListEntry::Kind::override
                                                                : ListEntry::Kind::protected_word,
                   entry.stem, std::string(entry.source), entry.line};
}

}  // namespace

namespace detail {

// The text transform of the stemkit program, fed in pieces and cut into chunks that may be
// transformed apart. Words of a mebibyte or more go out through write() as they lie.
struct TextStreamState final : engine::EarlyOutput {
  // The transformer takes the cache and lists from `stemmer`, not from `shared`, which has been
  // moved from by then. This relies on `stemmer` being declared before `transformer`, as members
  // are initialised in the order of declaration.
  TextStreamState(std::shared_ptr<const StemmerState> shared,
                  std::function<void(std::string_view)> output, bool keep_case,
                  std::shared_ptr<const ReadableFormsState> forms)
      : stemmer(std::move(shared)),
        readable(std::move(forms)),
        sink(std::move(output)),
        transformer(engine::Mode::text, false, stemmer->cache, stemmer->lists()) {
    transformer.set_keep_case(keep_case);
    transformer.set_readable(readable ? &readable->forms : nullptr);
  }

  // Called by the transformer for early output and by transform() for the rest. The sink is never
  // handed an empty piece.
  bool write(const char* data, std::size_t size) override {
    if (size != 0) sink(std::string_view(data, size));
    return true;
  }

  // Fills `pending` up to 65536 bytes at a time: with 60000 pending, the next part is at most 5536
  // bytes. When `pending` is already full but had no place to cut, as within one very long word,
  // it grows by up to another 65536 bytes.
  void add(std::string_view piece) {
    while (!piece.empty()) {
      const std::size_t room =
          pending.size() < text_chunk_bytes ? text_chunk_bytes - pending.size() : text_chunk_bytes;
      const std::string_view part = piece.substr(0, room);
      piece.remove_prefix(part.size());
      const std::size_t base = pending.size();
      pending.append(part.data(), part.size());
      // Searches backwards for the last place to cut, and only in the new part, since `cut`
      // already holds the last one found earlier. A pair of bytes split between two parts is not
      // tried as a pair; that only forgoes a place to cut.
      for (std::size_t k = part.size(); k-- > 0;) {
        if (engine::chunk_may_end_after(engine::Mode::text, part[k]) ||
            (k + 1 < part.size() && engine::text_chunk_may_end_between(part[k], part[k + 1]))) {
          // An offset into `pending`, just past byte k of the part: with base 60000 and k 99, the
          // cut is 60100.
          cut = base + k + 1;
          break;
        }
      }
      if (pending.size() >= text_chunk_bytes && cut != 0) {
        transform(cut, false);
        const std::size_t rest = pending.size() - cut;
        // The bytes left over move to the front to start the next chunk. The two ranges may
        // overlap, hence memmove.
        if (rest != 0) std::memmove(pending.data(), pending.data() + cut, rest);
        pending.set_size(rest);
        cut = 0;  // the bytes after the last place to cut hold none
      }
    }
  }

  // Transforms what is left as the end of the text, wherever it stops. It runs even with nothing
  // pending, so that the transformer is still told of the end.
  void finish() {
    transform(pending.size(), true);
    pending.clear();
    cut = 0;
  }

  // `this` goes along to receive early output, which reaches the sink during the call; what stands
  // in `out` follows afterwards.
  void transform(std::size_t size, bool ends_text) {
    out.clear();
    transformer.transform(pending.data(), size, engine::ChunkPlace{ends_text, false}, out, this);
    write(out.data(), out.size());
    // Above 16 chunks, which is a mebibyte, the buffer is given back, so that one huge chunk does
    // not hold its memory for the rest of the stream.
    if (out.capacity() > 16 * text_chunk_bytes) out.release();
  }

  // Shared ownership keeps the cache, the lists and the readable forms alive for the transformer,
  // even when the Stemmer that made the stream is gone.
  std::shared_ptr<const StemmerState> stemmer;
  std::shared_ptr<const ReadableFormsState> readable;  // null for none
  std::function<void(std::string_view)> sink;
  engine::ChunkTransformer transformer;
  engine::ByteBuffer pending;
  engine::ByteBuffer out;
  std::size_t cut = 0;  // pending[0, cut) may be transformed apart from what follows
};

}  // namespace detail

Error::~Error() = default;

std::string_view version() noexcept {
  return STEMKIT_VERSION;
}

Stemmer::Stemmer() : state_(tables_alone()) {}

// Makes a state of its own even for default options, so its cache is not shared with
// default-constructed Stemmers.
Stemmer::Stemmer(StemmerOptions options)
    : state_(finished(std::make_shared<StemmerState>(options.cache_bytes))) {}

Stemmer::Stemmer(std::shared_ptr<const detail::StemmerState> state) : state_(std::move(state)) {}

// An empty path means no such list, and nothing is read for it.
Stemmer Stemmer::from_files(std::string_view protect_path, std::string_view override_path,
                            StemmerOptions options) {
  return Stemmer(state_with_lists(options, [&](lexicon::Lexicon& lexicon) {
    if (!protect_path.empty()) lexicon.read_protect_file(std::string(protect_path));
    if (!override_path.empty()) lexicon.read_override_file(std::string(override_path));
  }));
}

Stemmer Stemmer::from_lists(std::span<const std::string> protect,
                            std::span<const OverridePair> overrides, StemmerOptions options) {
  return Stemmer(state_with_lists(options, [&](lexicon::Lexicon& lexicon) {
    std::int32_t line = 0;
    for (const std::string& word : protect) {
      lexicon.add_protected_word(word, "protect list", ++line);
    }
    line = 0;
    for (const OverridePair& pair : overrides) {
      lexicon.add_override(pair.word, pair.stem, "override list", ++line);
    }
  }));
}

Stemmer Stemmer::from_list_texts(std::string_view protect_text, std::string_view protect_source,
                                 std::string_view override_text, std::string_view override_source,
                                 StemmerOptions options) {
  return Stemmer(state_with_lists(options, [&](lexicon::Lexicon& lexicon) {
    lexicon.add_protect_list(protect_text, protect_source);
    lexicon.add_override_list(override_text, override_source);
  }));
}

// A listed word gets its entry's stem without running the stemmer. Any other word is stemmed in
// place in a copy, without the cache. A NUL inside the word is refused first, because the stemmer
// would take it for the end and stem only the front.
std::optional<std::string> Stemmer::stem(std::string_view word) const {
  if (const lexicon::Lexicon* lists = state_->lists()) {
    if (const lexicon::Entry* entry = lists->find(word)) return entry->stem;
  }
  std::string buffer(word);
  if (buffer.find('\0') != std::string::npos || stem_word(buffer.data()) != 1) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// Returns the size of the stem and writes it only when `out` has room, so a result above
// out.size() means that nothing usable was written and a larger buffer is needed. Words that
// cannot be stemmed give nullopt.
std::optional<std::size_t> Stemmer::stem_to(std::string_view word,
                                            std::span<char> out) const noexcept {
  using engine::StemCache;
  // A short word through the stem cache that stem_words fills, as most words are: a hit
  // costs a lookup, not the stemmer.
  if (word.size() <= StemCache::longest_cached_word) {
    // Zero-padded, and so NUL-terminated, as the cache's probe and the stemmer read it.
    char padded[StemCache::longest_cached_word + StemCache::read_and_write_slack] = {};
    // An empty view may hold a null pointer, which memcpy must not be given even for no bytes.
    if (!word.empty()) std::memcpy(padded, word.data(), word.size());
    const StemCache::Probe probe = state_->cache.probe(padded, word.size());
    char stem[StemCache::longest_cached_word + StemCache::read_and_write_slack];
    int size = state_->cache.lookup(probe, stem);
    // The lists are consulted only on a miss. That is right because the cache belongs to this
    // state and its lists do not change, so a remembered stem already takes them into account.
    if (size == StemCache::missing) {
      if (const lexicon::Lexicon* lists = state_->lists()) {
        if (const lexicon::Entry* entry = lists->find(word)) {
          if (entry->stem.size() <= out.size()) {
            std::copy(entry->stem.begin(), entry->stem.end(), out.begin());
          }
          // A listed stem may be longer than its word. One too long for the cache is left out and
          // found in the lists again each time.
          if (entry->stem.size() <= StemCache::longest_cached_word) {
            std::copy(entry->stem.begin(), entry->stem.end(), stem);
            state_->cache.remember(probe, word.size(), stem, entry->stem.size());
          }
          return entry->stem.size();
        }
      }
      size = engine::stem_short_and_remember(state_->cache, probe, word.size(), stem);
    }
    if (size == StemCache::rejected) return std::nullopt;
    const auto stem_size = static_cast<std::size_t>(size);
    if (stem_size <= out.size()) std::copy(stem, stem + stem_size, out.begin());
    return stem_size;
  }
  if (const lexicon::Lexicon* lists = state_->lists()) {
    if (const lexicon::Entry* entry = lists->find(word)) {
      if (entry->stem.size() <= out.size()) {
        std::copy(entry->stem.begin(), entry->stem.end(), out.begin());
      }
      return entry->stem.size();
    }
  }
  if (std::memchr(word.data(), '\0', word.size()) != nullptr) return std::nullopt;
  // The stemmer works on a NUL-terminated copy: on the stack for a short word, else in `out`.
  constexpr std::size_t short_word = 64;
  // Strictly less, to leave room for the NUL: a word of 63 bytes puts it in copy[63], the last
  // place.
  if (word.size() < short_word) {
    char copy[short_word];
    std::copy(word.begin(), word.end(), copy);
    copy[word.size()] = '\0';
    if (stem_word(copy) != 1) return std::nullopt;
    const std::size_t size = std::strlen(copy);
    if (size <= out.size()) std::copy(copy, copy + size, out.begin());
    return size;
  }
  // Here `out` is also the stemmer's working space and needs one byte more than the word, 101 for
  // a word of 100. Its contents are overwritten even when the word is then rejected.
  if (out.size() > word.size()) {
    std::copy(word.begin(), word.end(), out.begin());
    out[word.size()] = '\0';
    if (stem_word(out.data()) != 1) return std::nullopt;
    return std::strlen(out.data());
  }
  // There is no room to run the stemmer, so what can be refused by length or by a byte that is no
  // ASCII letter is refused now. Otherwise the result is the room to come back with, not the
  // stem's size: 100 letters with a 20-byte `out` give 101.
  if (word.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      !std::all_of(word.begin(), word.end(),
                   [](char byte) { return byte_rules::is_ascii_letter(byte); })) {
    return std::nullopt;
  }
  return word.size() + 1;
}

// Appends to `out`, whose earlier stems stay. Each word adds one entry to ends_, the offset where
// its stem ends, with a flag set in it for a rejected word.
void Stemmer::stem_words_into(std::span<const std::string_view> words, StemmedWords& out) const {
  engine::ChunkTransformer transformer(engine::Mode::words, false, state_->cache, state_->lists());
  // A batch's words side by side, so that the cache's probe reads each in two loads, and all
  // their cache lines prefetched before the first is looked up.
  constexpr std::size_t batch_size = 64;
  constexpr std::size_t slack = engine::StemCache::read_and_write_slack;
  std::string copies;
  engine::StemCache::Probe probes[batch_size];
  std::size_t offsets[batch_size];
  out.ends_.reserve(out.ends_.size() + words.size());
  for (std::size_t first = 0; first < words.size(); first += batch_size) {
    const std::span<const std::string_view> batch =
        words.subspan(first, std::min(batch_size, words.size() - first));
    std::size_t bytes = 0;
    for (const std::string_view word : batch) bytes += word.size();
    // The slack lets the probe of the last word read past its end and stay inside the string.
    copies.resize(bytes + slack);
    std::size_t copied = 0;
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (!batch[k].empty()) std::memcpy(copies.data() + copied, batch[k].data(), batch[k].size());
      offsets[k] = copied;
      copied += batch[k].size();
    }
    const char* const copies_end = copies.data() + copies.size();
    for (std::size_t k = 0; k < batch.size(); ++k) {
      probes[k] = transformer.probe(copies.data() + offsets[k], batch[k].size(), copies_end);
    }
    std::size_t end = out.bytes_.size();
    // Makes room for the whole batch at its greatest growth, plus the slack a stem's write may run
    // over. No stem in the batch then needs a resize, and the surplus is cut off after the loop.
    out.bytes_.resize(end + transformer.growth_factor() * bytes + slack);
    for (std::size_t k = 0; k < batch.size(); ++k) {
      const int size = transformer.stem_uncounted(probes[k], copies.data() + offsets[k],
                                                  batch[k].size(), out.bytes_.data() + end);
      if (size == engine::StemCache::rejected) {
        // A rejected word leaves `end` where it was. Stems of 3 and 4 bytes with a rejected word
        // between them, starting from 0, give 3, 3 with the flag, and 7.
        out.ends_.push_back(end | StemmedWords::rejected);
      } else {
        end += static_cast<std::size_t>(size);
        out.ends_.push_back(end);
      }
    }
    out.bytes_.resize(end);
  }
}

std::vector<std::optional<std::string>> Stemmer::stem_words(
    std::span<const std::string_view> words) const {
  StemmedWords stems;
  stem_words_into(words, stems);
  std::vector<std::optional<std::string>> result;
  result.reserve(stems.size());
  for (std::size_t i = 0; i < stems.size(); ++i) {
    if (stems.accepted(i)) {
      result.emplace_back(stems[i]);
    } else {
      result.emplace_back(std::nullopt);
    }
  }
  return result;
}

std::string Stemmer::stem_text(std::string_view text, TextOptions options) const {
  std::string result;
  result.reserve(text.size());
  TextStream stream =
      stream_text([&result](std::string_view piece) { result.append(piece); }, std::move(options));
  stream.write(text);
  // Text shorter than a chunk comes out only here, as write() holds it back until 65536 bytes are
  // gathered.
  stream.finish();
  return result;
}

// segment_text casts one Kind to the other by value, so the two enumerations have to keep the same
// numbers.
static_assert(
    static_cast<int>(TextSegment::Kind::other) == static_cast<int>(engine::TextRun::Kind::other) &&
    static_cast<int>(TextSegment::Kind::word) == static_cast<int>(engine::TextRun::Kind::word) &&
    static_cast<int>(TextSegment::Kind::kept) == static_cast<int>(engine::TextRun::Kind::kept));

// Transforms the text in one call, not in chunks, so the offsets of the runs count from the start
// of the whole text and the whole output.
SegmentedText Stemmer::segment_text(std::string_view text, TextOptions options) const {
  engine::ChunkTransformer transformer(engine::Mode::text, false, state_->cache, state_->lists());
  transformer.set_keep_case(options.keep_case);
  // Held until the function returns, because the transformer gets only a plain pointer to the
  // forms.
  const std::shared_ptr<const detail::ReadableFormsState> readable =
      std::move(options.readable.state_);
  transformer.set_readable(readable ? &readable->forms : nullptr);
  engine::ByteBuffer out;
  std::vector<engine::TextRun> runs;
  transformer.segment_text(text.data(), text.size(), out, runs);
  SegmentedText result;
  result.output.assign(out.data() == nullptr ? "" : out.data(), out.size());
  result.segments.reserve(runs.size());
  for (const engine::TextRun& run : runs) {
    result.segments.push_back(TextSegment{static_cast<TextSegment::Kind>(run.kind), run.text_begin,
                                          run.text_end, run.out_begin, run.out_end});
  }
  return result;
}

Stemmer::TextStream Stemmer::stream_text(std::function<void(std::string_view)> sink,
                                         TextOptions options) const {
  return TextStream(std::make_unique<detail::TextStreamState>(
      state_, std::move(sink), options.keep_case, std::move(options.readable.state_)));
}

std::string with_case_of(std::string_view word, std::string_view stem) {
  std::string cased(stem);
  byte_rules::apply_letter_case(byte_rules::letter_case(word.data(), word.size()), cased.data(),
                                cased.size());
  return cased;
}

Stemmer::TextStream::TextStream(std::unique_ptr<detail::TextStreamState> state)
    : state_(std::move(state)) {}
// Moves and destruction are defined here, where TextStreamState is complete, as unique_ptr needs
// that to delete it.
Stemmer::TextStream::TextStream(TextStream&&) noexcept = default;
Stemmer::TextStream& Stemmer::TextStream::operator=(TextStream&&) noexcept = default;
Stemmer::TextStream::~TextStream() = default;

// The stream must still own its state: one that has been moved from holds null, and neither
// write() nor finish() checks for it.
void Stemmer::TextStream::write(std::string_view piece) {
  state_->add(piece);
}

void Stemmer::TextStream::finish() {
  state_->finish();
}

Explanation Stemmer::explain(std::string_view word, bool with_refusals) const {
  explain::Explanation inner = explain::explain_word(word, state_->lists(), with_refusals);
  Explanation explanation{std::move(inner.trace), std::nullopt};
  // The inner result points at an entry in the lexicon; the caller gets a value made from it. With
  // no deciding entry, decided_by stays empty.
  if (inner.decided_by != nullptr) explanation.decided_by = public_entry(*inner.decided_by);
  return explanation;
}

std::string rejection_reason(const inspect::Trace& trace) {
  return explain::rejection_reason(trace);
}

std::string json_string(std::string_view bytes) {
  std::string out;
  explain::append_json_string(out, bytes);
  return out;
}

std::string Stemmer::explain_json(std::string_view word, bool with_refusals) const {
  std::string out;
  explain::append_explanation_json(out,
                                   explain::explain_word(word, state_->lists(), with_refusals));
  return out;
}

std::string Stemmer::explain_text(std::string_view word, bool with_refusals) const {
  std::string out;
  explain::append_explanation_text(out,
                                   explain::explain_word(word, state_->lists(), with_refusals));
  return out;
}

std::string Stemmer::fingerprint() const {
  return state_->fingerprint;
}

}  // namespace stemkit
