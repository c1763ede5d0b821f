// The C functions that stemkit.js calls in the WebAssembly module.
//
// Memory protocol: the caller takes a buffer from stemkit_alloc, writes UTF-8 into it, calls
// a function, and reads what it made from the result buffer (stemkit_result_data, and for
// stemkit_segment_text also stemkit_segments_data). Results stay valid until the next call
// that makes one. Nothing here needs an import but the letter classifier.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json_string.hpp"
#include "stemkit/inspect.hpp"
#include "stemkit/stemmer.hpp"
#include "text_rule.hpp"
#include "text_segments.hpp"
#include "trace_render.hpp"

#define STEMKIT_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// Supplied by JavaScript: 1 when the code point's general category is L* or M*.
extern "C" __attribute__((import_module("stemkit"), import_name("is_letter_or_mark"))) std::int32_t
stemkit_is_letter_or_mark(std::uint32_t code_point);

namespace {

using stemkit::explain::append_json_string;

std::string result;
std::vector<std::uint32_t> segments;

bool is_letter_or_mark(char32_t code_point) {
  return stemkit_is_letter_or_mark(static_cast<std::uint32_t>(code_point)) != 0;
}

// The tables the pipeline did not run for this word.
std::vector<const char*> skipped_tables(const stemkit::inspect::Trace& trace) {
  std::vector<const char*> skipped;
  if (!trace.accepted) return skipped;
  for (const auto& table : stemkit::inspect::rule_tables()) {
    const auto& ran = trace.tables_run;
    if (std::find(ran.begin(), ran.end(), table.name) == ran.end()) skipped.push_back(table.name);
  }
  return skipped;
}

// The stemkit program's JSON explanation of the word, refused rows included, with one more
// field for drawing the passes: "skipped", the tables that did not run.
void write_explanation(std::string& out, std::string_view word) {
  const stemkit::explain::Explanation explanation{stemkit::inspect::trace_word(word, true), nullptr,
                                                  true};
  stemkit::explain::append_explanation_json(out, explanation);
  // The object ends in "}\n"; the field goes before its closing brace.
  out.resize(out.size() - 2);
  out += ", \"skipped\": [";
  const char* separator = "";
  for (const char* table : skipped_tables(explanation.trace)) {
    out += separator;
    append_json_string(out, table);
    separator = ", ";
  }
  out += "]}";
}

void write_optional_string(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
  } else {
    append_json_string(out, text);
  }
}

// [{"name": ..., "rows": [{"rule", "suffix", "replacement", "floor", "guard"}, ...]}, ...]
void write_rule_tables(std::string& out) {
  out += '[';
  const char* table_separator = "";
  for (const auto& table : stemkit::inspect::rule_tables()) {
    out += table_separator;
    out += "{\"name\": ";
    append_json_string(out, table.name);
    out += ", \"rows\": [";
    const char* row_separator = "";
    for (const auto& row : table.rows) {
      out += row_separator;
      out += "{\"rule\": " + std::to_string(row.rule) + ", \"suffix\": ";
      append_json_string(out, row.suffix);
      out += ", \"replacement\": ";
      append_json_string(out, row.replacement);
      out += ", \"floor\": " + std::to_string(row.measure_floor) + ", \"guard\": ";
      write_optional_string(out, row.guard);
      out += '}';
      row_separator = ", ";
    }
    out += "]}";
    table_separator = ", ";
  }
  out += ']';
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

// How one word was stemmed, as JSON in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_explain) std::size_t stemkit_explain(const char* word, std::size_t size) {
  result.clear();
  write_explanation(result, std::string_view(word, size));
  return result.size();
}

// The nine tables and their rows as JSON in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_rule_tables) std::size_t stemkit_rule_tables() {
  result.clear();
  write_rule_tables(result);
  return result.size();
}

// What `stemkit --text` makes of a text, in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_stem_text)
std::size_t stemkit_stem_text(const char* text, std::size_t size) {
  result = stemkit::text::stem_text(std::string_view(text, size), is_letter_or_mark);
  return result.size();
}

// The same output, and five numbers a run of the text in the segments buffer: its kind,
// start and end in the text, start and end in the output.
STEMKIT_EXPORT(stemkit_segment_text)
std::size_t stemkit_segment_text(const char* text, std::size_t size) {
  result.clear();
  segments.clear();
  stemkit::web::segment_text(std::string_view(text, size), is_letter_or_mark, result, segments);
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
