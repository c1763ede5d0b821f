// Runs stemkit over its inputs with a pool of workers, writing their output in input order.
#ifndef STEMKIT_BATCH_RUN_HPP
#define STEMKIT_BATCH_RUN_HPP

#include "engine/stem_cache.hpp"
#include "filter/options.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::batch {

// Processes every input as `options` say, the entries of `lexicon` deciding a listed word's
// stem; returns the exit status (0, or 1 after an error that was reported on standard error).
int run(const Options& options, const lexicon::Lexicon& lexicon);

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_RUN_HPP
