// The SQL functions stemkit_stem(word [, keep_case]), stemkit_stem_text(body [, keep_case]),
// stemkit_explain(word [, refused]), stemkit_fingerprint([protect, override]) and the
// table-valued functions stemkit_classes(body) and stemkit_display_forms(body).
#ifndef STEMKIT_SQLITE_SQL_FUNCTIONS_HPP
#define STEMKIT_SQLITE_SQL_FUNCTIONS_HPP

#include "sqlite_api.hpp"

namespace stemkit::fts5 {

// Creates the functions and the table-valued modules on `db`; SQLite's status.
int register_sql_functions(sqlite3* db);

}  // namespace stemkit::fts5

#endif  // STEMKIT_SQLITE_SQL_FUNCTIONS_HPP
