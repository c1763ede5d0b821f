// The index of each of the nine rule tables, derived from the tables at compile time.
#ifndef STEMKIT_RULE_TABLE_INDEXES_HPP
#define STEMKIT_RULE_TABLE_INDEXES_HPP

#include <array>
#include <cstdint>

#include "rule_engine.hpp"
#include "rule_tables.hpp"

namespace stemkit::detail {

// The index of `table`, sized to it.
template <const auto& table>
inline constexpr auto index_of = index_rows<index_building::entries_of(table)>(table);

inline constexpr const auto& plural_index = index_of<plural_rules>;
inline constexpr const auto& inflection_index = index_of<inflection_rules>;
inline constexpr const auto& inflection_repair_index = index_of<inflection_repair_rules>;
inline constexpr const auto& terminal_y_index = index_of<terminal_y_rules>;
inline constexpr const auto& compound_suffix_index = index_of<compound_suffix_rules>;
inline constexpr const auto& derivational_suffix_index = index_of<derivational_suffix_rules>;
inline constexpr const auto& residual_suffix_index = index_of<residual_suffix_rules>;
inline constexpr const auto& final_e_index = index_of<final_e_rules>;
inline constexpr const auto& double_l_index = index_of<double_l_rules>;

// The pipeline's passes, in order, as bits of passes_with_rows.
enum Pass : unsigned {
  plural_pass,
  inflection_pass,
  inflection_repair_pass,
  terminal_y_pass,
  compound_suffix_pass,
  derivational_suffix_pass,
  residual_suffix_pass,
  final_e_pass,
  double_l_pass,
};

// For each ending pair, bit p set when pass p has rows to try for a word ending so. One small
// array for all nine passes: most words skip most passes after one look at it.
inline constexpr std::array<std::uint16_t, ending_pairs> passes_with_rows = [] {
  std::array<std::uint16_t, ending_pairs> passes{};
  const auto mark = [&passes](const auto& index, Pass pass) {
    for (std::size_t pair = 0; pair < ending_pairs; ++pair) {
      if (index.begin[pair] != index.begin[pair + 1]) passes[pair] |= 1U << pass;
    }
  };
  mark(plural_index, plural_pass);
  mark(inflection_index, inflection_pass);
  mark(inflection_repair_index, inflection_repair_pass);
  mark(terminal_y_index, terminal_y_pass);
  mark(compound_suffix_index, compound_suffix_pass);
  mark(derivational_suffix_index, derivational_suffix_pass);
  mark(residual_suffix_index, residual_suffix_pass);
  mark(final_e_index, final_e_pass);
  mark(double_l_index, double_l_pass);
  return passes;
}();

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_TABLE_INDEXES_HPP
