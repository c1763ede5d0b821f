// Stemmer::DistinctStems: each distinct stem once, and a word's stem number remembered.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if !defined(__wasi__)
#include <sys/mman.h>
#endif

#include "bytes/bytes.hpp"
#include "engine/stem_cache.hpp"
#include "engine/transform.hpp"
#include "stemkit/stemkit.hpp"
#include "stemmer_state.hpp"

namespace stemkit {

namespace detail {

using engine::StemCache;

// The memory of a table whose empty entries are all zero bytes. A large table is looked up
// at random, so it takes a mapping of its own in huge pages where the system has them (with
// small pages nearly every lookup would also miss the TLB), and its pages come zeroed from the
// kernel as they are first touched instead of by a fill; its memory goes back to the system
// when it grows. A small one comes from the heap, filled, aligned to a line by hand rather
// than by alignas, whose operator new (memalign) leaves the C library's heap in pieces that
// make every later malloc of the process slower.
template <typename Entry>
class ZeroedTable {
 public:
  static constexpr std::size_t line_bytes = 64;

  explicit ZeroedTable(std::size_t count) : count_(count) {
    const std::size_t bytes = count * sizeof(Entry);
#if !defined(__wasi__)
    if (bytes >= huge_page) {
      mapped_ = bytes + huge_page;
      // An anonymous mapping takes no file: -1 is the descriptor that says so.
      constexpr int protection = PROT_READ | PROT_WRITE;
      // cppcheck-suppress invalidFunctionArg
      void* memory = mmap(nullptr, mapped_, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (memory == MAP_FAILED) throw std::bad_alloc();
      mapping_ = memory;
      const auto address = reinterpret_cast<std::uintptr_t>(memory);
      void* aligned = static_cast<char*>(memory) + (huge_page - address % huge_page) % huge_page;
      madvise(aligned, bytes, MADV_HUGEPAGE);  // a hint: without it, small pages serve as well
      entries_ = static_cast<Entry*>(aligned);
      return;
    }
#endif
    // Left uninitialised, as by make_unique_for_overwrite, which WASI's libc++ 14 lacks.
    heap_.reset(new unsigned char[bytes + line_bytes - 1]);
    void* place = heap_.get();
    std::size_t room = bytes + line_bytes - 1;
    entries_ = static_cast<Entry*>(std::align(line_bytes, bytes, place, room));
    for (std::size_t i = 0; i < count; ++i) new (&entries_[i]) Entry{};
  }
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;
  ~ZeroedTable() {
#if !defined(__wasi__)
    if (mapping_ != nullptr) munmap(mapping_, mapped_);
#endif
  }

  [[nodiscard]] std::size_t size() const noexcept {
    return count_;
  }
  Entry& operator[](std::size_t i) noexcept {
    return entries_[i];
  }
  const Entry& operator[](std::size_t i) const noexcept {
    return entries_[i];
  }
  Entry* begin() noexcept {
    return entries_;
  }
  Entry* end() noexcept {
    return entries_ + count_;
  }
  const Entry* begin() const noexcept {
    return entries_;
  }
  const Entry* end() const noexcept {
    return entries_ + count_;
  }
  void swap(ZeroedTable& other) noexcept {
    std::swap(heap_, other.heap_);
    std::swap(mapping_, other.mapping_);
    std::swap(mapped_, other.mapped_);
    std::swap(entries_, other.entries_);
    std::swap(count_, other.count_);
  }

 private:
  static constexpr std::size_t huge_page = std::size_t{2} << 20;
  std::unique_ptr<unsigned char[]> heap_;
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  Entry* entries_ = nullptr;
  std::size_t count_;
};

struct DistinctStemsState {
  DistinctStemsState(std::shared_ptr<const StemmerState> shared, bool keep_case,
                     std::shared_ptr<const ReadableFormsState> forms)
      : stemmer(std::move(shared)),
        readable(std::move(forms)),
        transformer(engine::Mode::words, false, stemmer->cache, stemmer->lists()) {
    transformer.set_keep_case(keep_case);
    transformer.set_readable(readable ? &readable->forms : nullptr);
  }

  // Where a word of at most StemCache::longest_cached_word bytes is looked for: its bytes as
  // the stem cache's probe holds them (`high` never zero) and their hash.
  struct WordKey {
    std::uint64_t low = 0;
    std::uint64_t high = 0;  // 0: a longer word, not remembered
    std::uint64_t hash = 0;
  };

  [[nodiscard]] static WordKey key_of(std::string_view word) {
    if (word.size() > StemCache::longest_cached_word) return {};
    const byte_rules::SixteenBytes bytes = byte_rules::load_up_to_sixteen(word.data(), word.size());
    const std::uint64_t high = bytes.high | StemCache::key_size_byte(word.size());
    return {bytes.low, high, byte_rules::hash_sixteen_bytes(bytes.low, high)};
  }

