// stemkit_stem(text [, boolean]), stemkit_stem_text(text, boolean), stemkit_explain(text,
// boolean [, regdictionary]) and stemkit_fingerprint([regdictionary]): the stemmer on words
// and running text, its explanations and its fingerprint as SQL functions.
//
// The server reports errors by longjmp, which would skip the destructors of any C++ object
// alive in the frames it leaves. So no server function that can raise an error is called
// while such an object lives, and no C++ exception leaves the C++ code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary.hpp"
#include "pg_headers.hpp"
#include "stemkit/stemkit.hpp"
#include "stemkit/stemmer.hpp"

extern "C" {
PG_FUNCTION_INFO_V1(stemkit_stem);
PG_FUNCTION_INFO_V1(stemkit_stem_keeping_case);
PG_FUNCTION_INFO_V1(stemkit_stem_text);
PG_FUNCTION_INFO_V1(stemkit_explain);
PG_FUNCTION_INFO_V1(stemkit_dictionary_explain);
PG_FUNCTION_INFO_V1(stemkit_fingerprint);
PG_FUNCTION_INFO_V1(stemkit_classes);
PG_FUNCTION_INFO_V1(stemkit_display_forms);
PG_FUNCTION_INFO_V1(stemkit_dictionary_fingerprint);
}

namespace {

// A word's explanation, and the reason when the word was rejected, in memory that a memory
// context owns: its destructor runs when that context is reset or deleted, also after an
// error, so the server functions that build the jsonb from it may raise errors.
struct HeldExplanation {
  stemkit::Explanation explanation;
  std::string reason;
};
struct ExplanationHolder {
  alignas(HeldExplanation) unsigned char storage[sizeof(HeldExplanation)];
  bool alive;
  MemoryContextCallback release;
  HeldExplanation& held() { return *std::launder(reinterpret_cast<HeldExplanation*>(storage)); }
};

void release_explanation(void* argument) {
  auto* holder = static_cast<ExplanationHolder*>(argument);
  if (!holder->alive) return;
  holder->alive = false;
  holder->held().~HeldExplanation();
}

// Explains `word` into `holder`; false when memory ran out. Raises no server error and
// throws nothing.
bool explain_into(ExplanationHolder& holder, const stemkit::Stemmer* stemmer, std::string_view word,
                  bool with_refusals) noexcept {
  try {
    if (stemmer == nullptr) return false;
    stemkit::Explanation explanation = stemmer->explain(word, with_refusals);
    std::string reason =
        explanation.trace.accepted ? std::string() : stemkit::rejection_reason(explanation.trace);
    new (holder.storage) HeldExplanation{std::move(explanation), std::move(reason)};
    holder.alive = true;
    return true;
  } catch (...) {
    return false;  // std::bad_alloc or std::length_error: the word did not fit in memory
  }
}

// Builds a jsonb object by object and field by field. Strings are not copied: what they
// point to must live until value().
class JsonbBuilder {
 public:
  JsonbBuilder() = default;
  void begin_object() { result_ = pushJsonbValue(&state_, WJB_BEGIN_OBJECT, nullptr); }
  void end_object() { result_ = pushJsonbValue(&state_, WJB_END_OBJECT, nullptr); }
  void begin_array(const char* name) {
    key(name);
    pushJsonbValue(&state_, WJB_BEGIN_ARRAY, nullptr);
  }
  void end_array() { pushJsonbValue(&state_, WJB_END_ARRAY, nullptr); }
  void key(const char* name) {
    JsonbValue value = string_value(name);
    pushJsonbValue(&state_, WJB_KEY, &value);
  }
  void field(const char* name, std::string_view text) {
    key(name);
    JsonbValue value = string_value(text);
    pushJsonbValue(&state_, WJB_VALUE, &value);
  }
  // A NUL-terminated text, JSON's null for nullptr.
  void field(const char* name, const char* text) {
    if (text != nullptr) {
      field(name, std::string_view(text));
      return;
    }
    key(name);
    JsonbValue value{};
    value.type = jbvNull;
    pushJsonbValue(&state_, WJB_VALUE, &value);
  }
  void field(const char* name, bool truth) {
    key(name);
    JsonbValue value{};
    value.type = jbvBool;
    value.val.boolean = truth;
    pushJsonbValue(&state_, WJB_VALUE, &value);
  }
  void number_field(const char* name, std::int64_t number) {
    key(name);
    JsonbValue value{};
    value.type = jbvNumeric;
    value.val.numeric = int64_to_numeric(number);
    pushJsonbValue(&state_, WJB_VALUE, &value);
  }
  Jsonb* value() const { return JsonbValueToJsonb(result_); }

