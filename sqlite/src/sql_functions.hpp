// The SQL functions stemkit_stem(word), stemkit_explain(word [, refused]) and
// stemkit_fingerprint([protect, override]).
#ifndef STEMKIT_SQLITE_SQL_FUNCTIONS_HPP
#define STEMKIT_SQLITE_SQL_FUNCTIONS_HPP

#include "sqlite_api.hpp"

namespace stemkit::fts5 {

// Creates the functions on `db`; SQLite's status.
int register_sql_functions(sqlite3* db);

}  // namespace stemkit::fts5

#endif  // STEMKIT_SQLITE_SQL_FUNCTIONS_HPP
