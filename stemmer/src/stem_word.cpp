#include "stemkit/stemmer.hpp"

#include "pipeline.hpp"
#include "rule_engine.hpp"

namespace stemkit {

namespace detail {
thread_local std::int32_t tail_cursor = -1;
}  // namespace detail

std::int32_t stem_word(char* word) noexcept {
  detail::NoObserver nobody;
  return detail::stem_word_observed(word, nobody);
}

}  // namespace stemkit