 private:
  static JsonbValue string_value(std::string_view text) {
    JsonbValue value{};
    value.type = jbvString;
    value.val.string.val = const_cast<char*>(text.data());
    value.val.string.len = static_cast<int>(text.size());
    return value;
  }
  JsonbParseState* state_ = nullptr;
  JsonbValue* result_ = nullptr;
};

// `bytes` as a jsonb string holds them. The library's JSON writes a byte that is not part of
// UTF-8 as \u00XX, the character of that byte in Latin-1: in a UTF-8 database that
// character's two bytes. In other databases, where jsonb could not read most such escapes
// back (none in SQL_ASCII) and alone such bytes arrive, every byte is kept as it is.
std::string_view jsonb_text(std::string_view bytes) {
  if (GetDatabaseEncoding() != PG_UTF8 ||
      pg_verify_mbstr(PG_UTF8, bytes.data(), static_cast<int>(bytes.size()), true)) {
    return bytes;
  }
  auto* out = static_cast<char*>(palloc_extended(2 * bytes.size() + 1, MCXT_ALLOC_HUGE));
  std::size_t size = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const auto byte = *start;
    const int length = byte < 0x80 ? 1 : pg_utf_mblen(start);
    if (byte < 0x80 ||
        (static_cast<std::size_t>(length) <= bytes.size() - at && pg_utf8_islegal(start, length))) {
      std::memcpy(out + size, start, static_cast<std::size_t>(length));
      size += static_cast<std::size_t>(length);
      at += static_cast<std::size_t>(length);
    } else {
      out[size++] = static_cast<char>(0xC0 | (byte >> 6));
      out[size++] = static_cast<char>(0x80 | (byte & 0x3F));
      ++at;
    }
  }
  return {out, size};
}

// The row fields every applied and refused row has.
template <class Row>
void add_row_fields(JsonbBuilder& json, const Row& row) {
  json.field("table", row.table);
  json.number_field("rule", row.rule);
  json.field("suffix", row.suffix);
  json.field("replacement", row.replacement);
}

// The object `stemkit --explain --json` writes for `word`, with `stemmer`'s lists (nullptr:
// the tables alone could not be made, memory ran out), as jsonb,
// built from the library's explanation without a text in between. `word` is the text the
// explanation was asked for: its bytes stand in for the explanation's equal copies of them.
Jsonb* explanation_jsonb(const stemkit::Stemmer* stemmer, std::string_view word,
                         bool with_refusals) {
  auto* holder = static_cast<ExplanationHolder*>(palloc(sizeof(ExplanationHolder)));
  holder->alive = false;
  if (!explain_into(*holder, stemmer, word, with_refusals)) {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("Explaining a word of %zu bytes.", word.size())));
  }
  holder->release.func = release_explanation;
  holder->release.arg = holder;
  MemoryContextRegisterResetCallback(CurrentMemoryContext, &holder->release);

  // The texts of a long word are its size each: the copies equal to the word and to the
  // last step's word go at once, and the jsonb points to those instead.
  const HeldExplanation& held = holder->held();
  stemkit::inspect::Trace& trace = holder->held().explanation.trace;
  if (trace.word == word) std::string().swap(trace.word);
  std::string_view stem = trace.stem;
  if (!trace.steps.empty() && trace.stem == trace.steps.back().word) {
    std::string().swap(trace.stem);
    stem = trace.steps.back().word;
  } else if (trace.stem == word) {
    std::string().swap(trace.stem);
    stem = word;
  }

  JsonbBuilder json;
  json.begin_object();
  json.field("word", jsonb_text(trace.word.empty() ? word : std::string_view(trace.word)));
  json.field("accepted", trace.accepted);
  if (trace.accepted) {
    json.field("stem", jsonb_text(stem));
  } else {
    json.field("stem", static_cast<const char*>(nullptr));
    json.field("reason", jsonb_text(held.reason));
  }
  if (const auto& entry = held.explanation.decided_by) {
    json.key("list");
    json.begin_object();
    json.field("kind",
               entry->kind == stemkit::ListEntry::Kind::override ? "override" : "protected");
    json.field("file", jsonb_text(entry->source));
    json.number_field("line", entry->line);
    json.end_object();
  }
  json.begin_array("steps");
  for (const stemkit::inspect::AppliedStep& step : trace.steps) {
    json.begin_object();
    add_row_fields(json, step);
    json.field("word", jsonb_text(step.word));
    json.end_object();
  }
  json.end_array();
  if (with_refusals) {
    json.begin_array("refused");
    for (const stemkit::inspect::RefusedStep& refused : trace.refusals) {
      json.begin_object();
      add_row_fields(json, refused);
      json.field("reason",
                 refused.reason == stemkit::inspect::Refusal::measure_floor ? "floor" : "guard");
      json.field("stem", jsonb_text(refused.stem));
      json.number_field("stem_measure", refused.stem_measure);
      json.number_field("floor", refused.measure_floor);
      json.field("guard", refused.guard);
      json.number_field("steps_before", static_cast<std::int64_t>(refused.steps_before));
      json.end_object();
    }
    json.end_array();
  }
  json.end_object();
  Jsonb* result = json.value();
  release_explanation(holder);
  return result;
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

