// Reads the --protect and --override lists of a run before any input is touched.
#ifndef STEMKIT_BATCH_WORD_LIST_LOADING_HPP
#define STEMKIT_BATCH_WORD_LIST_LOADING_HPP

#include "filter/options.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::batch {

// Exit status for a list that cannot be read or holds a malformed line.
constexpr int bad_word_list_status = 2;

// Reads every list named in `options` into `lexicon`; on failure reports
// "stemkit: FILE:LINE: reason" on standard error and returns false.
bool load_word_lists(const Options& options, lexicon::Lexicon& lexicon);

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_WORD_LIST_LOADING_HPP
