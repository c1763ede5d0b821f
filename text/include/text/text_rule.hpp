// The rule for running text, word by word: each word made of ASCII letters alone becomes its
// stem; every other word is kept as it was. (A whole text goes through the engine's text
// transform, engine/transform.hpp, or Stemmer::stem_text.)
#ifndef STEMKIT_TEXT_TEXT_RULE_HPP
#define STEMKIT_TEXT_TEXT_RULE_HPP

#include <string>
#include <string_view>

namespace stemkit::text {

// Appends what the text rule makes of one word: its stem when `ascii_letters_only`, else the
// word unchanged.
void append_stemmed_word(std::string_view word, bool ascii_letters_only, std::string& out);

}  // namespace stemkit::text

#endif  // STEMKIT_TEXT_TEXT_RULE_HPP