// The stemmer of the tables alone, made once; nullptr when memory ran out. Throws nothing.
const stemkit::Stemmer* tables_alone() noexcept {
  try {
    static const stemkit::Stemmer tables;
    return &tables;
  } catch (...) {
    return nullptr;
  }
}

// The dictionary `dictionary_id` of stemkit_template, as this session read it; an error
// for any other dictionary, naming `function`.
const stemkit::postgres::Dictionary* stemkit_dictionary(Oid dictionary_id, const char* function) {
  TSDictionaryCacheEntry* entry = lookup_ts_dictionary_cache(dictionary_id);
  if (entry->lexize.fn_addr != stemkit_dictionary_lexize) {
    ereport(ERROR, (errcode(ERRCODE_WRONG_OBJECT_TYPE),
                    errmsg("%s: the dictionary %s is not of stemkit_template", function,
                           DatumGetCString(DirectFunctionCall1(regdictionaryout,
                                                               ObjectIdGetDatum(dictionary_id))))));
  }
  return static_cast<const stemkit::postgres::Dictionary*>(entry->dictData);
}

// `stem` (`size` bytes, in lower case) in the case of `word`, in place; false when memory
// ran out. Raises no server error and throws nothing.
bool apply_case_of(std::string_view word, char* stem, std::size_t size) noexcept {
  try {
    const std::string cased = stemkit::with_case_of(word, {stem, size});
    std::memcpy(stem, cased.data(), size);
    return true;
  } catch (...) {
    return false;
  }
}

Datum stem_datum(FunctionCallInfo fcinfo, const text* word, bool keep_case) {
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
  const std::size_t stem_size = std::strlen(stem);
  if (keep_case && !apply_case_of({bytes, length}, stem, stem_size)) {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
  }
  SET_VARSIZE(result, VARHDRSZ + stem_size);
  PG_RETURN_TEXT_P(result);
}

// `body` stemmed as running text, allocated in the current memory context; nullptr when
// memory ran out, or when the result would not fit in a text (then *too_long is set).
// Raises no server error and throws nothing.
text* stemmed_text(std::string_view body, bool keep_case, bool* too_long) noexcept {
  try {
    const stemkit::Stemmer* tables = tables_alone();
    if (tables == nullptr) return nullptr;
    stemkit::TextOptions options;
    options.keep_case = keep_case;
    const std::string stemmed = tables->stem_text(body, options);
    if (stemmed.size() > MaxAllocSize - VARHDRSZ) {
      *too_long = true;
      return nullptr;
    }
    auto* result = static_cast<text*>(
        palloc_extended(VARHDRSZ + stemmed.size(), MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM));
    if (result == nullptr) return nullptr;
    std::memcpy(VARDATA(result), stemmed.data(), stemmed.size());
    SET_VARSIZE(result, VARHDRSZ + stemmed.size());
    return result;
  } catch (...) {
    return nullptr;
  }
}

// One conflation class as NUL-terminated texts in the current memory context: its stem and
// its members as the JSON array `stemkit --classes --json` writes ("words").
struct ClassRow {
  char* stem;
  std::int64_t total;
  char* words_json;
};

