#include "sql_functions.hpp"

#include <cstring>
#include <optional>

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

// The optional second argument, a flag: false when absent; nullopt (and the result set to
// NULL) when it is NULL, as SQL functions answer NULL.
std::optional<bool> flag_argument(sqlite3_context* context, int argument_count,
                                  sqlite3_value** arguments) {
  if (argument_count < 2) return false;
  if (sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return std::nullopt;
  }
  return sqlite3_value_int(arguments[1]) != 0;
}

// Makes `text` (from sqlite3_malloc, or nullptr when memory ran out) the result.
void result_owned_text(sqlite3_context* context, char* text, sqlite3_uint64 size) {
  if (text == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_result_text64(context, text, size, sqlite3_free, SQLITE_UTF8);
}

// stemkit_stem(word [, keep_case]): the stem of a word of ASCII letters, NULL for any other
// word and NULL; with `keep_case` true in the case of the word (Running: Run).
void stem_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments) {
  int size = 0;
  const char* word = text_argument(context, arguments[0], &size);
  if (word == nullptr) return;
  const std::optional<bool> keep_case = flag_argument(context, argument_count, arguments);
  if (!keep_case) return;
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
  if (*keep_case && !apply_case_of(word, size, stem, stem_size)) {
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
  const std::optional<bool> keep_case = flag_argument(context, argument_count, arguments);
  if (!keep_case) return;
  sqlite3_uint64 stemmed_size = 0;
  char* stemmed = stem_text(body, size, *keep_case, &stemmed_size);
  result_owned_text(context, stemmed, stemmed_size);
}

// stemkit_explain(word [, refused]): the line `stemkit --explain --json` writes for the word
// (with --refused when `refused` is true), as text; NULL for NULL.
void explain_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments) {
  int size = 0;
  const char* word = text_argument(context, arguments[0], &size);
  if (word == nullptr) return;
  const std::optional<bool> with_refusals = flag_argument(context, argument_count, arguments);
  if (!with_refusals) return;
  sqlite3_uint64 json_size = 0;
  char* json = explain_json(word, size, *with_refusals, &json_size);
  result_owned_text(context, json, json_size);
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

// Table-valued functions of running text, one row a line of what the C API writes for it:
// stemkit_classes(body), the conflation classes in the rows and order of
// `stemkit --classes --text --json` (stem, total and words, the JSON array
// [{"word": ..., "count": ...}, ...] of its members, most frequent first), and
// stemkit_display_forms(body), each stem's readable form as `stemkit --display-forms` writes
// them (stem, form, count), by stem in byte order.
struct LinesFunction {
  const char* name;
  const char* declaration;  // three columns and then the hidden counted_text
  // The lines "a<TAB>b<TAB>c" for a text, from sqlite3_malloc64; nullptr when memory ran out.
  char* (*lines)(const char* body, int size, sqlite3_uint64* lines_size) noexcept;
  // Sets column 0, 1 or 2 of a row from its three fields.
  void (*column)(sqlite3_context* context, int column, const char* const fields[3],
                 const int sizes[3]);
};

struct LinesTable {
  sqlite3_vtab base;
  const LinesFunction* function;
};

struct LinesCursor {
  sqlite3_vtab_cursor base;
  char* lines;  // NUL-terminated
  const char* line;
  sqlite3_int64 row;
};

constexpr int counted_text_column = 3;

int lines_connect(sqlite3* db, void* aux, int /*argc*/, const char* const* /*argv*/,
                  sqlite3_vtab** table, char** /*error*/) {
  const auto* function = static_cast<const LinesFunction*>(aux);
  const int status = sqlite3_declare_vtab(db, function->declaration);
  if (status != SQLITE_OK) return status;
  auto* made = static_cast<LinesTable*>(sqlite3_malloc(sizeof(LinesTable)));
  if (made == nullptr) return SQLITE_NOMEM;
  std::memset(made, 0, sizeof(LinesTable));
  made->function = function;
  *table = &made->base;
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  return SQLITE_OK;
}

int lines_disconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

// The body is the one argument: without a usable one there is no plan.
int lines_best_index(sqlite3_vtab* /*table*/, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    if (constraint.iColumn != counted_text_column) continue;
    if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ || constraint.usable == 0) {
      return SQLITE_CONSTRAINT;
    }
    info->aConstraintUsage[i].argvIndex = 1;
    info->aConstraintUsage[i].omit = 1;
    info->idxNum = 1;
    info->estimatedCost = 1000;
    return SQLITE_OK;
  }
  info->idxNum = 0;
  info->estimatedCost = 1e12;
  return SQLITE_OK;
}

int lines_open(sqlite3_vtab* /*table*/, sqlite3_vtab_cursor** cursor) {
  auto* opened = static_cast<LinesCursor*>(sqlite3_malloc(sizeof(LinesCursor)));
  if (opened == nullptr) return SQLITE_NOMEM;
  std::memset(opened, 0, sizeof(LinesCursor));
  *cursor = &opened->base;
  return SQLITE_OK;
}

int lines_close(sqlite3_vtab_cursor* cursor) {
  auto* lines = reinterpret_cast<LinesCursor*>(cursor);
  sqlite3_free(lines->lines);
  sqlite3_free(lines);
  return SQLITE_OK;
}

