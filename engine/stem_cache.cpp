#include "engine/stem_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace stemkit::engine {

static_assert(std::endian::native == std::endian::little,
              "the cache packs words and tails as little-endian words");
static_assert(__atomic_always_lock_free(sizeof(std::uint64_t), nullptr),
              "the cache's lines are read and written with 64-bit atomics");

// The lines are looked up at random: see ZeroedPages.
StemCache::StemCache(std::size_t bytes)
    : line_bits_(static_cast<int>(std::bit_width(std::max<std::size_t>(bytes / sizeof(Line), 1))) -
                 1),
      memory_(sizeof(Line) << line_bits_),
      lines_(static_cast<Line*>(memory_.data())) {}

void StemCache::remember(const Probe& probe, std::size_t size, const char* stem,
                         std::size_t stem_size) {
  if (probe.line == nullptr) return;
  std::uint64_t packed = size + 1;
  if (stem == nullptr) {
    packed |= rejected_tail << 16;
  } else {
    // The stem is the folded word's first `keep` bytes and a short tail. The bytes they share
    // are counted from the first that differs, without a loop whose end is a mispredicted
    // branch.
    const PaddingMasks& masks = padding_masks[std::min<std::size_t>(stem_size, 16)];
    const std::uint64_t low_differs =
        (probe.low | 0x2020202020202020ULL) ^ (byte_rules::load_u64(stem) & masks.low);
    const std::uint64_t high_differs =
        (probe.high | 0x2020202020202020ULL) ^ (byte_rules::load_u64(stem + 8) & masks.high);
    const auto shared = static_cast<std::size_t>(
        low_differs != 0 ? std::countr_zero(low_differs) / 8
                         : 8 + std::countr_zero(high_differs | (std::uint64_t{1} << 63)) / 8);
    const std::size_t keep = std::min({shared, stem_size, size});
    const std::size_t tail_size = stem_size - keep;
    if (tail_size > longest_cached_tail) return;
    std::uint64_t tail = 0;
    std::memcpy(&tail, stem + keep, tail_size);
    packed |= std::uint64_t{keep} << 8 | std::uint64_t{tail_size} << 16 | tail << 24;
  }
  Line& line = *probe.line;
  std::uint64_t sequence = load(line.sequence, std::memory_order_relaxed);
  if ((sequence & 1) != 0 || !compare_exchange_acquire(line.sequence, sequence, sequence + 1)) {
    return;
  }
  // Release stores: a reader that sees any of them sees the odd sequence number too.
  Slot& first = line.slots[0];
  Slot& second = line.slots[1];
  store(second.word_low, load(first.word_low, std::memory_order_relaxed),
        std::memory_order_release);
  store(second.word_high, load(first.word_high, std::memory_order_relaxed),
        std::memory_order_release);
  store(second.stem, load(first.stem, std::memory_order_relaxed), std::memory_order_release);
  store(first.word_low, probe.low, std::memory_order_release);
  store(first.word_high, probe.high, std::memory_order_release);
  store(first.stem, packed, std::memory_order_release);
  store(line.sequence, sequence + 2, std::memory_order_release);
}

}  // namespace stemkit::engine
