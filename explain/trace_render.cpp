/*
 * Finds out how a word got its stem and renders the answer as text or JSON. explain_word fills an
 * Explanation, either from a lexicon entry or from the stemmer's trace, and the two
 * append_explanation functions read it without changing it. Small helpers each append one fragment
 * to the same output string, so the order of calls is the order of the output. Text weaves refused
 * rows in between the applied ones, while JSON keeps them in an array of their own.
 */
#include "explain/trace_render.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytes/bytes.hpp"
#include "explain/json_string.hpp"

namespace stemkit::explain {
namespace {

using inspect::AppliedStep;
using inspect::Refusal;
using inspect::RefusedStep;
using inspect::Trace;

using byte_rules::append_visible;

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  append_visible(out, text);
  out += '"';
}

const char* kind_name(lexicon::Entry::Kind kind) {
  return kind == lexicon::Entry::Kind::override ? "override" : "protected";
}

// Writes the part that applied and refused rows share and stops after the colon: the caller must
// add the outcome and the line feed. The three C strings are read directly, so none may be null
// here, unlike in the JSON rows.
void append_row_text(std::string& out, const char* table, std::int32_t rule, const char* suffix,
                     const char* replacement) {
  out += "  ";
  out += table;
  out += ' ';
  out += std::to_string(rule);
  out += ' ';
  append_quoted_text(out, suffix);
  out += " -> ";
  append_quoted_text(out, replacement);
  out += ": ";
}

void append_refusal_text(std::string& out, const RefusedStep& refused) {
  append_row_text(out, refused.table, refused.rule, refused.suffix, refused.replacement);
  // A measure equal to the floor is refused too: measure 1 with floor 1 reads "has measure 1, not
  // above floor 1". Every other reason is worded as a guard.
  if (refused.reason == Refusal::measure_floor) {
    out += "refused (floor): stem " + refused.stem + " has measure " +
           std::to_string(refused.stem_measure) + ", not above floor " +
           std::to_string(refused.measure_floor) + "\n";
  } else {
    out += "refused (guard): ";
    out += refused.guard != nullptr ? refused.guard : "a guard";
    out += " refused stem " + refused.stem + "\n";
  }
}

// Leaves the output in the middle of a field: the caller must append exactly one value next, and
// also writes the commas between fields.
void append_json_field(std::string& out, std::string_view name) {
  append_json_string(out, name);
  out += ": ";
}

void append_json_text_field(std::string& out, std::string_view name, const char* value) {
  append_json_field(out, name);
  // A null pointer becomes the JSON word null, so a reader can tell it from an empty string, which
  // becomes a pair of quotes.
  if (value == nullptr) {
    out += "null";
  } else {
    append_json_string(out, value);
  }
}

void append_json_number_field(std::string& out, std::string_view name, std::int64_t value) {
  append_json_field(out, name);
  out += std::to_string(value);
}

void append_json_row(std::string& out, const char* table, std::int32_t rule, const char* suffix,
                     const char* replacement) {
  append_json_text_field(out, "table", table);
  out += ", ";
  append_json_number_field(out, "rule", rule);
  out += ", ";
  append_json_text_field(out, "suffix", suffix);
  out += ", ";
  append_json_text_field(out, "replacement", replacement);
}

void append_json_step(std::string& out, const AppliedStep& step) {
  out += '{';
  append_json_row(out, step.table, step.rule, step.suffix, step.replacement);
  out += ", ";
  append_json_text_field(out, "word", step.word.c_str());
  out += '}';
}

// The object has the same keys for both reasons, so a reader should look at "reason" to know
// whether the floor or the guard decided.
void append_json_refusal(std::string& out, const RefusedStep& refused) {
  out += '{';
  append_json_row(out, refused.table, refused.rule, refused.suffix, refused.replacement);
  out += ", ";
  append_json_text_field(out, "reason",
                         refused.reason == Refusal::measure_floor ? "floor" : "guard");
  out += ", ";
  append_json_text_field(out, "stem", refused.stem.c_str());
  out += ", ";
  append_json_number_field(out, "stem_measure", refused.stem_measure);
  out += ", ";
  append_json_number_field(out, "floor", refused.measure_floor);
  out += ", ";
  append_json_text_field(out, "guard", refused.guard);
  out += ", ";
  // The number of steps applied before this refusal lets a reader put the separate "steps" and
  // "refused" arrays back into the order in which rows were tried.
  append_json_number_field(out, "steps_before", static_cast<std::int64_t>(refused.steps_before));
  out += '}';
}

// Appends `items` as a JSON array, each item written by `append_item`.
template <class Item>
void append_json_array(std::string& out, const std::vector<Item>& items,
                       void (*append_item)(std::string&, const Item&)) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes in front of every item but the first, so an empty list gives [] and no
    // comma trails.
    if (i != 0) out += ", ";
    append_item(out, items[i]);
  }
  out += ']';
}

