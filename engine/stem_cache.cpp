#include "engine/stem_cache.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

namespace stemkit::batch {

static_assert(std::endian::native == std::endian::little,
              "the cache packs words and tails as little-endian words");
static_assert(std::atomic_ref<std::uint64_t>::required_alignment <= alignof(std::uint64_t));

// All-zero bytes are a line whose sequence number is 0 and whose slots are empty. The lines
// are looked up at random, so they go in huge pages where the system has them: with small
// pages nearly every lookup of a rare word would also miss the TLB.
StemCache::StemCache(std::size_t bytes) : lines_(nullptr, Unmap{nullptr, 0}) {
  line_bits_ = static_cast<int>(std::bit_width(std::max<std::size_t>(bytes / sizeof(Line), 1))) - 1;
  const std::size_t size = sizeof(Line) << line_bits_;
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  const std::size_t mapped = size + huge_page;
  // An anonymous mapping takes no file: -1 is the descriptor that says so.
  // cppcheck-suppress invalidFunctionArg
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const std::size_t skip = (huge_page - address % huge_page) % huge_page;
  void* aligned = static_cast<char*>(memory) + skip;
  madvise(aligned, size, MADV_HUGEPAGE);  // a hint: without it, small pages serve as well
  lines_ = std::unique_ptr<Line[], Unmap>(static_cast<Line*>(aligned), Unmap{memory, mapped});
}

void StemCache::Unmap::operator()(Line* lines) const {
  if (lines != nullptr) munmap(mapping, bytes);
}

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
        (probe.low | 0x2020202020202020ULL) ^ (load64(stem) & masks.low);
    const std::uint64_t high_differs =
        (probe.high | 0x2020202020202020ULL) ^ (load64(stem + 8) & masks.high);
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
  if ((sequence & 1) != 0 ||
      !std::atomic_ref<std::uint64_t>(line.sequence)
           .compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire)) {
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

}  // namespace stemkit::batch
