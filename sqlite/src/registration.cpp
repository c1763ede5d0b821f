// Registers the tokenizer "stemkit" and the SQL functions on a connection: stemkit_fts5_register
// and stemkit_fts5_init for programs that link SQLite, sqlite3_stemkitfts_init for the loadable
// extension (the entry point SQLite derives from the file name stemkit_fts5.so).
#include "sql_functions.hpp"
#include "sqlite_api.hpp"
#include "stemkit/sqlite_fts5.h"
#include "stemming_tokenizer.hpp"

#ifdef STEMKIT_SQLITE_LOADABLE
// Defines the sqlite3_api pointer that SQLite calls go through in a loadable build; it is unset
// until SQLITE_EXTENSION_INIT2 runs.
SQLITE_EXTENSION_INIT1
#endif

namespace {

// The connection's FTS5 API, or nullptr with the reason in *error_message.
fts5_api* fts5_api_of(sqlite3* db, char** error_message) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) {
    *error_message = sqlite3_mprintf("stemkit: this SQLite has no FTS5 (%s)", sqlite3_errmsg(db));
    return nullptr;
  }
  // Stepping fts5(?1) stores the API's address through this bound pointer. The type string must
  // match exactly, or api stays null. Step's status is not looked at, because the null check below
  // catches a failure.
  sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (api == nullptr || api->iVersion < 2) {
    *error_message = sqlite3_mprintf("stemkit: this SQLite's FTS5 is too old");
    return nullptr;
  }
  return api;
}

// Writes *error_message only on failure and without a null check, so callers pass a valid pointer
// to a null char* and free the message with sqlite3_free.
int register_tokenizer(sqlite3* db, char** error_message) {
  fts5_api* api = fts5_api_of(db, error_message);
  if (api == nullptr) return SQLITE_ERROR;
  fts5_tokenizer methods = stemkit::fts5::stemming_tokenizer_methods();
  // The second api is the context FTS5 hands to the tokenizer's create method; it has no
  // destructor because FTS5 owns it.
  int status = api->xCreateTokenizer(api, "stemkit", api, &methods, nullptr);
  if (status != SQLITE_OK) {
    *error_message = sqlite3_mprintf("stemkit: registering the FTS5 tokenizer failed: %s",
                                     sqlite3_errstr(status));
    return status;
  }
  // A failure from here on leaves the tokenizer registered; nothing is rolled back.
  status = stemkit::fts5::register_sql_functions(db);
  if (status != SQLITE_OK) {
    *error_message =
        sqlite3_mprintf("stemkit: registering the SQL functions failed: %s", sqlite3_errmsg(db));
  }
  return status;
}

}  // namespace

#ifdef STEMKIT_SQLITE_LOADABLE

extern "C" __attribute__((visibility("default"))) int sqlite3_stemkitfts_init(
    sqlite3* db, char** error_message, const sqlite3_api_routines* api) {
  // Must come before any SQLite call, since those go through the pointer it sets.
  SQLITE_EXTENSION_INIT2(api);
  return register_tokenizer(db, error_message);
}

#else

extern "C" int stemkit_fts5_init(sqlite3* db, char** error_message,
                                 const sqlite3_api_routines* /*api*/) {
  char* message = nullptr;
  const int status = register_tokenizer(db, &message);
  // On success message is still null, so the caller's pointer is cleared.
  if (error_message != nullptr) {
    *error_message = message;
  } else {
    sqlite3_free(message);
  }
  return status;
}

extern "C" int stemkit_fts5_register(sqlite3* db) {
  char* message = nullptr;
  const int status = register_tokenizer(db, &message);
  sqlite3_free(message);
  return status;
}

#endif
