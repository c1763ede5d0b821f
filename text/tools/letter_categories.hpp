// Which Unicode general categories make a letter or a mark for the tokenizer: the one rule
// that both the table's generator and the test holding the table to utf8proc use.
#ifndef STEMKIT_TEXT_TOOLS_LETTER_CATEGORIES_HPP
#define STEMKIT_TEXT_TOOLS_LETTER_CATEGORIES_HPP

#include <utf8proc.h>

#include <cstdint>

namespace stemkit::text {

inline bool utf8proc_letter_or_mark(std::int32_t code_point) {
  switch (utf8proc_category(code_point)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

}  // namespace stemkit::text

#endif  // STEMKIT_TEXT_TOOLS_LETTER_CATEGORIES_HPP
