// stemkit_stem(text) and stemkit_explain(text, boolean): the stemmer and its explanation as
// SQL functions.
//
// The server reports errors by longjmp, which would skip the destructors of any C++ object
// alive in the frames it leaves. So no server function that can raise an error is called
// while such an object lives, and no C++ exception leaves the C++ code.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "explain/trace_render.hpp"
#include "pg_headers.hpp"
#include "stemkit/stemmer.hpp"

extern "C" {
PG_FUNCTION_INFO_V1(stemkit_stem);
PG_FUNCTION_INFO_V1(stemkit_explain);
}

namespace {

// Copies `json` into `out`; with `raw_high_bytes`, each escape \u0080 to \u00ff becomes that
// byte again. Returns the end of what was written.
char* copy_json(std::string_view json, bool raw_high_bytes, char* out) noexcept {
  for (std::size_t at = 0; at < json.size(); ++at) {
    if (json[at] != '\\') {
      *out++ = json[at];
      continue;
    }
    const std::string_view escape = json.substr(at, 6);
    if (raw_high_bytes && escape.size() == 6 && escape.substr(0, 4) == "\\u00" &&
        std::string_view("89abcdef").find(escape[4]) != std::string_view::npos) {
      const auto digit = [](char hex) { return hex <= '9' ? hex - '0' : hex - 'a' + 10; };
      *out++ = static_cast<char>(digit(escape[4]) * 16 + digit(escape[5]));
      at += 5;
    } else {
      *out++ = json[at++];  // the backslash and the byte it escapes
      if (at < json.size()) *out++ = json[at];
    }
  }
  return out;
}

// The explanation of `word` as JSON text, allocated in the current memory context, or
// nullptr when memory ran out. Raises no server error and throws nothing.
char* explanation_json(std::string_view word, bool with_refusals, bool raw_high_bytes) noexcept {
  try {
    std::string json;
    stemkit::explain::append_explanation_json(
        json, stemkit::explain::explain_word(word, nullptr, with_refusals));
    // With MCXT_ALLOC_NO_OOM the allocation returns NULL instead of raising an error, so
    // nothing jumps past json's destructor.
    auto* copy =
        static_cast<char*>(palloc_extended(json.size() + 1, MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM));
    if (copy != nullptr) *copy_json(json, raw_high_bytes, copy) = '\0';
    return copy;
  } catch (...) {
    return nullptr;  // std::bad_alloc or std::length_error: the word did not fit in memory
  }
}

}  // namespace

// The stem of a word of ASCII letters, in lower case; NULL for any other word.
PGDLLEXPORT Datum stemkit_stem(PG_FUNCTION_ARGS) {
  const text* word = PG_GETARG_TEXT_PP(0);
  const auto length = static_cast<std::size_t>(VARSIZE_ANY_EXHDR(word));
  const char* bytes = VARDATA_ANY(word);
  // stem_word reads up to a NUL; a NUL within the text would hide the bytes after it.
  if (std::memchr(bytes, '\0', length) != nullptr) PG_RETURN_NULL();

  // A stem is never longer than its word, so it is made in place in a copy of the word.
  // Huge: a text the server holds may have 1 GB - 5 bytes, one NUL more than palloc takes.
  auto* result = static_cast<text*>(palloc_extended(VARHDRSZ + length + 1, MCXT_ALLOC_HUGE));
  char* stem = VARDATA(result);
  std::memcpy(stem, bytes, length);
  stem[length] = '\0';
  if (stemkit::stem_word(stem) == 0) PG_RETURN_NULL();
  SET_VARSIZE(result, VARHDRSZ + std::strlen(stem));
  PG_RETURN_TEXT_P(result);
}

// The object `stemkit --explain --json` writes for the word, as jsonb; with `refused` true,
// the rows refused too, as with --refused.
PGDLLEXPORT Datum stemkit_explain(PG_FUNCTION_ARGS) {
  const text* word = PG_GETARG_TEXT_PP(0);
  const bool with_refusals = PG_GETARG_BOOL(1);
  const auto length = static_cast<std::size_t>(VARSIZE_ANY_EXHDR(word));
  // The explanation writes a byte that is not part of UTF-8 as \u00XX, which jsonb reads
  // as a character and cannot turn into the byte of most encodings (none in SQL_ASCII).
  // Such bytes arrive only in a database that is not UTF-8: there they are written as the
  // word holds them.
  const char* json = explanation_json({VARDATA_ANY(word), length}, with_refusals,
                                      GetDatabaseEncoding() != PG_UTF8);
  if (json == nullptr) {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("Explaining a word of %zu bytes.", length)));
  }
  PG_RETURN_DATUM(DirectFunctionCall1(jsonb_in, CStringGetDatum(json)));
}