  void prefetch(const WordKey& key) const {
    __builtin_prefetch(&word_buckets[bucket_of(key.hash, word_buckets.size() - 1)]);
  }

  // Sets `number` to the number a word was given when it was met before.
  bool find(const WordKey& key, std::uint32_t& number) const {
    if (key.high == 0) return false;
    const std::size_t mask = word_buckets.size() - 1;
    for (std::size_t index = bucket_of(key.hash, mask);; index = (index + 1) & mask) {
      const WordBucket& bucket = word_buckets[index];
      for (std::size_t k = 0; k < WordBucket::entries; ++k) {
        if (bucket.high[k] == key.high && bucket.low[k] == key.low) {
          number = bucket.number[k];
          return true;
        }
      }
      // A bucket's entries fill in order and none is ever taken out: one with room is the
      // last a word may be in.
      if (bucket.high[WordBucket::entries - 1] == 0) return false;
    }
  }

  // Where the stem cache keeps a word not found; nowhere for a long word.
  [[nodiscard]] StemCache::Probe probe(std::string_view word, const WordKey& key) const {
    if (key.high == 0) return {};
    return stemmer->cache.probe_loaded({key.low, key.high & ~StemCache::key_size_byte(word.size())},
                                       word.size());
  }

  // Where a stem is looked for: its first bytes as a word's key holds them, its size (at most
  // 254 counted) in the last byte, and its hash. A stem as short as a word the stem cache
  // keeps is its key alone.
  struct StemKey {
    std::uint64_t low;
    std::uint64_t high;
    std::uint64_t hash;
    bool whole;  // the key holds every byte of the stem
  };
  [[nodiscard]] static StemKey stem_key(std::string_view stem) {
    const std::size_t head = std::min(stem.size(), StemCache::longest_cached_word);
    const byte_rules::SixteenBytes bytes = byte_rules::load_up_to_sixteen(stem.data(), head);
    const std::uint64_t high =
        bytes.high | StemCache::key_size_byte(std::min<std::size_t>(stem.size(), 254));
    const bool whole = head == stem.size();
    return {bytes.low, high,
            whole ? byte_rules::hash_sixteen_bytes(bytes.low, high) : byte_rules::hash_bytes(stem),
            whole};
  }

  // A word not found, stemmed: where its stem lies in `batch_stems` and its key, or that it
  // was rejected. No member initialisers: a batch's array of them is left unfilled.
  struct Stemmed {
    std::size_t begin;
    std::size_t size;
    StemKey key;
    bool rejected;
    bool same;  // the stem is the word's own bytes
  };

  // Stems a word not found into `batch_stems` after what the batch's words before it left
  // there and, with `fetch`, fetches the line where its stem is looked for: a batch's stems
  // are all made before the first is numbered, so that those lines' cache misses overlap.
  Stemmed stem_missed(std::string_view word_bytes, const StemCache::Probe& probe, std::size_t begin,
                      bool fetch) {
    const char* const word = word_bytes.data();
    const std::size_t size = word_bytes.size();
    const std::size_t room = transformer.growth_factor() * size + StemCache::read_and_write_slack;
    if (batch_stems.size() < begin + room) batch_stems.resize(2 * (begin + room));
    char* const stem = batch_stems.data() + begin;
    const int stemmed = transformer.stem_uncounted(probe, word, size, stem);
    if (stemmed == StemCache::rejected) return {begin, 0, StemKey{}, true, false};
    std::size_t stem_size = static_cast<std::size_t>(stemmed);
    if (transformer.rewrites_stems())
      stem_size = transformer.finish_stem(word, size, stem, stem_size);
    const bool same = stem_size == size && std::memcmp(stem, word, size) == 0;
    const StemKey key = stem_key({stem, stem_size});
    if (fetch) prefetch_stem(key);
    return {begin, stem_size, key, false, same};
  }

  // The number of a word not found, stemmed by stem_missed (with `unchanged` when the stem is
  // the word), or `rejected`, remembered for the next time if the word is short. A word met
  // earlier in its batch has its number already.
  std::uint32_t add(const WordKey& key, const Stemmed& stemmed) {
    std::uint32_t number = 0;
    if (find(key, number)) return number;
    if (stemmed.rejected) {
      number = Stemmer::DistinctStems::rejected;
    } else {
      const std::string_view stem(batch_stems.data() + stemmed.begin, stemmed.size);
      number = number_of_stem(stem, stemmed.key) |
               (stemmed.same ? Stemmer::DistinctStems::unchanged : 0);
    }
    if (key.high != 0) remember(key, number);
    return number;
  }

