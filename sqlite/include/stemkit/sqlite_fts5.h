/* stemkit's FTS5 tokenizer for programs that link SQLite themselves.
 *
 * After stemkit_fts5_register(db), a table created on db with
 *   CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'stemkit');
 * indexes and searches stems: each token of the wrapped tokenizer (unicode61 unless another
 * is named, as in tokenize = 'stemkit ascii') that is made of ASCII letters alone becomes its
 * stem; every other token, and every offset and flag, is passed on unchanged. Protect and
 * override lists come before the wrapped tokenizer's name:
 *   tokenize = "stemkit protect 'brands.txt' override 'irregular.txt' unicode61"
 * Registering also creates the SQL functions stemkit_stem(word), stemkit_explain(word
 * [, refused]) and stemkit_fingerprint([protect, override]).
 *
 * Link the static library stemkit::sqlite (CMake) or -lstemkit_sqlite -lstemkit, and an
 * SQLite of your own (-lsqlite3 or the amalgamation). Programs that may load extensions can
 * use the loadable stemkit_fts5.so instead and need neither. From C or C++; a C program that
 * links the static libstemkit also needs -lstdc++. */
#ifndef STEMKIT_SQLITE_FTS5_H
#define STEMKIT_SQLITE_FTS5_H

#include <sqlite3.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define STEMKIT_SQLITE_API __attribute__((visibility("default")))
#else
#define STEMKIT_SQLITE_API
#endif

/* Registers the tokenizer "stemkit" and the SQL functions on db. Returns SQLITE_OK, or SQLITE_ERROR
 * when db's SQLite has no FTS5 (sqlite3_errmsg(db) then tells why). Registering again replaces the
 * earlier registration; tables already open keep working. */
STEMKIT_SQLITE_API int stemkit_fts5_register(sqlite3* db);

/* The same with the signature of an extension's entry point, so that
 *   sqlite3_auto_extension((void (*)(void))stemkit_fts5_init);
 * registers the tokenizer on every connection opened afterwards. On failure, when
 * error_message is not NULL, *error_message receives a message from sqlite3_mprintf. api is
 * not used. */
STEMKIT_SQLITE_API int stemkit_fts5_init(sqlite3* db, char** error_message,
                                         const sqlite3_api_routines* api);

#ifdef __cplusplus
}
#endif

#endif /* STEMKIT_SQLITE_FTS5_H */
