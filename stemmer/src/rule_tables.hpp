// The nine rule tables, in the order the pipeline runs them (passes.hpp names them and gives
// that order). Each row reads
//   { rule, "suffix", "replacement", measure floor, guard }
// and each table ends with the end row. The row record's two spans, the texts' lengths minus
// one, are derived from the texts when each row is built at compile time.
#ifndef STEMKIT_RULE_TABLES_HPP
#define STEMKIT_RULE_TABLES_HPP

#include <cstdint>
#include <string_view>

#include "guards.hpp"
#include "rule_engine.hpp"

namespace stemkit::detail {

inline constexpr SuffixRule end_row{};

// clang-format off

// Phase 1: plurals, "-ed" / "-ing", their repairs, and a final "y".

inline constexpr SuffixRule plural_rules[] = {
    {101, "sses", "ss", -1, nullptr},
    {102, "ies",  "i",  -1, nullptr},
    {103, "ss",   "ss", -1, nullptr},
    {104, "s",    "",   -1, nullptr},
    end_row,
};

inline constexpr SuffixRule inflection_rules[] = {
    {105, "eed", "ee",  0, nullptr},
    {106, "ed",  "",   -1, has_vowel},
    {107, "ing", "",   -1, has_vowel},
    end_row,
};

// Runs only after the inflection row that removed "ed" or "ing".
inline constexpr std::int32_t rule_removing_ed = 106;
inline constexpr std::int32_t rule_removing_ing = 107;

inline constexpr SuffixRule inflection_repair_rules[] = {
    {108, "at", "ate", -1, nullptr},
    {109, "bl", "ble", -1, nullptr},
    {110, "iz", "ize", -1, nullptr},
    {111, "bb", "b",   -1, nullptr},
    {112, "dd", "d",   -1, stem_longer_than_one},
    {113, "ff", "f",   -1, nullptr},
    {114, "gg", "g",   -1, nullptr},
    {115, "mm", "m",   -1, nullptr},
    {116, "nn", "n",   -1, nullptr},
    {117, "pp", "p",   -1, nullptr},
    {118, "rr", "r",   -1, nullptr},
    {119, "tt", "t",   -1, nullptr},
    {120, "ww", "w",   -1, nullptr},
    {121, "xx", "x",   -1, nullptr},
    {122, "",   "e",   -1, needs_final_e},
    end_row,
};

inline constexpr SuffixRule terminal_y_rules[] = {
    {123, "y", "i", -1, has_vowel},
    end_row,
};

// Phase 2: long compound endings shortened. No rule 212.

inline constexpr SuffixRule compound_suffix_rules[] = {
    {203, "ational", "ate",  0, nullptr},
    {204, "tional",  "tion", 0, nullptr},
    {205, "enci",    "ence", 0, nullptr},
    {206, "anci",    "ance", 0, nullptr},
    {207, "izer",    "ize",  0, nullptr},
    {208, "abli",    "able", 0, nullptr},
    {209, "alli",    "al",   0, nullptr},
    {210, "entli",   "ent",  0, nullptr},
    {211, "eli",     "e",    0, nullptr},
    {213, "ousli",   "ous",  0, nullptr},
    {214, "ization", "ize",  0, nullptr},
    {215, "ation",   "ate",  0, nullptr},
    {216, "ator",    "ate",  0, nullptr},
    {217, "alism",   "al",   0, nullptr},
    {218, "iveness", "ive",  0, nullptr},
    {219, "fulnes",  "ful",  0, nullptr},
    {220, "ousness", "ous",  0, nullptr},
    {221, "aliti",   "al",   0, nullptr},
    {222, "iviti",   "ive",  0, nullptr},
    {223, "biliti",  "ble",  0, nullptr},
    end_row,
};

// Phase 3: derivational endings. No rules 306 and 307.

inline constexpr SuffixRule derivational_suffix_rules[] = {
    {301, "icate", "ic", 0, nullptr},
    {302, "ative", "",   0, nullptr},
    {303, "alize", "al", 0, nullptr},
    {304, "iciti", "ic", 0, nullptr},
    {305, "ical",  "ic", 0, nullptr},
    {308, "ful",   "",   0, nullptr},
    {309, "ness",  "",   0, nullptr},
    end_row,
};

// Phase 4: residual endings, for stems of measure 2 or more. No rules 404, 413, 414, 422;
// 423 and 424 are stored between 412 and 415.

inline constexpr SuffixRule residual_suffix_rules[] = {
    {401, "al",    "",  1, nullptr},
    {402, "ance",  "",  1, nullptr},
    {403, "ence",  "",  1, nullptr},
    {405, "er",    "",  1, nullptr},
    {406, "ic",    "",  1, nullptr},
    {407, "able",  "",  1, nullptr},
    {408, "ible",  "",  1, nullptr},
    {409, "ant",   "",  1, nullptr},
    {410, "ement", "",  1, nullptr},
    {411, "ment",  "",  1, nullptr},
    {412, "ent",   "",  1, nullptr},
    {423, "sion",  "s", 1, nullptr},
    {424, "tion",  "t", 1, nullptr},
    {415, "ou",    "",  1, nullptr},
    {416, "ism",   "",  1, nullptr},
    {417, "ate",   "",  1, nullptr},
    {418, "iti",   "",  1, nullptr},
    {419, "ous",   "",  1, nullptr},
    {420, "ive",   "",  1, nullptr},
    {421, "ize",   "",  1, nullptr},
    end_row,
};

// Phase 5: a final "e", then a final "ll".

inline constexpr SuffixRule final_e_rules[] = {
    {501, "e", "",  1, nullptr},
    {502, "e", "", -1, may_drop_final_e},
    end_row,
};

inline constexpr SuffixRule double_l_rules[] = {
    {503, "ll", "l", 1, nullptr},
    end_row,
};

// clang-format on

// The rows that start the repair pass are the ones that remove "ed" and "ing".
static_assert(inflection_rules[1].rule_number == rule_removing_ed &&
              std::string_view(inflection_rules[1].suffix) == "ed");
static_assert(inflection_rules[2].rule_number == rule_removing_ing &&
              std::string_view(inflection_rules[2].suffix) == "ing");

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_TABLES_HPP
