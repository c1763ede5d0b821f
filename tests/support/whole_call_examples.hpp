// The worked examples of whole stemmings: each word, its stem, and the rows applied to it in
// order. Checked at every layer that can tell: the pipeline's observer, trace_word, and
// stemkit --explain.
#ifndef STEMKIT_TESTS_WHOLE_CALL_EXAMPLES_HPP
#define STEMKIT_TESTS_WHOLE_CALL_EXAMPLES_HPP

#include <cstdint>
#include <vector>

namespace stemkit::testing {

struct WholeCallExample {
  const char* word;
  const char* stem;
  std::vector<std::int32_t> rules;
};

inline const std::vector<WholeCallExample> whole_call_examples = {
    {"cats", "cat", {104}},
    {"caresses", "caress", {101}},
    {"ponies", "poni", {102}},
    {"plastered", "plaster", {106}},
    {"running", "run", {107, 116}},
    {"hoping", "hope", {107, 122}},
    {"agreed", "agre", {105, 502}},
    {"happy", "happi", {123}},
    {"generalizations", "gener", {104, 214, 303, 401}},
};

}  // namespace stemkit::testing

#endif  // STEMKIT_TESTS_WHOLE_CALL_EXAMPLES_HPP
