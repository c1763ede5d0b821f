#include "sql_functions.hpp"

#include "word_stemmer.hpp"

namespace stemkit::fts5 {
namespace {

// The same result for the same arguments, and harmless in triggers, views and indexes.
#ifdef SQLITE_INNOCUOUS
constexpr int function_flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
#else
constexpr int function_flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
#endif
// Reads files: neither deterministic (a list may change) nor innocuous.
#ifdef SQLITE_DIRECTONLY
constexpr int file_reading_flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
#else
constexpr int file_reading_flags = SQLITE_UTF8;
#endif

// The argument's bytes as text, or nullptr for NULL (or when memory ran out, then reported).
const char* text_argument(sqlite3_context* context, sqlite3_value* value, int* size) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return nullptr;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (text == nullptr) {
    sqlite3_result_error_nomem(context);
    return nullptr;
  }
  *size = sqlite3_value_bytes(value);
  return text;
}

// stemkit_stem(word [, keep_case]): the stem of a word of ASCII letters, NULL for any other
// word and NULL; with `keep_case` true in the case of the word (Running: Run).
void stem_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments) {
  int size = 0;
  const char* word = text_argument(context, arguments[0], &size);
  if (word == nullptr) return;
  if (argument_count > 1 && sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const bool keep_case = argument_count > 1 && sqlite3_value_int(arguments[1]) != 0;
  const sqlite3_int64 room = static_cast<sqlite3_int64>(size) + 1;
  auto* stem = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(room)));
  if (stem == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const sqlite3_int64 stem_size = stem_into(nullptr, word, size, stem, room);
  if (stem_size < 0) {
    sqlite3_free(stem);
    sqlite3_result_null(context);
    return;
  }
  if (keep_case && !apply_case_of(word, size, stem, stem_size)) {
    sqlite3_free(stem);
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_result_text64(context, stem, static_cast<sqlite3_uint64>(stem_size), sqlite3_free,
                        SQLITE_UTF8);
}

// stemkit_stem_text(body [, keep_case]): running text as `stemkit --text` writes it, each word
// of ASCII letters replaced by its stem (with `keep_case` true, in its case); NULL for NULL.
void stem_text_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments) {
  int size = 0;
  const char* body = text_argument(context, arguments[0], &size);
  if (body == nullptr) return;
  if (argument_count > 1 && sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const bool keep_case = argument_count > 1 && sqlite3_value_int(arguments[1]) != 0;
  sqlite3_uint64 stemmed_size = 0;
  char* stemmed = stem_text(body, size, keep_case, &stemmed_size);
  if (stemmed == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_result_text64(context, stemmed, stemmed_size, sqlite3_free, SQLITE_UTF8);
}

// stemkit_explain(word [, refused]): the line `stemkit --explain --json` writes for the word
// (with --refused when `refused` is true), as text; NULL for NULL.
void explain_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments) {
  int size = 0;
  const char* word = text_argument(context, arguments[0], &size);
  if (word == nullptr) return;
  if (argument_count > 1 && sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const bool with_refusals = argument_count > 1 && sqlite3_value_int(arguments[1]) != 0;
  sqlite3_uint64 json_size = 0;
  char* json = explain_json(word, size, with_refusals, &json_size);
  if (json == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_result_text64(context, json, json_size, sqlite3_free, SQLITE_UTF8);
}

// stemkit_fingerprint([protect, override]): the library's fingerprint of the tables, or of
// the tables and the lists of these files (NULL or '': no such list), which the tokenizer
// given the same lists stems by. A list that cannot be read or is malformed is an error.
void fingerprint_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments) {
  const char* paths[2] = {nullptr, nullptr};
  for (int i = 0; i < argument_count && i < 2; ++i) {
    const auto* path = reinterpret_cast<const char*>(sqlite3_value_text(arguments[i]));
    if (path != nullptr && *path != '\0') paths[i] = path;
  }
  char* error = nullptr;
  char* printed = fingerprint(paths[0], paths[1], &error);
  if (printed != nullptr) {
    sqlite3_result_text(context, printed, -1, sqlite3_free);
  } else if (error != nullptr) {
    char* message = sqlite3_mprintf("stemkit_fingerprint: %s", error);
    sqlite3_result_error(context, message != nullptr ? message : error, -1);
    sqlite3_free(message);
    sqlite3_free(error);
  } else {
    sqlite3_result_error_nomem(context);
  }
}

}  // namespace

int register_sql_functions(sqlite3* db) {
  struct Function {
    const char* name;
    int argument_count;
    void (*call)(sqlite3_context*, int, sqlite3_value**);
    int flags;
  };
  static constexpr Function functions[] = {
      {"stemkit_stem", 1, stem_function, function_flags},
      {"stemkit_stem", 2, stem_function, function_flags},
      {"stemkit_stem_text", 1, stem_text_function, function_flags},
      {"stemkit_stem_text", 2, stem_text_function, function_flags},
      {"stemkit_explain", 1, explain_function, function_flags},
      {"stemkit_explain", 2, explain_function, function_flags},
      {"stemkit_fingerprint", 0, fingerprint_function, function_flags},
      {"stemkit_fingerprint", 2, fingerprint_function, file_reading_flags}};
  for (const Function& function : functions) {
    const int status =
        sqlite3_create_function_v2(db, function.name, function.argument_count, function.flags,
                                   nullptr, function.call, nullptr, nullptr, nullptr);
    if (status != SQLITE_OK) return status;
  }
  return SQLITE_OK;
}

}  // namespace stemkit::fts5
