/*
 * Tests code points against a two-level bit table, 256 to a block.
 */
#include "text/unicode_letters.hpp"

#include <cstdint>

namespace stemkit::text {
namespace {

#include "letter_table.inc"

}  // namespace

bool is_letter_or_mark(char32_t code_point) {
  if (code_point >= 0x110000) return false;
  // U+0141 reads block_of[1], word 1, bit 1.
  const std::uint64_t bits = blocks[block_of[code_point >> 8]][(code_point >> 6) & 3];
  return ((bits >> (code_point & 63)) & 1) != 0;
}

}  // namespace stemkit::text
