// Runs stemkit over its inputs with a pool of workers, writing their output in input order.
#ifndef STEMKIT_BATCH_RUN_HPP
#define STEMKIT_BATCH_RUN_HPP

#include "batch/options.hpp"
#include "lexicon/word_lists.hpp"

#include <cstddef>

namespace stemkit::batch {

// The size of the stem cache that all of a run's workers share: room for about half a million
// words, most of the distinct words of a large English corpus.
inline constexpr std::size_t shared_stem_cache_bytes = std::size_t{16} << 20;

// Processes every input as `options` say, the entries of `lexicon` deciding a listed word's
// stem; returns the exit status (0, or 1 after an error that was reported on standard error).
int run(const Options& options, const lexicon::Lexicon& lexicon);

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_RUN_HPP
