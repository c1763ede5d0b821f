// The tokenizer's table of letters and marks says what utf8proc's Unicode data says, for
// every code point.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>

#include "text/tools/letter_categories.hpp"
#include "text/unicode_letters.hpp"

namespace stemkit::text {
namespace {

TEST(LetterTable, AgreesWithTheUnicodeDataOnEveryCodePoint) {
  int disagreements = 0;
  for (std::int32_t code_point = 0; code_point < 0x110000; ++code_point) {
    if (is_letter_or_mark(static_cast<char32_t>(code_point)) !=
        utf8proc_letter_or_mark(code_point)) {
      if (++disagreements <= 10) ADD_FAILURE() << "U+" << std::hex << code_point;
    }
  }
  EXPECT_EQ(disagreements, 0);
  for (const char32_t beyond : {char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(is_letter_or_mark(beyond));
  }
}

}  // namespace
}  // namespace stemkit::text
