// Guards: the extra conditions that some rows put on the stem they would leave. Each reads a
// NUL-terminated stem and returns 1 (true) or 0 (false); none writes the word. The rows name the
// four guards below; each is called like the test it holds.
#ifndef STEMKIT_GUARDS_HPP
#define STEMKIT_GUARDS_HPP

#include <cstdint>

#include "rule_engine.hpp"

namespace stemkit::detail {

// The letter sets the guards test besides `vowels` (rule_engine.hpp).
inline constexpr LetterSet vowels_with_y("aeiouy");
inline constexpr LetterSet never_close_cvc("aeiouwxy");

// 1 when the word ends consonant, vowel, consonant: the last letter not in "aeiouwxy", the
// one before it in "aeiouy", and (for three letters or more) the one before that not in
// "aeiou". Two-letter words test only the last two positions. No row names it; two guards
// use it.
std::int32_t ends_cvc(const char* word) noexcept;

// The tests the guards hold.
namespace guard_tests {
std::int32_t has_vowel(const char* stem) noexcept;
std::int32_t needs_final_e(const char* stem) noexcept;
std::int32_t may_drop_final_e(const char* stem) noexcept;
std::int32_t stem_longer_than_one(const char* stem) noexcept;
}  // namespace guard_tests

// 1 when the first letter is a, e, i, o or u, or a later letter is one of "aeiouy".
inline constexpr RuleGuard has_vowel{"has_vowel", GuardKind::has_vowel, guard_tests::has_vowel};

// 1 when the stem has measure exactly 1 and ends_cvc holds: an "e" belongs back on it.
inline constexpr RuleGuard needs_final_e{"needs_final_e", GuardKind::needs_final_e,
                                         guard_tests::needs_final_e};

// 1 when the stem has measure exactly 1 and ends_cvc does not hold: its "e" may go.
inline constexpr RuleGuard may_drop_final_e{"may_drop_final_e", GuardKind::may_drop_final_e,
                                            guard_tests::may_drop_final_e};

// 1 when the stem has more than one letter.
inline constexpr RuleGuard stem_longer_than_one{
    "stem_longer_than_one", GuardKind::stem_longer_than_one, guard_tests::stem_longer_than_one};

}  // namespace stemkit::detail

#endif  // STEMKIT_GUARDS_HPP
