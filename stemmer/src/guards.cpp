/*
 * Judges a stem by its letters, and for the two final-e guards by its measure too; those share
 * ends_cvc and accept measure 1 alone.
 */
#include "guards.hpp"

#include <cstring>

#include "rule_engine.hpp"

namespace stemkit::detail {
namespace {

bool in_set(char letter, const LetterSet& set) noexcept {
  return set.holds(letter);
}

}  // namespace

std::int32_t guard_tests::has_vowel(const char* stem) noexcept {
  if (stem[0] == '\0') return 0;
  if (in_set(stem[0], vowels)) return 1;
  // A later y needs no look at the letter before it: had that been a vowel, the loop would have
  // returned already.
  for (const char* letter = stem + 1; *letter != '\0'; ++letter) {
    if (in_set(*letter, vowels_with_y)) return 1;
  }
  return 0;
}

std::int32_t ends_cvc(const char* word) noexcept {
  const std::size_t length = std::strlen(word);
  if (length < 2) return 0;
  const char* const end = word + length;
  if (in_set(end[-1], never_close_cvc)) return 0;
  if (!in_set(end[-2], vowels_with_y)) return 0;
  // No end[-3] exists here, so "at" gives 1.
  if (length == 2) return 1;
  return in_set(end[-3], vowels) ? 0 : 1;
}

std::int32_t guard_tests::needs_final_e(const char* stem) noexcept {
  if (word_measure(stem) != 1) return 0;
  return ends_cvc(stem);
}

std::int32_t guard_tests::may_drop_final_e(const char* stem) noexcept {
  // Not the negation of needs_final_e: at measure 0 or 2 both return 0.
  if (word_measure(stem) != 1) return 0;
  return ends_cvc(stem) == 0 ? 1 : 0;
}

std::int32_t guard_tests::stem_longer_than_one(const char* stem) noexcept {
  return stem[0] != '\0' && stem[1] != '\0' ? 1 : 0;
}

}  // namespace stemkit::detail