  void remember(const WordKey& key, std::uint32_t number) {
    if (word_count + 1 > max_words_per_bucket * word_buckets.size()) grow_words();
    const std::size_t mask = word_buckets.size() - 1;
    for (std::size_t index = bucket_of(key.hash, mask);; index = (index + 1) & mask) {
      WordBucket& bucket = word_buckets[index];
      for (std::size_t k = 0; k < WordBucket::entries; ++k) {
        if (bucket.high[k] != 0) continue;
        bucket.low[k] = key.low;
        bucket.high[k] = key.high;
        bucket.number[k] = number;
        ++word_count;
        return;
      }
    }
  }

  void prefetch_stem(const StemKey& key) const {
    __builtin_prefetch(&stem_slots[slot_of(key.hash, stem_slots.size() - 1)]);
  }

  // The number of `stem`, whose key is `key`, added if it is new.
  std::uint32_t number_of_stem(std::string_view stem, const StemKey& key) {
    std::size_t mask = stem_slots.size() - 1;
    std::size_t index = slot_of(key.hash, mask);
    for (;; index = (index + 1) & mask) {
      const StemSlot& slot = stem_slots[index];
      if (slot.number_after == 0) break;
      if (slot.high == key.high && slot.low == key.low &&
          (key.whole || stem_at(slot.number_after - 1) == stem)) {
        return slot.number_after - 1;
      }
    }
    if (stem_ends.size() >= Stemmer::DistinctStems::unchanged - 1) {
      throw std::length_error("stemkit: DistinctStems holds 2^31 - 1 stems");
    }
    const auto number = static_cast<std::uint32_t>(stem_ends.size());
    stem_bytes.append(stem);
    stem_ends.push_back(stem_bytes.size());
    if (2 * stem_ends.size() > stem_slots.size()) {
      grow_stems();
      mask = stem_slots.size() - 1;
      index = slot_of(key.hash, mask);
      while (stem_slots[index].number_after != 0) index = (index + 1) & mask;
    }
    stem_slots[index] = StemSlot{key.low, key.high, number + 1, 0};
    return number;
  }

  [[nodiscard]] std::string_view stem_at(std::uint32_t number) const {
    const std::size_t begin = number == 0 ? 0 : stem_ends[number - 1];
    return std::string_view(stem_bytes).substr(begin, stem_ends[number] - begin);
  }

  // Empties the tables, keeping their size: a caller that clears to bound its memory fills
  // them again to about that size.
  void clear() noexcept {
    std::fill(word_buckets.begin(), word_buckets.end(), WordBucket{});
    word_count = 0;
    std::fill(stem_slots.begin(), stem_slots.end(), StemSlot{});
    stem_ends.clear();
    stem_bytes.clear();
  }

  // A slot from the hash's top bits, which its last multiply mixes best.
  static std::size_t slot_of(std::uint64_t hash, std::size_t mask) {
    return static_cast<std::size_t>(hash >> 40) & mask;
  }

  void grow_words() {
    WordBuckets old(2 * word_buckets.size());
    old.swap(word_buckets);
    word_count = 0;
    for (const WordBucket& bucket : old) {
      for (std::size_t k = 0; k < WordBucket::entries && bucket.high[k] != 0; ++k) {
        remember({bucket.low[k], bucket.high[k],
                  byte_rules::hash_sixteen_bytes(bucket.low[k], bucket.high[k])},
                 bucket.number[k]);
      }
    }
  }

  void grow_stems() {
    ZeroedTable<StemSlot> old(2 * stem_slots.size());
    old.swap(stem_slots);
    const std::size_t mask = stem_slots.size() - 1;
    for (const StemSlot& slot : old) {
      if (slot.number_after == 0) continue;
      std::size_t index = slot_of(stem_hash(slot), mask);
      while (stem_slots[index].number_after != 0) index = (index + 1) & mask;
      stem_slots[index] = slot;
    }
  }

  // Words remembered, three to a line of the processor's cache: each word's key and
  // number, entries filled in order (a zero `high` is a free entry).
  struct WordBucket {
    static constexpr std::size_t entries = 3;
    std::uint64_t low[entries] = {};
    std::uint64_t high[entries] = {};
    std::uint32_t number[entries] = {};
    std::uint32_t unused = 0;
  };
  static_assert(sizeof(WordBucket) == ZeroedTable<WordBucket>::line_bytes);
  // Buckets that each lie on one line.
  using WordBuckets = ZeroedTable<WordBucket>;
  // Buckets grow once they hold this many words each, on average.
  static constexpr std::size_t max_words_per_bucket = 2;

  static std::size_t bucket_of(std::uint64_t hash, std::size_t mask) { return slot_of(hash, mask); }

  struct StemSlot {
    std::uint64_t low = 0;  // the stem's key
    std::uint64_t high = 0;
    std::uint32_t number_after = 0;  // the stem's number plus one; 0 for a free slot
    std::uint32_t unused = 0;
  };
  static constexpr std::size_t first_slots = 256;