int lines_filter(sqlite3_vtab_cursor* cursor, int index_number, const char* /*index_text*/,
                 int argc, sqlite3_value** argv) {
  auto* lines = reinterpret_cast<LinesCursor*>(cursor);
  const LinesFunction* function = reinterpret_cast<LinesTable*>(cursor->pVtab)->function;
  sqlite3_free(lines->lines);
  lines->lines = nullptr;
  lines->line = nullptr;
  lines->row = 0;
  if (index_number != 1 || argc < 1) {
    sqlite3_free(cursor->pVtab->zErrMsg);
    cursor->pVtab->zErrMsg = sqlite3_mprintf(
        "%s: the text to count is missing: SELECT * FROM %s(body)", function->name, function->name);
    return SQLITE_ERROR;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return SQLITE_OK;
  const auto* body = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (body == nullptr) return SQLITE_NOMEM;
  sqlite3_uint64 size = 0;
  lines->lines = function->lines(body, sqlite3_value_bytes(argv[0]), &size);
  if (lines->lines == nullptr) return SQLITE_NOMEM;
  lines->line = size > 0 ? lines->lines : nullptr;
  return SQLITE_OK;
}

int lines_next(sqlite3_vtab_cursor* cursor) {
  auto* lines = reinterpret_cast<LinesCursor*>(cursor);
  const char* end = std::strchr(lines->line, '\n');
  lines->line = end != nullptr && end[1] != '\0' ? end + 1 : nullptr;
  ++lines->row;
  return SQLITE_OK;
}

int lines_eof(sqlite3_vtab_cursor* cursor) {
  return reinterpret_cast<LinesCursor*>(cursor)->line == nullptr ? 1 : 0;
}

// The members "word:count,word:count" (`size` bytes) as the JSON array of --classes --json.
// Words are ASCII letters: nothing to escape.
void result_words_json(sqlite3_context* context, const char* members, int size) {
  sqlite3_str* json = sqlite3_str_new(nullptr);
  sqlite3_str_appendchar(json, 1, '[');
  for (int at = 0; at < size;) {
    int end = at;
    while (end < size && members[end] != ',') ++end;
    int colon = end;
    while (colon > at && members[colon - 1] != ':') --colon;
    if (at > 0) sqlite3_str_appendall(json, ", ");
    sqlite3_str_appendf(json, "{\"word\": \"%.*s\", \"count\": %.*s}", colon - 1 - at, members + at,
                        end - colon, members + colon);
    at = end + 1;
  }
  sqlite3_str_appendchar(json, 1, ']');
  const int length = sqlite3_str_length(json);
  char* text = sqlite3_str_finish(json);
  if (text == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_result_text(context, text, length, sqlite3_free);
}

void result_count(sqlite3_context* context, const char* digits, int size) {
  sqlite3_int64 count = 0;
  for (int at = 0; at < size; ++at) count = count * 10 + (digits[at] - '0');
  sqlite3_result_int64(context, count);
}

void result_text(sqlite3_context* context, const char* text, int size) {
  sqlite3_result_text(context, text, size, SQLITE_TRANSIENT);
}

// stem, total, words
void classes_column(sqlite3_context* context, int column, const char* const fields[3],
                    const int sizes[3]) {
  if (column == 0) result_text(context, fields[0], sizes[0]);
  if (column == 1) result_count(context, fields[1], sizes[1]);
  if (column == 2) result_words_json(context, fields[2], sizes[2]);
}

// stem, form, count
void display_forms_column(sqlite3_context* context, int column, const char* const fields[3],
                          const int sizes[3]) {
  if (column == 0 || column == 1) result_text(context, fields[column], sizes[column]);
  if (column == 2) result_count(context, fields[2], sizes[2]);
}

int lines_column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
  const char* line = reinterpret_cast<LinesCursor*>(cursor)->line;
  const char* first_tab = std::strchr(line, '\t');
  const char* second_tab = std::strchr(first_tab + 1, '\t');
  const char* end = std::strchr(second_tab + 1, '\n');
  if (end == nullptr) end = second_tab + 1 + std::strlen(second_tab + 1);
  if (column < 0 || column >= counted_text_column) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  const char* const fields[3] = {line, first_tab + 1, second_tab + 1};
  const int sizes[3] = {static_cast<int>(first_tab - line),
                        static_cast<int>(second_tab - first_tab - 1),
                        static_cast<int>(end - second_tab - 1)};
  reinterpret_cast<LinesTable*>(cursor->pVtab)->function->column(context, column, fields, sizes);
  return SQLITE_OK;
}

int lines_rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<LinesCursor*>(cursor)->row + 1;
  return SQLITE_OK;
}

constexpr sqlite3_module lines_module() {
  sqlite3_module module{};
  module.xConnect = lines_connect;  // eponymous only: no xCreate
  module.xBestIndex = lines_best_index;
  module.xDisconnect = lines_disconnect;
  module.xOpen = lines_open;
  module.xClose = lines_close;
  module.xFilter = lines_filter;
  module.xNext = lines_next;
  module.xEof = lines_eof;
  module.xColumn = lines_column;
  module.xRowid = lines_rowid;
  return module;
}

constexpr LinesFunction lines_functions[] = {
    {"stemkit_classes", "CREATE TABLE x(stem TEXT, total INTEGER, words TEXT, counted_text HIDDEN)",
     classes_tsv, classes_column},
    {"stemkit_display_forms",
     "CREATE TABLE x(stem TEXT, form TEXT, count INTEGER, counted_text HIDDEN)", display_forms_tsv,
     display_forms_column}};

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
  // Made at compile time: a guarded static would need the C++ runtime, which a C program
  // linking the static library does not link.
  static constexpr sqlite3_module lines = lines_module();
  for (const LinesFunction& function : lines_functions) {
    // SQLite keeps the pointer: the descriptions are constants that outlive every connection.
    const int status =
        sqlite3_create_module(db, function.name, &lines, const_cast<LinesFunction*>(&function));
    if (status != SQLITE_OK) return status;
  }
  return SQLITE_OK;
}

}  // namespace stemkit::fts5
