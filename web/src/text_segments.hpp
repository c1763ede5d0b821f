// The text rule of `stemkit --text`, with a map of where each run of the text went: what the
// playground needs to show a text stemmed and let each word be explained.
#ifndef STEMKIT_WEB_TEXT_SEGMENTS_HPP
#define STEMKIT_WEB_TEXT_SEGMENTS_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tokenizer.hpp"

namespace stemkit::web {

// What became of a run of the text.
enum class SegmentKind : std::uint32_t {
  other = 0,    // bytes between words, copied (but a carriage return before a line feed)
  stemmed = 1,  // a word of ASCII letters, replaced by its stem
  kept = 2,     // a word holding other letters or bytes that are not UTF-8, copied
};

// Appends to `out` what stemkit::text::stem_text makes of `text`, and five numbers a run to
// `segments`: its kind, its start and end in `text`, and its start and end in `out`.
void segment_text(std::string_view text, text::LetterOrMarkClassifier is_letter_or_mark,
                  std::string& out, std::vector<std::uint32_t>& segments);

}  // namespace stemkit::web

#endif  // STEMKIT_WEB_TEXT_SEGMENTS_HPP