  // The hash of a slot's stem: from its key alone when the key holds every byte of it (its
  // last byte counts the stem's size), so that growing reads no stem's bytes, each a cache
  // miss, but a long one's.
  [[nodiscard]] std::uint64_t stem_hash(const StemSlot& slot) const {
    constexpr std::uint64_t size_byte = std::uint64_t{0xFF} << 56;
    if ((slot.high & size_byte) <= StemCache::key_size_byte(StemCache::longest_cached_word)) {
      return byte_rules::hash_sixteen_bytes(slot.low, slot.high);
    }
    return stem_key(stem_at(slot.number_after - 1)).hash;
  }

  std::shared_ptr<const StemmerState> stemmer;
  std::shared_ptr<const ReadableFormsState> readable;  // null for none
  engine::ChunkTransformer transformer;
  WordBuckets word_buckets{first_slots / 2};
  std::size_t word_count = 0;
  ZeroedTable<StemSlot> stem_slots{first_slots};
  std::string stem_bytes;              // every stem, one after another
  std::vector<std::size_t> stem_ends;  // where stem i ends in stem_bytes
  std::string batch_stems;             // where a batch's stems are made
};

}  // namespace detail

Stemmer::DistinctStems::DistinctStems(std::unique_ptr<detail::DistinctStemsState> state)
    : state_(std::move(state)) {}
Stemmer::DistinctStems::DistinctStems(DistinctStems&&) noexcept = default;
Stemmer::DistinctStems& Stemmer::DistinctStems::operator=(DistinctStems&&) noexcept = default;
Stemmer::DistinctStems::~DistinctStems() = default;

Stemmer::DistinctStems Stemmer::distinct_stems(TextOptions options) const {
  return DistinctStems(std::make_unique<detail::DistinctStemsState>(
      state_, options.keep_case, std::move(options.readable.state_)));
}

void Stemmer::DistinctStems::stem_words(std::span<const std::string_view> words,
                                        std::span<std::uint32_t> numbers) {
  if (words.size() != numbers.size()) {
    throw std::invalid_argument(
        "stemkit: DistinctStems::stem_words: " + std::to_string(words.size()) +
        " words but room for " + std::to_string(numbers.size()) + " numbers");
  }
  detail::DistinctStemsState& state = *state_;
  // A batch of words' buckets fetched before the first is looked in, and the stem cache's
  // lines of those not found, so that their cache misses overlap.
  using State = detail::DistinctStemsState;
  constexpr std::size_t batch_size = 32;
  State::WordKey keys[batch_size];
  std::size_t missed[batch_size];
  engine::StemCache::Probe probes[batch_size];
  State::Stemmed stemmed[batch_size];
  for (std::size_t first = 0; first < words.size(); first += batch_size) {
    const std::span<const std::string_view> batch =
        words.subspan(first, std::min(batch_size, words.size() - first));
    for (std::size_t k = 0; k < batch.size(); ++k) {
      keys[k] = State::key_of(batch[k]);
      state.prefetch(keys[k]);
    }
    std::size_t misses = 0;
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (!state.find(keys[k], numbers[first + k])) missed[misses++] = k;
    }
    for (std::size_t m = 0; m < misses; ++m) {
      probes[m] = state.probe(batch[missed[m]], keys[missed[m]]);
      state.stemmer->cache.prefetch(probes[m]);
    }
    if (misses == 1) {  // nothing to overlap, as for a single word
      const std::size_t k = missed[0];
      numbers[first + k] = state.add(keys[k], state.stem_missed(batch[k], probes[0], 0, false));
      continue;
    }
    // Each word not found stemmed, then numbered: the stems' lines fetched in between.
    std::size_t stems_end = 0;
    for (std::size_t m = 0; m < misses; ++m) {
      stemmed[m] = state.stem_missed(batch[missed[m]], probes[m], stems_end, true);
      stems_end += stemmed[m].size;
    }
    for (std::size_t m = 0; m < misses; ++m) {
      const std::size_t k = missed[m];
      numbers[first + k] = state.add(keys[k], stemmed[m]);
    }
  }
}

std::string_view Stemmer::DistinctStems::operator[](std::uint32_t number) const noexcept {
  return state_->stem_at(number);
}

std::size_t Stemmer::DistinctStems::size() const noexcept {
  return state_->stem_ends.size();
}

std::size_t Stemmer::DistinctStems::stem_bytes() const noexcept {
  return state_->stem_bytes.size();
}

std::size_t Stemmer::DistinctStems::words() const noexcept {
  return state_->word_count;
}

void Stemmer::DistinctStems::clear() noexcept {
  state_->clear();
}

}  // namespace stemkit
