#include "text_writer.hpp"

#include <cstring>
#include <string_view>

#include "stemkit/stemmer.hpp"
#include "text_rule.hpp"

namespace stemkit::web {
namespace {

std::uint64_t load64(const char* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

void StemMemo::append_stem(const char* word, std::size_t size, std::string& out) {
  if (size == 0 || size > longest_word) {
    text::append_stemmed_word(std::string_view(word, size), true, out);
    return;
  }
  // The word folded to lower case and padded with zeros: its key, read as two 64-bit words.
  std::array<char, 2 * sizeof(std::uint64_t)> key{};
  for (std::size_t i = 0; i < size; ++i) key[i] = static_cast<char>(word[i] | 0x20);
  const std::uint64_t low = load64(key.data());
  const std::uint64_t high = load64(key.data() + sizeof(std::uint64_t));
  const std::uint64_t hash = (low * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL);
  Line& line = lines_[(hash >> 40U) & (line_count - 1)];
  if (line.word_size != size || std::memcmp(line.word.data(), key.data(), size) != 0) {
    std::memcpy(line.stem.data(), key.data(), size);
    line.stem[size] = '\0';
    stem_word(line.stem.data());  // letters only, so always accepted
    line.stem_size = static_cast<std::uint8_t>(std::strlen(line.stem.data()));
    std::memcpy(line.word.data(), key.data(), size);
    line.word_size = static_cast<std::uint8_t>(size);
  }
  out.append(line.stem.data(), line.stem_size);
}

void TextWriter::gap(const char* bytes, std::size_t size) {
  if (!gap_open_) {
    gap_open_ = true;
    gap_start_ = in_;
    gap_out_start_ = out_.size();
  }
  in_ += size;
  // As stem_text does: a carriage return right before a line feed is dropped. One at the end
  // of these bytes waits for the next.
  std::size_t from = 0;
  if (carriage_return_held_ && size != 0) {
    carriage_return_held_ = false;
    if (bytes[0] != '\n') out_ += '\r';
  }
  for (;;) {
    const void* found = std::memchr(bytes + from, '\r', size - from);
    if (found == nullptr) {
      out_.append(bytes + from, size - from);
      return;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    out_.append(bytes + from, at - from);
    if (at + 1 == size) {
      carriage_return_held_ = true;
      return;
    }
    if (bytes[at + 1] != '\n') out_ += '\r';
    from = at + 1;
  }
}

void TextWriter::word(const char* bytes, std::size_t size, bool ascii_letters_only) {
  close_gap();
  const std::size_t out_start = out_.size();
  if (ascii_letters_only) {
    memo_.append_stem(bytes, size, out_);
  } else {
    out_.append(bytes, size);
  }
  record(ascii_letters_only ? SegmentKind::word : SegmentKind::kept, in_, in_ + size, out_start);
  in_ += size;
}

void TextWriter::close_gap() {
  if (!gap_open_) return;
  gap_open_ = false;
  if (carriage_return_held_) out_ += '\r';
  carriage_return_held_ = false;
  record(SegmentKind::other, gap_start_, in_, gap_out_start_);
}

void TextWriter::record(SegmentKind kind, std::size_t in_start, std::size_t in_end,
                        std::size_t out_start) {
  if (segments_ == nullptr) return;
  segments_->insert(segments_->end(),
                    {static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(in_start),
                     static_cast<std::uint32_t>(in_end), static_cast<std::uint32_t>(out_start),
                     static_cast<std::uint32_t>(out_.size())});
}

}  // namespace stemkit::web
