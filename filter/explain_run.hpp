// stemkit --explain: each word's stem and the rows of the rule tables that made it.
#ifndef STEMKIT_FILTER_EXPLAIN_RUN_HPP
#define STEMKIT_FILTER_EXPLAIN_RUN_HPP

#include "lexicon/word_lists.hpp"
#include "options.hpp"

namespace stemkit::filter {

// Explains the words given as arguments, or else each line of standard input, in text or
// JSON as `options` say; list entries of `lexicon` decide first. Returns the exit status.
int run_explain(const Options& options, const lexicon::Lexicon& lexicon);

}  // namespace stemkit::filter

#endif  // STEMKIT_FILTER_EXPLAIN_RUN_HPP
