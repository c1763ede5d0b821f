// stemkit --explain: each word's stem and the rows of the rule tables that made it.
#ifndef STEMKIT_BATCH_EXPLAIN_RUN_HPP
#define STEMKIT_BATCH_EXPLAIN_RUN_HPP

#include "filter/options.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::batch {

// Explains the words given as arguments, or else each line of standard input, in text or
// JSON as `options` say; list entries of `lexicon` decide first. Returns the exit status.
int run_explain(const Options& options, const lexicon::Lexicon& lexicon);

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_EXPLAIN_RUN_HPP
