// Reads the --protect and --override lists of a run before any input is touched.
#ifndef STEMKIT_FILTER_WORD_LIST_LOADING_HPP
#define STEMKIT_FILTER_WORD_LIST_LOADING_HPP

#include "lexicon/word_lists.hpp"
#include "options.hpp"

namespace stemkit::filter {

// Exit status for a list that cannot be read or holds a malformed line.
constexpr int bad_word_list_status = 2;

// Reads every list named in `options` into `lexicon`; on failure reports
// "stemkit: FILE:LINE: reason" on standard error and returns false.
bool load_word_lists(const Options& options, lexicon::Lexicon& lexicon);

}  // namespace stemkit::filter

#endif  // STEMKIT_FILTER_WORD_LIST_LOADING_HPP
