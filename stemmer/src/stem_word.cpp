/*
 * Stems one word in its caller's buffer, passing a local observer to the shared routine.
 */
#include "stemkit/stemmer.hpp"

#include "pipeline.hpp"
#include "rule_engine.hpp"

namespace stemkit {

std::int32_t stem_word(char* word) noexcept {
  detail::NoObserver nobody;
  return detail::stem_word_observed(word, nobody);
}

}  // namespace stemkit
