// Runs stemkit over its inputs with a pool of workers, writing their output in input order.
#ifndef STEMKIT_FILTER_RUN_HPP
#define STEMKIT_FILTER_RUN_HPP

#include "conflation/display_forms.hpp"
#include "engine/stem_cache.hpp"
#include "lexicon/word_lists.hpp"
#include "options.hpp"

namespace stemkit::filter {

// Processes every input as `options` say, the entries of `lexicon` deciding a listed word's
// stem and `readable` (null for none) the form a stem is written as; returns the exit status
// (0, or 1 after an error that was reported on standard error).
int run(const Options& options, const lexicon::Lexicon& lexicon,
        const conflation::ReadableForms* readable = nullptr);

}  // namespace stemkit::filter

#endif  // STEMKIT_FILTER_RUN_HPP
