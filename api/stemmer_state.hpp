// What copies of a Stemmer share, for the API's sources.
#ifndef STEMKIT_API_STEMMER_STATE_HPP
#define STEMKIT_API_STEMMER_STATE_HPP

#include <string>

#include "engine/stem_cache.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::detail {

// The lists, the stem cache (which remembers listed stems too, so each set of lists has its
// own) and the fingerprint, worked out once.
struct StemmerState {
  lexicon::Lexicon lexicon;
  mutable batch::StemCache cache{batch::shared_stem_cache_bytes};
  std::string fingerprint;

  [[nodiscard]] const lexicon::Lexicon* lists() const noexcept {
    return lexicon.empty() ? nullptr : &lexicon;
  }
};

}  // namespace stemkit::detail

#endif  // STEMKIT_API_STEMMER_STATE_HPP
