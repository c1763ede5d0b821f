// The index of each of the nine rule tables, derived from the tables at compile time.
#ifndef STEMKIT_RULE_TABLE_INDEXES_HPP
#define STEMKIT_RULE_TABLE_INDEXES_HPP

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

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_TABLE_INDEXES_HPP
