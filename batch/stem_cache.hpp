// A small per-thread memo of stems, so that the stemmer runs once for each frequent word.
#ifndef STEMKIT_BATCH_STEM_CACHE_HPP
#define STEMKIT_BATCH_STEM_CACHE_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "stemkit/stemmer.hpp"

namespace stemkit::batch {

// Direct-mapped: each word has one slot, chosen by a cheap hash of its bytes, and a new word
// evicts the old one. A slot keeps the word and its stem inline, so a hit costs one hash,
// one compare and one copy. Words longer than a slot holds go to the stemmer every time.
class StemCache {
 public:
  static constexpr std::size_t longest_cached_word = 30;
  static constexpr int rejected = -1;

  StemCache() : slots_(std::make_unique<Slot[]>(slot_count)) {
    for (std::size_t i = 0; i < slot_count; ++i) slots_[i].word_size = empty_slot;
  }

  // Writes the stem of word[0, size) to `out`, which has room for `size` bytes, and returns
  // its length; returns `rejected` when the stemmer rejects the word (a NUL byte in it too).
  // `on_new_word(word, size)` is called for each accepted word not found in the cache.
  template <typename OnNewWord>
  int stem(const char* word, std::size_t size, char* out, OnNewWord&& on_new_word) {
    if (size > longest_cached_word) return stem_uncached(word, size, out, on_new_word);
    const std::uint64_t hash = hash_word(word, size);
    Slot& slot = slots_[hash >> (64 - slot_bits)];
    if (slot.word_size == size && std::memcmp(slot.word, word, size) == 0) {
      if (slot.stem_size == rejected_slot) return rejected;
      std::memcpy(out, slot.stem, slot.stem_size);
      return slot.stem_size;
    }
    char buffer[longest_cached_word + 1];
    std::memcpy(buffer, word, size);
    buffer[size] = '\0';
    const bool accepted = std::memchr(word, '\0', size) == nullptr && stem_word(buffer) == 1;
    slot.word_size = static_cast<std::uint8_t>(size);
    std::memcpy(slot.word, word, size);
    if (!accepted) {
      slot.stem_size = rejected_slot;
      return rejected;
    }
    on_new_word(word, size);
    const std::size_t stem_size = std::strlen(buffer);
    slot.stem_size = static_cast<std::uint8_t>(stem_size);
    std::memcpy(slot.stem, buffer, stem_size);
    std::memcpy(out, slot.stem, stem_size);
    return static_cast<int>(stem_size);
  }

  // The cheap hash that picks a slot: the first and last bytes of the word and its length.
  static std::uint64_t hash_word(const char* word, std::size_t size) {
    std::uint64_t mixed = size;
    if (size >= 8) {
      mixed ^= load64(word) ^ (load64(word + size - 8) * 0x9E3779B97F4A7C15ULL);
    } else if (size >= 4) {
      mixed ^= load32(word) | (std::uint64_t{load32(word + size - 4)} << 32);
    } else if (size > 0) {
      mixed ^= std::uint64_t{static_cast<unsigned char>(word[0])} << 8 |
               std::uint64_t{static_cast<unsigned char>(word[size / 2])} << 16 |
               std::uint64_t{static_cast<unsigned char>(word[size - 1])} << 24;
    }
    mixed *= 0xFF51AFD7ED558CCDULL;
    return mixed ^ (mixed >> 29);
  }

 private:
  static constexpr int slot_bits = 14;
  static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
  static constexpr std::uint8_t empty_slot = 0xFF;
  static constexpr std::uint8_t rejected_slot = 0xFF;

  struct Slot {
    std::uint8_t word_size;
    std::uint8_t stem_size;
    char word[longest_cached_word + 1];
    char stem[longest_cached_word + 1];
  };

  static std::uint64_t load64(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  static std::uint32_t load32(const char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

  template <typename OnNewWord>
  int stem_uncached(const char* word, std::size_t size, char* out, OnNewWord& on_new_word) {
    if (std::memchr(word, '\0', size) != nullptr) return rejected;
    long_word_.assign(word, size);
    if (stem_word(long_word_.data()) != 1) return rejected;
    on_new_word(word, size);
    const std::size_t stem_size = std::strlen(long_word_.c_str());
    std::memcpy(out, long_word_.data(), stem_size);
    return static_cast<int>(stem_size);
  }

  std::unique_ptr<Slot[]> slots_;
  std::string long_word_;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_STEM_CACHE_HPP
