// The fingerprint of a stemmer with lists: what an index keeps to know when it must be rebuilt.
#ifndef STEMKIT_LEXICON_FINGERPRINT_HPP
#define STEMKIT_LEXICON_FINGERPRINT_HPP

#include <string>

#include "lexicon/word_lists.hpp"

namespace stemkit::lexicon {

// A short printable string for the stemmer's tables and what `lexicon` decides: "sk1-" and
// 16 hexadecimal digits for the tables, then "-" and 16 more when any word is listed.
std::string fingerprint(const Lexicon& lexicon);

}  // namespace stemkit::lexicon

#endif  // STEMKIT_LEXICON_FINGERPRINT_HPP
