// The --text rule for the WebAssembly module: a text's words replaced by their stems, and
// where each run of the text went in the output.
#ifndef STEMKIT_WEB_TEXT_SEGMENTS_HPP
#define STEMKIT_WEB_TEXT_SEGMENTS_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stemkit::web {

// 1 when a code point's general category is L* or M*, else 0.
using LetterOrMark = std::int32_t (*)(std::uint32_t code_point);

// What became of a run of the text.
enum class SegmentKind : std::uint32_t {
  other = 0,    // bytes between words, copied
  stemmed = 1,  // a word of ASCII letters, replaced by its stem
  kept = 2,     // a word holding other letters or bytes that are not UTF-8, copied
};

// Appends the stemmed text to `out` and five numbers a run to `segments`: its kind, its
// start and end in `text`, and its start and end in `out`.
void stem_text(std::string_view text, LetterOrMark letter_or_mark, std::string& out,
               std::vector<std::uint32_t>& segments);

}  // namespace stemkit::web

#endif  // STEMKIT_WEB_TEXT_SEGMENTS_HPP
