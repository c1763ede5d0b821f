/*
 * Writes an evaluation as text for a person or as one JSON object, appending to the caller's
 * string without clearing it. Both forms walk the same data in the same order: counts, figures,
 * truncation points, worst merges, worst splits. They keep the order of the vectors they are given
 * and sort nothing. Small helpers format numbers and word origins, and each form has one helper
 * for the four figures, used again for the run without the lists.
 */
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "evaluation/evaluation.hpp"
#include "explain/json_string.hpp"

namespace stemkit::evaluation {
namespace {

using explain::append_json_string;

// Four significant digits, so that an OI of a few in a million still shows.
std::string fixed(double value) {
  char text[32];
  // The format pads to ten characters and the loop below takes the padding off again. 0.25 gives
  // "0.25" and 0.0000031234 gives "3.123e-06".
  std::snprintf(text, sizeof text, "%-10.4g", value);
  std::string shown = text;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

std::string padded(double value) {
  std::string shown = fixed(value);
  // The max keeps resize from cutting a text longer than ten characters; "0.25" gets six spaces.
  shown.resize(std::max<std::size_t>(shown.size(), 10), ' ');
  return shown;
}

std::string fixed_or(const std::optional<double>& value, std::string_view otherwise) {
  return value ? fixed(*value) : std::string(otherwise);
}

// The shortest text that reads back as `value`.
std::string json_number(double value) {
  char text[32];
  // to_chars writes no terminating zero, so the string is built from the range up to `end`. The
  // shortest form of a double fits easily in 32 characters.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : "null";
}

// An absent value becomes null, so its key still appears in the object.
std::string json_number(const std::optional<double>& value) {
  return value ? json_number(*value) : "null";
}

// "plural_rules 104, final_e_rules 501", "override at FILE:LINE", or "no row".
std::string origin_text(const StemOrigin& origin) {
  // An entry hides the rows here: the text names only what decided, while append_origin_json
  // writes both.
  if (origin.entry != nullptr) {
    const bool overridden = origin.entry->kind == lexicon::Entry::Kind::override;
    return std::string(overridden ? "overridden at " : "protected at ") +
           lexicon::printable(origin.entry->source) + ":" + std::to_string(origin.entry->line);
  }
  if (origin.rows.empty()) return "no row";
  std::string text;
  for (const StemOrigin::Row& row : origin.rows) {
    if (!text.empty()) text += ", ";
    text += row.table + " " + std::to_string(row.rule);
  }
  return text;
}

void append_figures_text(std::string& out, const Evaluation& evaluation, std::string_view indent) {
  const PlanePoint point = evaluation.point;
  out += std::string(indent) + "UI    " + fixed(point.ui) + "\n";
  out += std::string(indent) + "OI    " + fixed(point.oi) + "\n";
  out += std::string(indent) + "SW    " + fixed_or(evaluation.weight, "none (UI is 0)") + "\n";
  out += std::string(indent) + "ERRT  " +
         fixed_or(evaluation.errt, "none (the ray meets no truncation segment)") + "\n";
}

// Writes members without the braces around them, so the caller must have opened an object. The
// list part can end in a comma because "rules" always follows, as an empty array if no row
// applied.
void append_origin_json(std::string& out, const StemOrigin& origin) {
  if (origin.entry != nullptr) {
    const bool overridden = origin.entry->kind == lexicon::Entry::Kind::override;
    out += R"("list": {"kind": ")";
    out += overridden ? "override" : "protected";
    out += R"(", "file": )";
    // A path can hold quotes or backslashes, so it goes through the escaping function, which also
    // has to supply the surrounding quotes.
    append_json_string(out, origin.entry->source);
    out += ", \"line\": " + std::to_string(origin.entry->line) + "}, ";
  }
  out += "\"rules\": [";
  for (std::size_t i = 0; i < origin.rows.size(); ++i) {
    if (i != 0) out += ", ";
    // Table names are written as they are, so they must contain nothing that JSON would need
    // escaped.
    out += R"({"table": ")" + origin.rows[i].table +
           "\", \"rule\": " + std::to_string(origin.rows[i].rule) + "}";
  }
  out += ']';
}

// Has no braces or outer commas, so it fits both in the middle of the main object and alone inside
// "without_lists".
void append_figures_json(std::string& out, const Evaluation& evaluation) {
  out += "\"ui\": " + json_number(evaluation.point.ui);
  out += ", \"oi\": " + json_number(evaluation.point.oi);
  out += ", \"sw\": " + json_number(evaluation.weight);
  out += ", \"errt\": " + json_number(evaluation.errt);
}

}  // namespace

