// The nine rule tables, in the order the pipeline runs them. Each row reads
//   { rule, "suffix", "replacement", suffix span, replacement span, measure floor, guard }
// and each table ends with the end row. Spans are the texts' lengths minus one; the checks at
// the bottom of this file hold every row to its texts at compile time.
#ifndef STEMKIT_RULE_TABLES_HPP
#define STEMKIT_RULE_TABLES_HPP

#include <cstdint>
#include <string_view>

#include "guards.hpp"
#include "rule_engine.hpp"

namespace stemkit::detail {

inline constexpr SuffixRule end_row{0, nullptr, nullptr, 0, 0, 0, nullptr};

// clang-format off

// Phase 1: plurals, "-ed" / "-ing", their repairs, and a final "y".

inline constexpr SuffixRule plural_rules[] = {
    {101, "sses", "ss", 3,  1, -1, nullptr},
    {102, "ies",  "i",  2,  0, -1, nullptr},
    {103, "ss",   "ss", 1,  1, -1, nullptr},
    {104, "s",    "",   0, -1, -1, nullptr},
    end_row,
};

inline constexpr SuffixRule inflection_rules[] = {
    {105, "eed", "ee", 2,  1,  0, nullptr},
    {106, "ed",  "",   1, -1, -1, has_vowel},
    {107, "ing", "",   2, -1, -1, has_vowel},
    end_row,
};

// Runs only after the inflection row that removed "ed" or "ing".
inline constexpr std::int32_t rule_removing_ed = 106;
inline constexpr std::int32_t rule_removing_ing = 107;

inline constexpr SuffixRule inflection_repair_rules[] = {
    {108, "at", "ate",  1,  2, -1, nullptr},
    {109, "bl", "ble",  1,  2, -1, nullptr},
    {110, "iz", "ize",  1,  2, -1, nullptr},
    {111, "bb", "b",    1,  0, -1, nullptr},
    {112, "dd", "d",    1,  0, -1, stem_longer_than_one},
    {113, "ff", "f",    1,  0, -1, nullptr},
    {114, "gg", "g",    1,  0, -1, nullptr},
    {115, "mm", "m",    1,  0, -1, nullptr},
    {116, "nn", "n",    1,  0, -1, nullptr},
    {117, "pp", "p",    1,  0, -1, nullptr},
    {118, "rr", "r",    1,  0, -1, nullptr},
    {119, "tt", "t",    1,  0, -1, nullptr},
    {120, "ww", "w",    1,  0, -1, nullptr},
    {121, "xx", "x",    1,  0, -1, nullptr},
    {122, "",   "e",   -1,  0, -1, needs_final_e},
    end_row,
};

inline constexpr SuffixRule terminal_y_rules[] = {
    {123, "y", "i", 0, 0, -1, has_vowel},
    end_row,
};

// Phase 2: long compound endings shortened. No rule 212.

inline constexpr SuffixRule compound_suffix_rules[] = {
    {203, "ational", "ate",  6, 2, 0, nullptr},
    {204, "tional",  "tion", 5, 3, 0, nullptr},
    {205, "enci",    "ence", 3, 3, 0, nullptr},
    {206, "anci",    "ance", 3, 3, 0, nullptr},
    {207, "izer",    "ize",  3, 2, 0, nullptr},
    {208, "abli",    "able", 3, 3, 0, nullptr},
    {209, "alli",    "al",   3, 1, 0, nullptr},
    {210, "entli",   "ent",  4, 2, 0, nullptr},
    {211, "eli",     "e",    2, 0, 0, nullptr},
    {213, "ousli",   "ous",  4, 2, 0, nullptr},
    {214, "ization", "ize",  6, 2, 0, nullptr},
    {215, "ation",   "ate",  4, 2, 0, nullptr},
    {216, "ator",    "ate",  3, 2, 0, nullptr},
    {217, "alism",   "al",   4, 1, 0, nullptr},
    {218, "iveness", "ive",  6, 2, 0, nullptr},
    {219, "fulnes",  "ful",  5, 2, 0, nullptr},
    {220, "ousness", "ous",  6, 2, 0, nullptr},
    {221, "aliti",   "al",   4, 1, 0, nullptr},
    {222, "iviti",   "ive",  4, 2, 0, nullptr},
    {223, "biliti",  "ble",  5, 2, 0, nullptr},
    end_row,
};

// Phase 3: derivational endings. No rules 306 and 307.

inline constexpr SuffixRule derivational_suffix_rules[] = {
    {301, "icate", "ic", 4,  1, 0, nullptr},
    {302, "ative", "",   4, -1, 0, nullptr},
    {303, "alize", "al", 4,  1, 0, nullptr},
    {304, "iciti", "ic", 4,  1, 0, nullptr},
    {305, "ical",  "ic", 3,  1, 0, nullptr},
    {308, "ful",   "",   2, -1, 0, nullptr},
    {309, "ness",  "",   3, -1, 0, nullptr},
    end_row,
};

// Phase 4: residual endings, for stems of measure 2 or more. No rules 404, 413, 414, 422;
// 423 and 424 are stored between 412 and 415.

inline constexpr SuffixRule residual_suffix_rules[] = {
    {401, "al",    "",  1, -1, 1, nullptr},
    {402, "ance",  "",  3, -1, 1, nullptr},
    {403, "ence",  "",  3, -1, 1, nullptr},
    {405, "er",    "",  1, -1, 1, nullptr},
    {406, "ic",    "",  1, -1, 1, nullptr},
    {407, "able",  "",  3, -1, 1, nullptr},
    {408, "ible",  "",  3, -1, 1, nullptr},
    {409, "ant",   "",  2, -1, 1, nullptr},
    {410, "ement", "",  4, -1, 1, nullptr},
    {411, "ment",  "",  3, -1, 1, nullptr},
    {412, "ent",   "",  2, -1, 1, nullptr},
    {423, "sion",  "s", 3,  0, 1, nullptr},
    {424, "tion",  "t", 3,  0, 1, nullptr},
    {415, "ou",    "",  1, -1, 1, nullptr},
    {416, "ism",   "",  2, -1, 1, nullptr},
    {417, "ate",   "",  2, -1, 1, nullptr},
    {418, "iti",   "",  2, -1, 1, nullptr},
    {419, "ous",   "",  2, -1, 1, nullptr},
    {420, "ive",   "",  2, -1, 1, nullptr},
    {421, "ize",   "",  2, -1, 1, nullptr},
    end_row,
};

// Phase 5: a final "e", then a final "ll".

inline constexpr SuffixRule final_e_rules[] = {
    {501, "e", "", 0, -1,  1, nullptr},
    {502, "e", "", 0, -1, -1, may_drop_final_e},
    end_row,
};

inline constexpr SuffixRule double_l_rules[] = {
    {503, "ll", "l", 1, 0, 1, nullptr},
    end_row,
};

// clang-format on

// Compile-time checks of the data above.
namespace table_checks {

constexpr std::int32_t span_of(const char* text) {
  return static_cast<std::int32_t>(std::string_view(text).size()) - 1;
}

// Every row's spans match its texts, every rule number lies in `phase`'s hundreds, and the
// table ends in one zeroed end row.
template <std::size_t rows>
constexpr bool well_formed(const SuffixRule (&table)[rows], std::int32_t phase) {
  for (std::size_t i = 0; i + 1 < rows; ++i) {
    const SuffixRule& row = table[i];
    if (row.rule_number / 100 != phase || row.suffix == nullptr || row.replacement == nullptr)
      return false;
    if (row.suffix_span != span_of(row.suffix) || row.replacement_span != span_of(row.replacement))
      return false;
  }
  const SuffixRule& end = table[rows - 1];
  return end.rule_number == 0 && end.suffix == nullptr && end.replacement == nullptr;
}

static_assert(well_formed(plural_rules, 1));
static_assert(well_formed(inflection_rules, 1));
static_assert(well_formed(inflection_repair_rules, 1));
static_assert(well_formed(terminal_y_rules, 1));
static_assert(well_formed(compound_suffix_rules, 2));
static_assert(well_formed(derivational_suffix_rules, 3));
static_assert(well_formed(residual_suffix_rules, 4));
static_assert(well_formed(final_e_rules, 5));
static_assert(well_formed(double_l_rules, 5));

static_assert(inflection_rules[1].rule_number == rule_removing_ed &&
              std::string_view(inflection_rules[1].suffix) == "ed");
static_assert(inflection_rules[2].rule_number == rule_removing_ing &&
              std::string_view(inflection_rules[2].suffix) == "ing");

}  // namespace table_checks

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_TABLES_HPP
