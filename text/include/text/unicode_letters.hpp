// The native classifier for the tokenizer: which code points are letters or marks, read from
// a table generated from the Unicode data (text/letter_table.inc), so that it needs no
// library of its own.
#ifndef STEMKIT_TEXT_UNICODE_LETTERS_HPP
#define STEMKIT_TEXT_UNICODE_LETTERS_HPP

namespace stemkit::text {

// Whether the code point's general category is a letter (L*) or a mark (M*).
bool is_letter_or_mark(char32_t code_point);

}  // namespace stemkit::text

#endif  // STEMKIT_TEXT_UNICODE_LETTERS_HPP
