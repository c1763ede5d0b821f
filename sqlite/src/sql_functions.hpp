// The SQL functions stemkit_stem(word [, keep_case]), stemkit_stem_text(body [, keep_case]),
// stemkit_explain(word [, refused]), stemkit_fingerprint([protect, override]) and the
// table-valued function stemkit_classes(body).
#ifndef STEMKIT_SQLITE_SQL_FUNCTIONS_HPP
#define STEMKIT_SQLITE_SQL_FUNCTIONS_HPP

#include "sqlite_api.hpp"

namespace stemkit::fts5 {

// Creates the functions and the stemkit_classes module on `db`; SQLite's status.
int register_sql_functions(sqlite3* db);

}  // namespace stemkit::fts5

#endif  // STEMKIT_SQLITE_SQL_FUNCTIONS_HPP