char* palloc_copy(const std::string& bytes) noexcept {
  auto* copy =
      static_cast<char*>(palloc_extended(bytes.size() + 1, MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM));
  if (copy != nullptr) std::memcpy(copy, bytes.data(), bytes.size() + 1);
  return copy;
}

// The conflation classes of `body`, largest total first, ties by stem, into `*rows`
// (`*count` of them); false when memory ran out. The members are words of ASCII letters, so
// their JSON needs no escapes. Raises no server error and throws nothing.
bool class_rows(std::string_view body, ClassRow** rows, std::size_t* count) noexcept {
  try {
    const stemkit::Stemmer* tables = tables_alone();
    if (tables == nullptr) return false;
    stemkit::ClassCounter counter;
    counter.add_text(body);
    const std::vector<stemkit::ConflationClass> classes = counter.classes(*tables);
    *count = classes.size();
    *rows = static_cast<ClassRow*>(palloc_extended(sizeof(ClassRow) * (classes.size() + 1),
                                                   MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM));
    if (*rows == nullptr) return false;
    std::string json;
    for (std::size_t i = 0; i < classes.size(); ++i) {
      const stemkit::ConflationClass& found = classes[i];
      json = "[";
      for (const stemkit::ClassMember& member : found.members) {
        if (json.size() > 1) json += ", ";
        json +=
            "{\"word\": \"" + member.word + "\", \"count\": " + std::to_string(member.count) + "}";
      }
      json += "]";
      ClassRow& row = (*rows)[i];
      row.total = static_cast<std::int64_t>(found.total);
      row.stem = palloc_copy(found.stem);
      row.words_json = palloc_copy(json);
      if (row.stem == nullptr || row.words_json == nullptr) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// One readable form as NUL-terminated texts in the current memory context.
struct DisplayFormRow {
  char* stem;
  char* form;
  std::int64_t count;
};

// Each stem's readable form in `body`, by stem bytes, into `*rows` (`*count` of them); false
// when memory ran out. Raises no server error and throws nothing.

bool display_form_rows(std::string_view body, DisplayFormRow** rows, std::size_t* count) noexcept {
  try {
    const stemkit::Stemmer* tables = tables_alone();
    if (tables == nullptr) return false;
    stemkit::ClassCounter counter;
    counter.add_text(body);
    const std::vector<stemkit::DisplayForm> forms = counter.display_forms(*tables);
    *count = forms.size();
    *rows = static_cast<DisplayFormRow*>(palloc_extended(
        sizeof(DisplayFormRow) * (forms.size() + 1), MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM));
    if (*rows == nullptr) return false;
    for (std::size_t i = 0; i < forms.size(); ++i) {
      DisplayFormRow& row = (*rows)[i];
      row.count = static_cast<std::int64_t>(forms[i].count);
      row.stem = palloc_copy(forms[i].stem);
      row.form = palloc_copy(forms[i].form);
      if (row.stem == nullptr || row.form == nullptr) return false;
    }
    return true;
  } catch (...) {
    return false;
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
  return stem_datum(fcinfo, PG_GETARG_TEXT_PP(0), false);
}

// The same, with `keep_case` true in the case of the word, as stemkit --words --keep-case
// writes it: "Running" -> "Run", "RUNNING" -> "RUN".
PGDLLEXPORT Datum stemkit_stem_keeping_case(PG_FUNCTION_ARGS) {
  return stem_datum(fcinfo, PG_GETARG_TEXT_PP(0), PG_GETARG_BOOL(1));
}

// Running text as `stemkit --text` writes it (with `keep_case` true, --text --keep-case):
// each word of ASCII letters replaced by its stem, every other byte as it was.
PGDLLEXPORT Datum stemkit_stem_text(PG_FUNCTION_ARGS) {
  const text* body = PG_GETARG_TEXT_PP(0);
  const std::string_view bytes(VARDATA_ANY(body),
                               static_cast<std::size_t>(VARSIZE_ANY_EXHDR(body)));
  bool too_long = false;
  text* result = stemmed_text(bytes, PG_GETARG_BOOL(1), &too_long);
  if (too_long) {
    ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                    errmsg("stemkit_stem_text: the stemmed text would be longer than 1 GB")));
  }
  if (result == nullptr) {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("Stemming a text of %zu bytes.", bytes.size())));
  }
  PG_RETURN_TEXT_P(result);
}

