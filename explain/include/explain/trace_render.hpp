// Why a word got its stem, written for a person (one line for the word, one per row) or for a
// program (one JSON object a line).
#ifndef STEMKIT_EXPLAIN_TRACE_RENDER_HPP
#define STEMKIT_EXPLAIN_TRACE_RENDER_HPP

#include <functional>
#include <string>
#include <string_view>

#include "lexicon/word_lists.hpp"
#include "stemkit/inspect.hpp"

namespace stemkit::explain {

// How one word came to its stem: a protect or override entry, or the stemmer's rows.
struct Explanation {
  inspect::Trace trace;                        // no steps when a list entry decided
  const lexicon::Entry* decided_by = nullptr;  // that entry, owned by the lexicon
  bool refusals_recorded = false;              // whether refused rows are to be shown
};

// Explains `word`: an entry of `lexicon` (may be null) decides first, else the stemmer, whose
// refused rows are recorded too when `with_refusals`.
Explanation explain_word(std::string_view word, const lexicon::Lexicon* lexicon,
                         bool with_refusals);

// Why the stemmer rejected the word of `trace`, e.g. `holds a byte that is not an ASCII
// letter: byte 4 is "'"`. It stopped at a letter only when the word was too long.
std::string rejection_reason(const inspect::Trace& trace);

// "word -> stem", then one indented line per applied row (and per refused row, in the order
// tried, when recorded); a rejected word gets one line saying why. Control bytes in words
// are shown as \xNN so that each word keeps to its lines.
void append_explanation_text(std::string& out, const Explanation& explanation);

// One JSON object and a line feed:
// {"word": ..., "accepted": ..., "stem": ..., "steps": [...]} with "reason" for a rejected
// word, "list" for a list entry, and "refused" when refused rows are recorded.
void append_explanation_json(std::string& out, const Explanation& explanation);

// The same two renderings handed to `sink` in pieces of some KiB as they are made, a long
// word in several: nothing holds the whole rendering of an explanation of a long word.
using ExplanationSink = std::function<void(std::string_view)>;
void write_explanation_text(const Explanation& explanation, const ExplanationSink& sink);
void write_explanation_json(const Explanation& explanation, const ExplanationSink& sink);

}  // namespace stemkit::explain

#endif  // STEMKIT_EXPLAIN_TRACE_RENDER_HPP
