#include "text_writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "stemkit/stemmer.hpp"
#include "text/text_rule.hpp"
#include "word_bytes.hpp"

namespace stemkit::web {
namespace {

// The first carriage return in bytes[from, size), or `size`. Gaps are mostly a byte or two,
// too short to be worth a call to memchr.
std::size_t find_carriage_return(const char* bytes, std::size_t from, std::size_t size) {
  if (size - from > 32) {
    const void* found = std::memchr(bytes + from, '\r', size - from);
    return found == nullptr ? size
                            : static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
  }
  while (from < size && bytes[from] != '\r') ++from;
  return from;
}

}  // namespace

OutputBuffer::~OutputBuffer() {
  release();
}

void OutputBuffer::release() noexcept {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void OutputBuffer::grow(std::size_t more) {
  const std::size_t wanted = std::max({size_ + more, 2 * capacity_, std::size_t{4096}});
  auto* grown = static_cast<char*>(std::realloc(data_, wanted));
  if (grown == nullptr) __builtin_trap();  // stemkit.js starts a fresh instance
  data_ = grown;
  capacity_ = wanted;
}

void OutputBuffer::copy(char* to, const char* from, std::size_t size) {
  // Two overlapping loads cover any size between one and two of their width.
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    const std::uint64_t head = load64(from);
    const std::uint64_t tail = load64(from + size - 8);
    store64(to, head);
    store64(to + size - 8, tail);
  } else if (size >= 4) {
    const std::uint32_t head = load32(from);
    const std::uint32_t tail = load32(from + size - 4);
    store32(to, head);
    store32(to + size - 4, tail);
  } else if (size != 0) {
    const char first = from[0];
    const char middle = from[size / 2];
    const char last = from[size - 1];
    to[0] = first;
    to[size / 2] = middle;
    to[size - 1] = last;
  }
}

void StemMemo::append_stem(const char* word, std::size_t size, bool padded, OutputBuffer& out) {
  if (size == 0 || size > longest_word) {
    std::string stem;
    text::append_stemmed_word(std::string_view(word, size), true, stem);
    out.append(stem.data(), stem.size());
    return;
  }
  std::uint64_t key_low = 0;
  std::uint64_t key_high = 0;
  if (padded) {
    key_low = load64(word) & low_bytes(size);
    key_high = size > 8 ? load64(word + 8) & low_bytes(size - 8) : 0;
  } else {
    std::array<char, 2 * sizeof(std::uint64_t)> key{};
    OutputBuffer::copy(key.data(), word, size);
    key_low = load64(key.data());
    key_high = load64(key.data() + 8);
  }
  // Letters only, so setting each byte's 0x20 bit folds them to lower case.
  constexpr std::uint64_t case_bits = 0x2020202020202020ULL;
  key_low |= case_bits & low_bytes(size);
  key_high |= size > 8 ? case_bits & low_bytes(size - 8) : 0;
  const std::uint64_t hash = (key_low * 0x9E3779B97F4A7C15ULL) ^ (key_high * 0xC2B2AE3D27D4EB4FULL);
  Set& set = sets_[hash >> (64 - set_bits)];
  Line* line = &set.lines[0];
  if (line->key_low != key_low || line->key_high != key_high) {
    Line& second = set.lines[1];
    if (second.key_low == key_low && second.key_high == key_high) {
      std::swap(set.lines[0], second);  // seen twice now: the first line
    } else {
      std::array<char, 2 * sizeof(std::uint64_t)> stem{};  // a NUL after the longest word
      store64(stem.data(), key_low);
      store64(stem.data() + 8, key_high);
      stem_word(stem.data());  // letters only, so always accepted
      second.stem_size = static_cast<std::uint8_t>(std::strlen(stem.data()));
      std::memcpy(second.stem.data(), stem.data(), longest_word);
      second.key_low = key_low;
      second.key_high = key_high;
      line = &second;
    }
  }
  // The line's 16 bytes from its stem on (the stem, its padding and its size) in two stores;
  // only the stem's bytes are kept.
  static_assert(sizeof(Line::stem) + sizeof(Line::stem_size) == 2 * sizeof(std::uint64_t));
  char* const to = out.room(2 * sizeof(std::uint64_t));
  store64(to, load64(line->stem.data()));
  store64(to + sizeof(std::uint64_t), load64(line->stem.data() + sizeof(std::uint64_t)));
  out.keep(line->stem_size);
}

void TextWriter::copy_gap(const char* bytes, std::size_t size) {
  // As stem_text does: a carriage return right before a line feed is dropped. One at the end
  // of these bytes waits for the next.
  std::size_t from = 0;
  if (carriage_return_held_ && size != 0) {
    carriage_return_held_ = false;
    if (bytes[0] != '\n') out_.push_back('\r');
  }
  for (;;) {
    const std::size_t at = find_carriage_return(bytes, from, size);
    out_.append(bytes + from, at - from);
    if (at == size) return;
    if (at + 1 == size) {
      carriage_return_held_ = true;
      return;
    }
    if (bytes[at + 1] != '\n') out_.push_back('\r');
    from = at + 1;
  }
}

void TextWriter::record(SegmentKind kind, std::size_t in_start, std::size_t in_end,
                        std::size_t out_start) {
  segments_->insert(segments_->end(),
                    {static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(in_start),
                     static_cast<std::uint32_t>(in_end), static_cast<std::uint32_t>(out_start),
                     static_cast<std::uint32_t>(out_.size())});
}

}  // namespace stemkit::web