// The object `stemkit --explain --json` writes for the word, as jsonb; with `refused` true,
// the rows refused too, as with --refused.
PGDLLEXPORT Datum stemkit_explain(PG_FUNCTION_ARGS) {
  const text* word = PG_GETARG_TEXT_PP(0);
  const bool with_refusals = PG_GETARG_BOOL(1);
  PG_RETURN_JSONB_P(explanation_jsonb(
      tables_alone(), {VARDATA_ANY(word), static_cast<std::size_t>(VARSIZE_ANY_EXHDR(word))},
      with_refusals));
}

// The same with the Protect and Override lists of a dictionary of stemkit_template, as
// `stemkit --explain --json --protect ... --override ...` writes it for the same files.
PGDLLEXPORT Datum stemkit_dictionary_explain(PG_FUNCTION_ARGS) {
  const text* word = PG_GETARG_TEXT_PP(0);
  const bool with_refusals = PG_GETARG_BOOL(1);
  const stemkit::postgres::Dictionary* dictionary =
      stemkit_dictionary(PG_GETARG_OID(2), "stemkit_explain");
  const stemkit::Stemmer* stemmer =
      dictionary->lists != nullptr ? dictionary->lists : tables_alone();
  PG_RETURN_JSONB_P(explanation_jsonb(
      stemmer, {VARDATA_ANY(word), static_cast<std::size_t>(VARSIZE_ANY_EXHDR(word))},
      with_refusals));
}

// The conflation classes of running text, rows (stem, total, words) in the order and with the
// members `stemkit --classes --text --json` writes: words folded to lower case, words that
// are not ASCII letters left out.
PGDLLEXPORT Datum stemkit_classes(PG_FUNCTION_ARGS) {
  const text* body = PG_GETARG_TEXT_PP(0);
  const std::string_view bytes(VARDATA_ANY(body),
                               static_cast<std::size_t>(VARSIZE_ANY_EXHDR(body)));
  ClassRow* rows = nullptr;
  std::size_t count = 0;
  if (!class_rows(bytes, &rows, &count)) {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("Counting the classes of a text of %zu bytes.", bytes.size())));
  }
  InitMaterializedSRF(fcinfo, 0);
  auto* result = reinterpret_cast<ReturnSetInfo*>(fcinfo->resultinfo);
  for (std::size_t i = 0; i < count; ++i) {
    Datum values[3] = {CStringGetTextDatum(rows[i].stem), Int64GetDatum(rows[i].total),
                       DirectFunctionCall1(jsonb_in, CStringGetDatum(rows[i].words_json))};
    bool nulls[3] = {false, false, false};
    tuplestore_putvalues(result->setResult, result->setDesc, values, nulls);
  }
  return static_cast<Datum>(0);
}

// Each stem's readable form in running text, rows (stem, form, count) by stem bytes as
// `stemkit --display-forms` writes them: the folded word that had the stem most often, ties
// to the first in byte order, and the stem's occurrences.
PGDLLEXPORT Datum stemkit_display_forms(PG_FUNCTION_ARGS) {
  const text* body = PG_GETARG_TEXT_PP(0);
  const std::string_view bytes(VARDATA_ANY(body),
                               static_cast<std::size_t>(VARSIZE_ANY_EXHDR(body)));
  DisplayFormRow* rows = nullptr;
  std::size_t count = 0;
  if (!display_form_rows(bytes, &rows, &count)) {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("Finding the readable forms of a text of %zu bytes.", bytes.size())));
  }
  InitMaterializedSRF(fcinfo, 0);
  auto* result = reinterpret_cast<ReturnSetInfo*>(fcinfo->resultinfo);
  for (std::size_t i = 0; i < count; ++i) {
    Datum values[3] = {CStringGetTextDatum(rows[i].stem), CStringGetTextDatum(rows[i].form),
                       Int64GetDatum(rows[i].count)};
    bool nulls[3] = {false, false, false};
    tuplestore_putvalues(result->setResult, result->setDesc, values, nulls);
  }
  return static_cast<Datum>(0);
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
  return fingerprint_datum(stemkit_dictionary(PG_GETARG_OID(0), "stemkit_fingerprint")->lists);
}
