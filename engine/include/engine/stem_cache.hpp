// A memo of stems that all worker threads share, so that the stemmer runs about once for
// each distinct word of a corpus, however many threads there are.
#ifndef STEMKIT_ENGINE_STEM_CACHE_HPP
#define STEMKIT_ENGINE_STEM_CACHE_HPP

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bytes/bytes.hpp"
#include "engine/zeroed_pages.hpp"

namespace stemkit::engine {

// The size of a stem cache shared by many threads (a run's workers, a library Stemmer's
// callers): room for about half a million words, most of the distinct words of a large
// English corpus.
inline constexpr std::size_t shared_stem_cache_bytes = std::size_t{16} << 20;

// Lines of 64 bytes, picked by a cheap hash of the word, each with two slots and a sequence
// number. A slot holds the word (up to 14 bytes, zero-padded to 16, its size in the last
// byte) and its stem as "keep the first `keep` letters of the word, folded, then add `tail`"
// with a tail of up to 4 bytes, which covers every stem that suffix stripping makes from a
// word of that length in practice; other stems are simply not cached. A new word goes into
// the first slot and pushes the older one into the second. Hits only read, so the lines of
// frequent words stay shared between the processors' caches.
//
// Readers and writers may meet on a line at any time: a writer makes the sequence number
// odd while it writes, and a reader that sees it odd, or changed across its reads, treats the
// lookup as a miss. Every field is a word read with acquire and written with release order
// (plain moves on x86-64), which orders them after and before the sequence number.
class StemCache {
  struct Line;

 public:
  static constexpr std::size_t longest_cached_word = 14;
  static constexpr std::size_t longest_cached_tail = 4;
  // lookup() reads up to 16 bytes from the word and writes up to 20 at `out`, whatever the
  // word's length: callers give it buffers with that much slack (ByteBuffer::slack).
  static constexpr std::size_t read_and_write_slack = 24;
  static constexpr int rejected = -1;
  static constexpr int missing = -2;

  // A cache of at most `bytes` bytes (rounded down to a power of two, at least one line).
  // Its memory comes zero-filled from the system, page by page as it is first used, so a
  // short run does not pay for setting it up; it never takes more than `bytes`.
  explicit StemCache(std::size_t bytes);

  // Where a word is looked for: its bytes, zero-padded to 16 with the last byte its size plus
  // one (so that words which differ only in trailing zero bytes differ, and no word looks
  // like an empty slot), and its line. Working this out for a batch of words first, with
  // prefetch(), lets the lines' cache misses overlap.
  struct Probe {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    Line* line = nullptr;  // null: too long for a slot
  };

  Probe probe(const char* word, std::size_t size) const {
    Probe probe;
    if (size > longest_cached_word) return probe;
    // Masks from a table rather than a branch on the size, which would often be mispredicted.
    return probe_loaded({byte_rules::load_u64(word) & padding_masks[size].low,
                         byte_rules::load_u64(word + 8) & padding_masks[size].high},
                        size);
  }

  // The same for a word of at most longest_cached_word bytes whose bytes, zero past its end,
  // the caller has read already (byte_rules::load_up_to_sixteen).
  Probe probe_loaded(byte_rules::SixteenBytes word, std::size_t size) const {
    Probe probe;
    probe.low = word.low;
    probe.high = word.high | key_size_byte(size);
    const std::uint64_t hash = byte_rules::hash_sixteen_bytes(probe.low, probe.high);
    // In two shifts, as a cache of one line has no bits to take and a shift by 64 is undefined.
    probe.line = &lines_[hash >> (63 - line_bits_) >> 1];
    return probe;
  }

  // The last byte of a probe's key for a word of `size` bytes: its size plus one.
  static constexpr std::uint64_t key_size_byte(std::size_t size) {
    return std::uint64_t{size + 1} << 56;
  }

  void prefetch(const Probe& probe) const {
    if (probe.line != nullptr) __builtin_prefetch(probe.line);
  }

  // For targets without a prefetch, such as WebAssembly (whose compiler drops
  // __builtin_prefetch): a load of the line that is kept (volatile) starts its fetch. Loads of
  // a batch's lines one after another, with nothing between them, wait for them together.
  void load_early(const Probe& probe) const {
    if (probe.line != nullptr) {
      static_cast<void>(*reinterpret_cast<const volatile std::uint64_t*>(&probe.line->sequence));
    }
  }

