// The rule for running text: each word made of ASCII letters alone becomes its stem; every
// other word, and every byte between words, is kept as it was.
#ifndef STEMKIT_TEXT_TEXT_RULE_HPP
#define STEMKIT_TEXT_TEXT_RULE_HPP

#include <string>
#include <string_view>

#include "tokenizer.hpp"

namespace stemkit::text {

// Appends what the text rule makes of one word: its stem when `ascii_letters_only`, else the
// word unchanged.
void append_stemmed_word(std::string_view word, bool ascii_letters_only, std::string& out);

// Applies the text rule to a whole string: words as above, a carriage return right before a
// line feed dropped, every other byte copied.
std::string stem_text(std::string_view text, LetterOrMarkClassifier is_letter_or_mark);

}  // namespace stemkit::text

#endif  // STEMKIT_TEXT_TEXT_RULE_HPP
