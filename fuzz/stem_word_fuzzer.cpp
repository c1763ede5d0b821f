// stem_word on arbitrary bytes. The input is copied into a heap buffer of exactly its size
// plus a NUL, so AddressSanitizer sees any access past the word. An inner NUL ends the word,
// as it does for any C string: the bytes before it are the word, and the bytes after it
// must come out untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "stemkit/inspect.hpp"
#include "stemkit/stemmer.hpp"

namespace {

bool is_ascii_letter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}
bool is_lower_letter(char byte) {
  return byte >= 'a' && byte <= 'z';
}
char folded(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Stems a copy of `bytes` in an exact-size buffer; returns the verdict and the buffer.
std::int32_t stem_copy(std::string_view bytes, std::unique_ptr<char[]>& buffer) {
  buffer = std::make_unique<char[]>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  buffer[bytes.size()] = '\0';
  return stemkit::stem_word(buffer.get());
}

// Every applied step rewrites the previous word's suffix, and the last word is the stem.
void check_trace(std::string_view word, bool accepted, std::string_view stem) {
  const stemkit::inspect::Trace trace = stemkit::inspect::trace_word(word);
  STEMKIT_FUZZ_CHECK(trace.word == word);
  STEMKIT_FUZZ_CHECK(trace.accepted == accepted);
  if (!accepted) {
    STEMKIT_FUZZ_CHECK(trace.stem.empty());
    STEMKIT_FUZZ_CHECK(trace.steps.empty());
    return;
  }
  STEMKIT_FUZZ_CHECK(trace.stem == stem);
  std::string current(word);
  std::transform(current.begin(), current.end(), current.begin(), folded);
  for (const stemkit::inspect::AppliedStep& step : trace.steps) {
    const std::string_view suffix = step.suffix;
    STEMKIT_FUZZ_CHECK(current.size() >= suffix.size());
    STEMKIT_FUZZ_CHECK(std::string_view(current).substr(current.size() - suffix.size()) == suffix);
    current.resize(current.size() - suffix.size());
    current += step.replacement;
    STEMKIT_FUZZ_CHECK(step.word == current);
  }
  STEMKIT_FUZZ_CHECK(current == stem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view word = input.substr(0, std::min(input.find('\0'), input.size()));
  const bool all_letters = std::all_of(word.begin(), word.end(), is_ascii_letter);

  std::unique_ptr<char[]> buffer;
  const std::int32_t verdict = stem_copy(input, buffer);
  STEMKIT_FUZZ_CHECK(verdict == 0 || verdict == 1);
  STEMKIT_FUZZ_CHECK((verdict == 1) == all_letters);
  // Nothing after the word's NUL is ever touched.
  const std::string_view after_word = input.substr(word.size());
  STEMKIT_FUZZ_CHECK(std::equal(after_word.begin(), after_word.end(), buffer.get() + word.size()));

  if (verdict == 0) {
    // Folded up to the first non-letter, unchanged from it on.
    const std::size_t first_other = static_cast<std::size_t>(
        std::find_if_not(word.begin(), word.end(), is_ascii_letter) - word.begin());
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char expected = i < first_other ? folded(word[i]) : word[i];
      STEMKIT_FUZZ_CHECK(buffer[i] == expected);
    }
    check_trace(word, false, {});
    return 0;
  }

  const std::string stem(buffer.get());
  STEMKIT_FUZZ_CHECK(stem.size() <= word.size());
  STEMKIT_FUZZ_CHECK(std::all_of(stem.begin(), stem.end(), is_lower_letter));
  check_trace(word, true, stem);

  // The same word again, and its folded form, give the same stem.
  std::unique_ptr<char[]> again;
  STEMKIT_FUZZ_CHECK(stem_copy(word, again) == 1);
  STEMKIT_FUZZ_CHECK(stem == again.get());
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(), folded);
  STEMKIT_FUZZ_CHECK(stem_copy(lower, again) == 1);
  STEMKIT_FUZZ_CHECK(stem == again.get());
  return 0;
}
