// Protect and override lists of arbitrary bytes. The first byte picks the kind of list (even:
// protect, odd: override); the rest is the list. A list is either refused with a message
// naming its line, or every word it lists is found, whatever its case, with its stem.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "lexicon/word_lists.hpp"

namespace {

constexpr std::string_view source = "fuzz.txt";
constexpr std::string_view blanks = " \t\r\f\v";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string folded(std::string_view word) {
  std::string lower(word);
  for (char& byte : lower) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return lower;
}

std::string upper(std::string_view word) {
  std::string text(word);
  for (char& byte : text) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return text;
}

bool is_lower_word(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(),
                                      [](char byte) { return byte >= 'a' && byte <= 'z'; });
}

// The lines that are neither blank nor comments, trimmed; a byte-order mark first is skipped,
// as the lists' reader skips it.
std::vector<std::string_view> content_lines(std::string_view text) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.front() != '#') lines.push_back(line);
  }
  return lines;
}

void check_found(const stemkit::lexicon::Lexicon& lexicon, std::string_view word,
                 std::string_view stem, bool override) {
  for (const std::string& form : {std::string(word), folded(word), upper(word)}) {
    const stemkit::lexicon::Entry* entry = lexicon.find(form);
    STEMKIT_FUZZ_CHECK(entry != nullptr);
    STEMKIT_FUZZ_CHECK(is_lower_word(entry->stem));
    STEMKIT_FUZZ_CHECK(entry->source == source);
    STEMKIT_FUZZ_CHECK(entry->stem.size() <= lexicon.growth_factor() * word.size());
    // An override of a protected word wins, so a protected word may carry another stem.
    if (override) {
      STEMKIT_FUZZ_CHECK(entry->kind == stemkit::lexicon::Entry::Kind::override);
      STEMKIT_FUZZ_CHECK(entry->stem == stem);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool override = (data[0] & 1U) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  stemkit::lexicon::Lexicon lexicon;
  try {
    if (override) {
      lexicon.add_override_list(text, source);
    } else {
      lexicon.add_protect_list(text, source);
    }
  } catch (const stemkit::lexicon::ListError& error) {
    // "fuzz.txt:LINE: reason", LINE a positive number.
    const std::string_view message = error.what();
    STEMKIT_FUZZ_CHECK(message.starts_with("fuzz.txt:"));
    const std::size_t digits_end = message.find(':', 9);
    STEMKIT_FUZZ_CHECK(digits_end != std::string_view::npos && digits_end > 9);
    const std::string_view line = message.substr(9, digits_end - 9);
    STEMKIT_FUZZ_CHECK(std::all_of(line.begin(), line.end(),
                                   [](char byte) { return byte >= '0' && byte <= '9'; }));
    STEMKIT_FUZZ_CHECK(line.front() != '0');
    STEMKIT_FUZZ_CHECK(message.substr(digits_end, 2) == ": ");
    return 0;
  }
  for (const std::string_view line : content_lines(text)) {
    if (!override) {
      check_found(lexicon, line, folded(line), false);
      continue;
    }
    const std::size_t arrow = line.find("=>");
    STEMKIT_FUZZ_CHECK(arrow != std::string_view::npos);
    const std::string stem = folded(trimmed(line.substr(arrow + 2)));
    std::string_view words = line.substr(0, arrow);
    for (std::size_t comma = words.find(','); true; comma = words.find(',')) {
      check_found(lexicon, trimmed(words.substr(0, comma)), stem, true);
      if (comma == std::string_view::npos) break;
      words.remove_prefix(comma + 1);
    }
  }
  return 0;
}
