// stemkit --evaluate: the stems judged against a file of word groups.
#ifndef STEMKIT_FILTER_EVALUATE_RUN_HPP
#define STEMKIT_FILTER_EVALUATE_RUN_HPP

#include "lexicon/word_lists.hpp"
#include "options.hpp"

namespace stemkit::filter {

// Reads the groups file, evaluates the stems (with `lexicon`, and without it too when it is
// not empty) and writes the report and, with --plot, the picture. Returns the exit status:
// 2 for a groups file that cannot be read or lists a word twice, 1 when writing failed.
int run_evaluate(const Options& options, const lexicon::Lexicon& lexicon);

}  // namespace stemkit::filter

#endif  // STEMKIT_FILTER_EVALUATE_RUN_HPP
