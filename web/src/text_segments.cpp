#include "text_segments.hpp"

#include <cstddef>

#include "stemkit/stemmer.hpp"

namespace stemkit::web {
namespace {

// TEMPORARY: a scanner for word runs, until the text tokeniser of the stemkit filter lands
// and this file becomes an adapter over it.

// The length of the well-formed UTF-8 sequence starting at `at`, with its code point, or 0
// when the byte there starts none.
std::size_t utf8_sequence(std::string_view text, std::size_t at, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const std::size_t left = text.size() - at;
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code_point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code_point = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return 0;
    code_point = (code_point << 6) | (next & 0x3f);
  }
  return length;
}

bool is_ascii_letter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

}  // namespace

void stem_text(std::string_view text, LetterOrMark letter_or_mark, std::string& out,
               std::vector<std::uint32_t>& segments) {
  std::string word;
  std::size_t run_start = 0;
  bool in_word = false;
  bool ascii_only = true;

  const auto end_run = [&](std::size_t at) {
    if (at == run_start) return;
    const std::string_view run = text.substr(run_start, at - run_start);
    const auto out_start = static_cast<std::uint32_t>(out.size());
    SegmentKind kind = SegmentKind::other;
    if (in_word && ascii_only) {
      word.assign(run);
      stem_word(word.data());
      out.append(word.c_str());
      kind = SegmentKind::stemmed;
    } else {
      out.append(run);
      if (in_word) kind = SegmentKind::kept;
    }
    segments.insert(
        segments.end(),
        {static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(run_start),
         static_cast<std::uint32_t>(at), out_start, static_cast<std::uint32_t>(out.size())});
    run_start = at;
  };

  std::size_t at = 0;
  while (at < text.size()) {
    const char byte = text[at];
    std::size_t length = 1;
    bool word_part = false;
    bool ascii_letter = false;
    if (static_cast<unsigned char>(byte) < 0x80) {
      ascii_letter = is_ascii_letter(byte);
      word_part = ascii_letter;
    } else {
      std::uint32_t code_point = 0;
      length = utf8_sequence(text, at, code_point);
      // A byte that starts no well-formed sequence belongs to a word on its own.
      word_part = length == 0 || letter_or_mark(code_point) != 0;
      if (length == 0) length = 1;
    }
    if (word_part != in_word) {
      end_run(at);
      in_word = word_part;
      ascii_only = true;
    }
    if (word_part && !ascii_letter) ascii_only = false;
    at += length;
  }
  end_run(at);
}

}  // namespace stemkit::web