  // Writes the stem of the probed word at `out` and returns its length; returns `rejected`
  // for a word the stemmer rejects, `missing` when the word is not here.
  int lookup(const Probe& probe, char* out) const {
    if (probe.line == nullptr) return missing;
    const Line& line = *probe.line;
    const std::uint64_t sequence = load(line.sequence, std::memory_order_acquire);
    // Both slots are read and compared without a branch: which of them holds a word is
    // anybody's guess, and a mispredicted branch costs more than the loads. Acquire loads, so
    // that the second look at the sequence number comes after them.
    const Slot& first = line.slots[0];
    const Slot& second = line.slots[1];
    const std::uint64_t first_stem = load(first.stem, std::memory_order_acquire);
    const std::uint64_t second_stem = load(second.stem, std::memory_order_acquire);
    const std::uint64_t in_first = (load(first.word_low, std::memory_order_acquire) ^ probe.low) |
                                   (load(first.word_high, std::memory_order_acquire) ^ probe.high);
    const std::uint64_t in_second =
        (load(second.word_low, std::memory_order_acquire) ^ probe.low) |
        (load(second.word_high, std::memory_order_acquire) ^ probe.high);
    // A select by mask, which compilers keep free of branches.
    const std::uint64_t first_mask = std::uint64_t{0} - static_cast<std::uint64_t>(in_first == 0);
    const std::uint64_t stem = (first_stem & first_mask) | (second_stem & ~first_mask);
    // Misses and torn reads are rare: one test for all of them, summed up without branches.
    const std::uint64_t in_neither =
        static_cast<std::uint64_t>(in_first != 0) & static_cast<std::uint64_t>(in_second != 0);
    if ((in_neither | (sequence & 1) |
         (load(line.sequence, std::memory_order_relaxed) ^ sequence)) != 0) {
      return missing;
    }
    const auto keep = static_cast<std::size_t>((stem >> 8) & 0xFF);
    const auto tail_size = static_cast<std::size_t>((stem >> 16) & 0xFF);
    if (tail_size == rejected_tail) return rejected;
    // The word folded (accepted words are ASCII letters alone), then the tail over it. The
    // size in the last byte is past the stem, or under the tail.
    byte_rules::store_u64(out, probe.low | 0x2020202020202020ULL);
    byte_rules::store_u64(out + 8, probe.high | 0x2020202020202020ULL);
    byte_rules::store_u32(out + keep, static_cast<std::uint32_t>(stem >> 24));
    return static_cast<int>(keep + tail_size);
  }

  // Remembers the stem of the probed word: `stem` (its `stem_size` bytes, which may be read
  // 16 bytes long whatever their size), or that it was rejected when `stem` is null. Does
  // nothing when another thread is writing the line.
  void remember(const Probe& probe, std::size_t size, const char* stem, std::size_t stem_size);

 private:
  static constexpr std::uint64_t rejected_tail = 0xFF;

  // For each size up to 16, the masks that keep a word's bytes of its first 16 and clear the
  // rest.
  static_assert(longest_cached_word <= 15);
  struct PaddingMasks {
    std::uint64_t low;
    std::uint64_t high;
  };
  static constexpr std::array<PaddingMasks, 17> padding_masks = [] {
    std::array<PaddingMasks, 17> masks{};
    for (std::size_t size = 0; size <= 16; ++size) {
      const auto bytes = [](std::size_t count) {
        return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
      };
      masks[size] = {bytes(size), bytes(size < 8 ? 0 : size - 8)};
    }
    return masks;
  }();

  // Plain words, so that zero-filled memory is a cache of empty lines; always accessed
  // atomically (load() and store() below).
  struct Slot {
    std::uint64_t word_low;
    std::uint64_t word_high;
    // Bits 0-7 the word's size plus one (0: an empty slot), 8-15 `keep`, 16-23 the tail's
    // size, 24-55 the tail.
    std::uint64_t stem;
  };
  struct alignas(64) Line {
    std::uint64_t sequence;
    Slot slots[2];
  };

  // Atomic access through the compiler's builtins, as std::atomic_ref does it: the libc++ of
  // the WebAssembly build has no std::atomic_ref.
  static constexpr int builtin_order(std::memory_order order) {
    switch (order) {
      case std::memory_order_relaxed:
        return __ATOMIC_RELAXED;
      case std::memory_order_consume:
        return __ATOMIC_CONSUME;
      case std::memory_order_acquire:
        return __ATOMIC_ACQUIRE;
      case std::memory_order_release:
        return __ATOMIC_RELEASE;
      case std::memory_order_acq_rel:
        return __ATOMIC_ACQ_REL;
      case std::memory_order_seq_cst:
        break;
    }
    return __ATOMIC_SEQ_CST;
  }
  static std::uint64_t load(const std::uint64_t& field, std::memory_order order) {
    return __atomic_load_n(&field, builtin_order(order));
  }
  static void store(std::uint64_t& field, std::uint64_t value, std::memory_order order) {
    __atomic_store_n(&field, value, builtin_order(order));
  }
  // Puts `desired` in `field` if it holds `expected`, else reads into `expected` what it holds;
  // an acquire either way.
  static bool compare_exchange_acquire(std::uint64_t& field, std::uint64_t& expected,
                                       std::uint64_t desired) {
    return __atomic_compare_exchange_n(&field, &expected, desired, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_ACQUIRE);
  }

  int line_bits_ = 0;
  ZeroedPages memory_;  // all-zero bytes are a line whose sequence number is 0, its slots empty
  Line* lines_;
};

}  // namespace stemkit::engine

#endif  // STEMKIT_ENGINE_STEM_CACHE_HPP
