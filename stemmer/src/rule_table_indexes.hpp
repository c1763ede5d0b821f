// The index of each of the nine rule tables, derived from the tables at compile time.
#ifndef STEMKIT_RULE_TABLE_INDEXES_HPP
#define STEMKIT_RULE_TABLE_INDEXES_HPP

#include "rule_engine.hpp"
#include "rule_tables.hpp"

namespace stemkit::detail {

inline constexpr RowIndex plural_index = index_rows(plural_rules);
inline constexpr RowIndex inflection_index = index_rows(inflection_rules);
inline constexpr RowIndex inflection_repair_index = index_rows(inflection_repair_rules);
inline constexpr RowIndex terminal_y_index = index_rows(terminal_y_rules);
inline constexpr RowIndex compound_suffix_index = index_rows(compound_suffix_rules);
inline constexpr RowIndex derivational_suffix_index = index_rows(derivational_suffix_rules);
inline constexpr RowIndex residual_suffix_index = index_rows(residual_suffix_rules);
inline constexpr RowIndex final_e_index = index_rows(final_e_rules);
inline constexpr RowIndex double_l_index = index_rows(double_l_rules);

}  // namespace stemkit::detail

#endif  // STEMKIT_RULE_TABLE_INDEXES_HPP
