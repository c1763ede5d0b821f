// stemkit_stem(text), stemkit_explain(text, boolean) and stemkit_fingerprint(): the stemmer,
// its explanation and its fingerprint as SQL functions.
//
// The server reports errors by longjmp, which would skip the destructors of any C++ object
// alive in the frames it leaves. So no server function that can raise an error is called
// while such an object lives, and no C++ exception leaves the C++ code.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "dictionary.hpp"
#include "pg_headers.hpp"
#include "stemkit/stemkit.hpp"
#include "stemkit/stemmer.hpp"

extern "C" {
PG_FUNCTION_INFO_V1(stemkit_stem);
PG_FUNCTION_INFO_V1(stemkit_explain);
PG_FUNCTION_INFO_V1(stemkit_fingerprint);
PG_FUNCTION_INFO_V1(stemkit_dictionary_fingerprint);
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
    const std::string json = stemkit::Stemmer().explain_json(word, with_refusals);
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

// The fingerprint of `lists` (nullptr: the tables alone) as text, allocated in the current
// memory context, or nullptr when memory ran out. Raises no server error and throws nothing.
text* fingerprint_text(const stemkit::Stemmer* lists) noexcept {
  try {
    const std::string printed =
        lists != nullptr ? lists->fingerprint() : stemkit::Stemmer().fingerprint();
    auto* result =
        static_cast<text*>(palloc_extended(VARHDRSZ + printed.size(), MCXT_ALLOC_NO_OOM));
    if (result == nullptr) return nullptr;
    std::memcpy(VARDATA(result), printed.data(), printed.size());
    SET_VARSIZE(result, VARHDRSZ + printed.size());
    return result;
  } catch (...) {
    return nullptr;
  }
}

Datum fingerprint_datum(const stemkit::Stemmer* lists) {
  text* result = fingerprint_text(lists);
  if (result == nullptr) ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
  PG_RETURN_TEXT_P(result);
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

// The library's fingerprint of its tables, as `stemkit --fingerprint` prints it.
PGDLLEXPORT Datum stemkit_fingerprint(PG_FUNCTION_ARGS) {
  static_cast<void>(fcinfo);
  return fingerprint_datum(nullptr);
}

// The fingerprint of what a dictionary of stemkit_template stems by: the tables and its
// Protect and Override lists as this session read them, as `stemkit --fingerprint --protect
// ... --override ...` prints it for the same files.
PGDLLEXPORT Datum stemkit_dictionary_fingerprint(PG_FUNCTION_ARGS) {
  const Oid dictionary_id = PG_GETARG_OID(0);
  TSDictionaryCacheEntry* entry = lookup_ts_dictionary_cache(dictionary_id);
  if (entry->lexize.fn_addr != stemkit_dictionary_lexize) {
    ereport(ERROR, (errcode(ERRCODE_WRONG_OBJECT_TYPE),
                    errmsg("stemkit_fingerprint: the dictionary %s is not of stemkit_template",
                           DatumGetCString(DirectFunctionCall1(regdictionaryout,
                                                               ObjectIdGetDatum(dictionary_id))))));
  }
  const auto* dictionary = static_cast<const stemkit::postgres::Dictionary*>(entry->dictData);
  return fingerprint_datum(dictionary->lists);
}
