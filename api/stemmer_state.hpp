// What copies of a Stemmer share, for the API's sources.
#ifndef STEMKIT_API_STEMMER_STATE_HPP
#define STEMKIT_API_STEMMER_STATE_HPP

#include <cstddef>
#include <string>

#include "conflation/display_forms.hpp"
#include "engine/stem_cache.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::detail {

// The lists, the stem cache (which remembers listed stems too, so each set of lists has its
// own) and the fingerprint, worked out once.
struct StemmerState {
  explicit StemmerState(std::size_t cache_bytes) : cache(cache_bytes) {}

  lexicon::Lexicon lexicon;
  mutable engine::StemCache cache;
  std::string fingerprint;

  [[nodiscard]] const lexicon::Lexicon* lists() const noexcept {
    return lexicon.empty() ? nullptr : &lexicon;
  }
};

// The map of a ReadableForms, which its copies share.
struct ReadableFormsState {
  conflation::ReadableForms forms;
};

}  // namespace stemkit::detail

#endif  // STEMKIT_API_STEMMER_STATE_HPP