void append_evaluation_text(std::string& out, const Evaluation& evaluation,
                            const Evaluation* without_lists) {
  const ErrorCounts& counts = evaluation.counts;
  out += "words   " + std::to_string(evaluation.words) + " in " +
         std::to_string(evaluation.groups) + " groups (" + std::to_string(evaluation.skipped) +
         " skipped, not ASCII letters)\n";
  out += "GDMT  " + std::to_string(counts.desired_merges) + "  pairs within a group\n";
  out += "GDNT  " + std::to_string(counts.desired_non_merges) + "  pairs from different groups\n";
  out += "GUMT  " + std::to_string(counts.unachieved_merges) +
         "  pairs within a group given different stems\n";
  out += "GWMT  " + std::to_string(counts.wrong_merges) +
         "  pairs from different groups given one stem\n";
  append_figures_text(out, evaluation, "");
  // Only the four figures of the second evaluation are shown; its counts, truncation points,
  // merges and splits are not used.
  if (without_lists != nullptr) {
    out += "without the lists:\n";
    append_figures_text(out, *without_lists, "  ");
  }
  out += "\ntruncation  UI          OI\n";
  for (const TruncationPoint& each : evaluation.truncation) {
    // For lengths of one digit, UI starts at column 12, under its heading. Its ten padded
    // characters and two spaces then bring OI to column 24, again under its heading.
    out += "  " + std::to_string(each.length) + "         " + padded(each.point.ui) + "  " +
           fixed(each.point.oi) + "\n";
  }
  out += "\nworst merges (stem, pairs from different groups; each group's words by line):\n";
  // Says so outright, so that an empty section does not look like output cut short.
  if (evaluation.worst_merges.empty()) out += "  none\n";
  for (const Merge& merge : evaluation.worst_merges) {
    out += "  " + merge.stem + "  " + std::to_string(merge.pairs) + "\n";
    for (const MergedGroup& group : merge.groups) {
      out += "    line " + std::to_string(group.line) + ": ";
      for (std::size_t i = 0; i < group.words.size(); ++i) {
        if (i != 0) out += ", ";
        // Each word carries its own origin, since words can reach the same stem by different rows
        // or entries.
        out += group.words[i].word + " (" + origin_text(group.words[i].origin) + ")";
      }
      out += '\n';
    }
  }
  out += "\nworst splits (group line, pairs given different stems; its words by stem):\n";
  if (evaluation.worst_splits.empty()) out += "  none\n";
  for (const Split& split : evaluation.worst_splits) {
    out += "  line " + std::to_string(split.line) + "  " + std::to_string(split.pairs) + "\n";
    for (const StemShare& share : split.stems) {
      out += "    " + share.stem + ": ";
      for (std::size_t i = 0; i < share.words.size(); ++i) {
        if (i != 0) out += ", ";
        out += share.words[i];
      }
      out += '\n';
    }
  }
}

void append_evaluation_json(std::string& out, const Evaluation& evaluation,
                            const Evaluation* without_lists) {
  const ErrorCounts& counts = evaluation.counts;
  out += "{\"words\": " + std::to_string(evaluation.words);
  out += ", \"groups\": " + std::to_string(evaluation.groups);
  out += ", \"skipped\": " + std::to_string(evaluation.skipped);
  out += ", \"gdmt\": " + std::to_string(counts.desired_merges);
  out += ", \"gdnt\": " + std::to_string(counts.desired_non_merges);
  out += ", \"gumt\": " + std::to_string(counts.unachieved_merges);
  out += ", \"gwmt\": " + std::to_string(counts.wrong_merges);
  out += ", ";
  append_figures_json(out, evaluation);
  out += ", \"truncation\": [";
  for (std::size_t i = 0; i < evaluation.truncation.size(); ++i) {
    const TruncationPoint& each = evaluation.truncation[i];
    if (i != 0) out += ", ";
    out += "{\"length\": " + std::to_string(each.length) +
           ", \"ui\": " + json_number(each.point.ui) + ", \"oi\": " + json_number(each.point.oi) +
           "}";
  }
  out += "], \"merges\": [";
  for (std::size_t m = 0; m < evaluation.worst_merges.size(); ++m) {
    const Merge& merge = evaluation.worst_merges[m];
    if (m != 0) out += ", ";
    // The stem goes between quotes unescaped, so it must hold no quote, backslash or control byte.
    out += R"({"stem": ")" + merge.stem + "\", \"pairs\": " + std::to_string(merge.pairs) +
           ", \"groups\": [";
    for (std::size_t g = 0; g < merge.groups.size(); ++g) {
      if (g != 0) out += ", ";
      out += "{\"line\": " + std::to_string(merge.groups[g].line) + ", \"words\": [";
      for (std::size_t w = 0; w < merge.groups[g].words.size(); ++w) {
        const MemberWord& member = merge.groups[g].words[w];
        if (w != 0) out += ", ";
        // Words from read_groups are lower-case ASCII letters and need no escaping. The trailing
        // comma relies on append_origin_json writing at least one member.
        out += R"({"word": ")" + member.word + "\", ";
        append_origin_json(out, member.origin);
        out += '}';
      }
      out += "]}";
    }
    out += "]}";
  }
  out += "], \"splits\": [";
  for (std::size_t s = 0; s < evaluation.worst_splits.size(); ++s) {
    const Split& split = evaluation.worst_splits[s];
    if (s != 0) out += ", ";
    out += "{\"line\": " + std::to_string(split.line) +
           ", \"pairs\": " + std::to_string(split.pairs) + ", \"stems\": [";
    // The stems come in the order of the split, which by its contract puts the largest share
    // first.
    for (std::size_t k = 0; k < split.stems.size(); ++k) {
      if (k != 0) out += ", ";
      out += R"({"stem": ")" + split.stems[k].stem + "\", \"words\": [";
      for (std::size_t w = 0; w < split.stems[k].words.size(); ++w) {
        if (w != 0) out += ", ";
        out += '"' + split.stems[k].words[w] + '"';
      }
      out += "]}";
    }
    out += "]}";
  }
  out += ']';
  // Without a second evaluation the key is left out altogether, unlike "sw" and "errt", which turn
  // into null.
  if (without_lists != nullptr) {
    out += ", \"without_lists\": {";
    append_figures_json(out, *without_lists);
    out += '}';
  }
  // The line feed comes after the closing brace, so several evaluations appended to one string
  // stay on separate lines.
  out += "}\n";
}

}  // namespace stemkit::evaluation