// Why the stemmer rejected the word of `trace`, e.g. `holds a byte that is not an ASCII
// letter: byte 4 is "'"`. It stopped at a letter only when the word was too long.
std::string rejection_reason(const Trace& trace) {
  const std::size_t at = trace.rejected_at;
  const auto byte = static_cast<unsigned char>(trace.word[at]);
  if (byte_rules::is_ascii_letter(byte)) return "is longer than " + std::to_string(at) + " bytes";
  std::string shown;
  // The range leaves out the space and DEL, which would be hard to see between quotes; they are
  // shown in hexadecimal, as are control bytes and bytes from 0x80 up.
  if (byte > 0x20 && byte < 0x7F) {
    shown = "\"" + std::string(1, static_cast<char>(byte)) + "\"";
  } else {
    shown = "0x";
    byte_rules::append_hex_digits(shown, byte);
  }
  // rejected_at counts from zero and the message from one: in don't the apostrophe is at index 3
  // and is reported as byte 4.
  return "holds a byte that is not an ASCII letter: byte " + std::to_string(at + 1) + " is " +
         shown;
}

}  // namespace

Explanation explain_word(std::string_view word, const lexicon::Lexicon* lexicon,
                         bool with_refusals) {
  Explanation explanation;
  explanation.refusals_recorded = with_refusals;
  // The lookup comes first because a list entry replaces the stemmer's run altogether. The pointer
  // kept here is read again when rendering, so the lexicon must outlive the explanation.
  if (lexicon != nullptr) explanation.decided_by = lexicon->find(word);
  if (explanation.decided_by == nullptr) {
    explanation.trace = inspect::trace_word(word, with_refusals);
  } else {
    // The stemmer has not run, so the trace is filled by hand. Without `accepted` the renderers
    // would take the word for a rejected one and ask for a reason.
    explanation.trace.word = std::string(word);
    explanation.trace.accepted = true;
    explanation.trace.stem = explanation.decided_by->stem;
  }
  return explanation;
}

void append_explanation_text(std::string& out, const Explanation& explanation) {
  const Trace& trace = explanation.trace;
  const auto append_word = [&out](std::string_view word) {
    // An empty word is shown as a pair of quotes, since the line would otherwise have nothing on
    // that side of the arrow.
    if (word.empty()) {
      out += "\"\"";
    } else {
      append_visible(out, word);
    }
  };
  append_word(trace.word);
  if (!trace.accepted) {
    out += ": rejected (" + rejection_reason(trace) + ")\n";
    return;
  }
  out += " -> ";
  append_word(trace.stem);
  if (const lexicon::Entry* entry = explanation.decided_by) {
    out += entry->kind == lexicon::Entry::Kind::override ? " (overridden at " : " (protected at ";
    append_visible(out, entry->source);
    out += ":" + std::to_string(entry->line) + ")\n";
    // A list entry leaves no steps or refusals to print, so its single line is complete here.
    return;
  }
  out += '\n';
  // This position is shared by all calls of the lambda below, so each refusal is printed once.
  std::size_t next_refusal = 0;
  const auto append_refusals_before = [&](std::size_t steps_done) {
    if (!explanation.refusals_recorded) return;
    // The loop stops at the first refusal that belongs to a later step, which relies on refusals
    // being stored with steps_before never falling. With values 0, 0 and 1, two are printed before
    // the first step and the third before the second step.
    while (next_refusal < trace.refusals.size() &&
           trace.refusals[next_refusal].steps_before <= steps_done) {
      append_refusal_text(out, trace.refusals[next_refusal++]);
    }
  };
  for (std::size_t i = 0; i < trace.steps.size(); ++i) {
    append_refusals_before(i);
    const AppliedStep& step = trace.steps[i];
    append_row_text(out, step.table, step.rule, step.suffix, step.replacement);
    append_visible(out, step.word);
    out += '\n';
  }
  // Rows refused after the last applied step have steps_before equal to the number of steps, so
  // the loop above has not reached them. With no steps at all, this call prints every refusal.
  append_refusals_before(trace.steps.size());
}

void append_explanation_json(std::string& out, const Explanation& explanation) {
  const Trace& trace = explanation.trace;
  out += '{';
  append_json_field(out, "word");
  append_json_string(out, trace.word);
  out += ", ";
  append_json_field(out, "accepted");
  out += trace.accepted ? "true" : "false";
  out += ", ";
  append_json_field(out, "stem");
  if (trace.accepted) {
    append_json_string(out, trace.stem);
  } else {
    // The "stem" key stays for a rejected word, with null as its value, so that a reader finds it
    // in every object; "reason" appears only here.
    out += "null";
    out += ", ";
    append_json_field(out, "reason");
    append_json_string(out, rejection_reason(trace));
  }
  if (const lexicon::Entry* entry = explanation.decided_by) {
    out += ", ";
    append_json_field(out, "list");
    out += '{';
    append_json_text_field(out, "kind", kind_name(entry->kind));
    out += ", ";
    append_json_field(out, "file");
    append_json_string(out, entry->source);
    out += ", ";
    append_json_number_field(out, "line", entry->line);
    out += '}';
  }
  out += ", ";
  append_json_field(out, "steps");
  append_json_array(out, trace.steps, append_json_step);
  // A missing "refused" key means that refusals were not recorded, and an empty array that they
  // were but none occurred. A word decided by a list entry also gets the empty array when refusals
  // were asked for.
  if (explanation.refusals_recorded) {
    out += ", ";
    append_json_field(out, "refused");
    append_json_array(out, trace.refusals, append_json_refusal);
  }
  out += "}\n";
}

}  // namespace stemkit::explain
