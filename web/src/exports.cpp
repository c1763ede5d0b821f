// The C functions that stemkit.js calls in the WebAssembly module.
//
// Memory protocol: the caller takes a buffer from stemkit_alloc, writes UTF-8 into it, calls
// a function, and reads what it made from the result buffer (stemkit_result_data, and for
// stemkit_stem_text also stemkit_segments_data). Results stay valid until the next call
// that makes one. Nothing here needs an import but the letter classifier.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json_writer.hpp"
#include "rule_tables.hpp"
#include "stemkit/inspect.hpp"
#include "stemkit/stemmer.hpp"
#include "text_segments.hpp"

#define STEMKIT_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// Supplied by JavaScript: 1 when the code point's general category is L* or M*.
extern "C" __attribute__((import_module("stemkit"), import_name("is_letter_or_mark"))) std::int32_t
stemkit_is_letter_or_mark(std::uint32_t code_point);

namespace {

using stemkit::inspect::Refusal;
using stemkit::web::JsonWriter;

std::string result;
std::vector<std::uint32_t> segments;

// The tables the pipeline did not run for this word: none at all for "s" and two-letter
// words ending in "s", and the repair table unless a row removed "ed" or "ing".
std::vector<const char*> skipped_tables(const stemkit::inspect::Trace& trace) {
  std::vector<const char*> skipped;
  const std::string_view word = trace.word;
  const bool short_word = (word.size() == 1 && (word[0] == 's' || word[0] == 'S')) ||
                          (word.size() == 2 && (word[1] == 's' || word[1] == 'S'));
  bool repairs_run = false;
  for (const auto& step : trace.steps) {
    repairs_run = repairs_run || step.rule == stemkit::detail::rule_removing_ed ||
                  step.rule == stemkit::detail::rule_removing_ing;
  }
  for (const auto& table : stemkit::inspect::rule_tables()) {
    const bool is_repair = std::string_view(table.name) == "inflection_repair_rules";
    if (short_word || (is_repair && !repairs_run)) skipped.push_back(table.name);
  }
  return skipped;
}

void write_trace(JsonWriter& json, const stemkit::inspect::Trace& trace) {
  json.begin_object();
  json.key("accepted").boolean(trace.accepted);
  if (!trace.accepted) {
    json.end_object();
    return;
  }
  json.key("stem").string(trace.stem);
  json.key("skipped").begin_array();
  for (const char* name : skipped_tables(trace)) json.string(name);
  json.end_array();
  json.key("steps").begin_array();
  for (const auto& step : trace.steps) {
    json.begin_object();
    json.key("table").string(step.table);
    json.key("rule").number(step.rule);
    json.key("suffix").string(step.suffix);
    json.key("replacement").string(step.replacement);
    json.key("word").string(step.word);
    json.end_object();
  }
  json.end_array();
  json.key("refused").begin_array();
  for (const auto& refusal : trace.refusals) {
    json.begin_object();
    json.key("table").string(refusal.table);
    json.key("rule").number(refusal.rule);
    json.key("suffix").string(refusal.suffix);
    json.key("replacement").string(refusal.replacement);
    json.key("reason").string(refusal.reason == Refusal::guard ? "guard" : "floor");
    json.key("stem").string(refusal.stem);
    json.key("measure").number(refusal.stem_measure);
    json.key("floor").number(refusal.measure_floor);
    json.key("guard");
    if (refusal.guard != nullptr) {
      json.string(refusal.guard);
    } else {
      json.null();
    }
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

void write_rule_tables(JsonWriter& json) {
  json.begin_array();
  for (const auto& table : stemkit::inspect::rule_tables()) {
    json.begin_object();
    json.key("name").string(table.name);
    json.key("rows").begin_array();
    for (const auto& row : table.rows) {
      json.begin_object();
      json.key("rule").number(row.rule);
      json.key("suffix").string(row.suffix);
      json.key("replacement").string(row.replacement);
      json.key("floor").number(row.measure_floor);
      json.key("guard");
      if (row.guard != nullptr) {
        json.string(row.guard);
      } else {
        json.null();
      }
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

}  // namespace

// A buffer of `size` bytes (at least one) for the caller to fill, or null when memory is out.
STEMKIT_EXPORT(stemkit_alloc) void* stemkit_alloc(std::size_t size) {
  return std::malloc(size == 0 ? 1 : size);
}

STEMKIT_EXPORT(stemkit_free) void stemkit_free(void* buffer) {
  std::free(buffer);
}

// stem_word on a NUL-terminated word, in place.
STEMKIT_EXPORT(stemkit_stem) std::int32_t stemkit_stem(char* word) {
  return stemkit::stem_word(word);
}

// The trace of one word, rows refused included, as JSON in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_explain) std::size_t stemkit_explain(const char* word, std::size_t size) {
  const auto trace = stemkit::inspect::trace_word(std::string_view(word, size), true);
  result.clear();
  JsonWriter json(result);
  write_trace(json, trace);
  return result.size();
}

// The nine tables and their rows as JSON in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_rule_tables) std::size_t stemkit_rule_tables() {
  result.clear();
  JsonWriter json(result);
  write_rule_tables(json);
  return result.size();
}

// Stems every word of a text: the output bytes go to the result buffer (its size is
// returned), and five numbers a run to the segments buffer: kind, start and end in the
// text, start and end in the output.
STEMKIT_EXPORT(stemkit_stem_text)
std::size_t stemkit_stem_text(const char* text, std::size_t size) {
  result.clear();
  segments.clear();
  stemkit::web::stem_text(std::string_view(text, size), stemkit_is_letter_or_mark, result,
                          segments);
  return result.size();
}

STEMKIT_EXPORT(stemkit_result_data) const char* stemkit_result_data() {
  return result.data();
}

STEMKIT_EXPORT(stemkit_segments_data) const std::uint32_t* stemkit_segments_data() {
  return segments.data();
}

STEMKIT_EXPORT(stemkit_segments_size) std::size_t stemkit_segments_size() {
  return segments.size();
}
