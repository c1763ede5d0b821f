// stemkit --evaluate: the stems judged against a file of word groups.
#ifndef STEMKIT_BATCH_EVALUATE_RUN_HPP
#define STEMKIT_BATCH_EVALUATE_RUN_HPP

#include "filter/options.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::batch {

// Reads the groups file, evaluates the stems (with `lexicon`, and without it too when it is
// not empty) and writes the report and, with --plot, the picture. Returns the exit status:
// 2 for a groups file that cannot be read or lists a word twice, 1 when writing failed.
int run_evaluate(const Options& options, const lexicon::Lexicon& lexicon);

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_EVALUATE_RUN_HPP
