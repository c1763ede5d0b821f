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

// The explanation of `word` as JSON text, allocated in the current memory context, or
// nullptr when memory ran out. Raises no server error and throws nothing.
char* explanation_json(std::string_view word, bool with_refusals) noexcept {
  try {
    std::string json;
    stemkit::explain::append_explanation_json(
        json, stemkit::explain::explain_word(word, nullptr, with_refusals));
    // With MCXT_ALLOC_NO_OOM the allocation returns NULL instead of raising an error, so
    // nothing jumps past json's destructor.
    auto* copy =
        static_cast<char*>(palloc_extended(json.size() + 1, MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM));
    if (copy != nullptr) std::memcpy(copy, json.c_str(), json.size() + 1);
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
  auto* result = static_cast<text*>(palloc(VARHDRSZ + length + 1));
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
  const char* json = explanation_json({VARDATA_ANY(word), length}, with_refusals);
  if (json == nullptr) {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("Explaining a word of %zu bytes.", length)));
  }
  PG_RETURN_DATUM(DirectFunctionCall1(jsonb_in, CStringGetDatum(json)));
}
