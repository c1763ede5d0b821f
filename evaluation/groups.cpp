/*
 * Turns the text of a groups file into parallel arrays that hold folded words and the index of
 * each word's group. read_groups_file loads the whole file first and hands the text to
 * read_groups, with the path as the name used in errors. read_groups then walks it line by line,
 * cutting words at blanks and remembering where each was first seen. Read failures and repeated
 * words leave as a GroupsError, so no partial result is returned.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "bytes/bytes.hpp"
#include "evaluation/evaluation.hpp"

namespace stemkit::evaluation {
namespace {

constexpr bool is_blank(char byte) noexcept {
  // A carriage return is a blank, so one before a line feed never sticks to the last word.
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f';
}

bool is_letters(std::string_view word) noexcept {
  for (const char byte : word) {
    if (!byte_rules::is_ascii_letter(byte)) return false;
  }
  return true;
}

std::string folded(std::string_view word) {
  std::string result(word);
  for (char& byte : result) byte = byte_rules::to_lower_ascii(byte);
  return result;
}

std::string read_whole_file(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    throw GroupsError(lexicon::printable(path) + ": " + std::strerror(errno));
  }
  std::string text;
  char block[1 << 16];
  while (true) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got > 0) {
      text.append(block, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // close may change errno, so the read's error is saved first.
      const int error = errno;
      ::close(descriptor);
      throw GroupsError(lexicon::printable(path) + ": " + std::strerror(error));
    }
  }
  ::close(descriptor);
  return text;
}

}  // namespace

Groups read_groups(std::string_view text, std::string_view source) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  // Left in place, the mark would make the first word fail is_letters, or hide a leading '#'.
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  Groups groups;
  // Each word's line, to name both lines of a word listed twice.
  std::unordered_map<std::string, std::uint32_t> line_of;
  std::uint32_t number = 0;
  while (!text.empty()) {
    std::string_view line = byte_rules::next_line(text);
    ++number;
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') continue;
    // Provisional: the line number is pushed only after the line has given a word, so a line of
    // skipped words uses up no index and the next line takes the same one.
    const auto group = static_cast<std::uint32_t>(groups.lines.size());
    bool group_has_words = false;
    while (at < line.size()) {
      const std::size_t start = at;
      while (at < line.size() && !is_blank(line[at])) ++at;
      const std::string_view word = line.substr(start, at - start);
      while (at < line.size() && is_blank(line[at])) ++at;
      if (!is_letters(word)) {
        ++groups.skipped;
        continue;
      }
      std::string key = folded(word);
      // The key is already folded, so "Cat" and "cat" count as one word, even on the same line.
      const auto [found, added] = line_of.try_emplace(key, number);
      if (!added) {
        throw GroupsError(lexicon::printable(source) + ":" + std::to_string(number) + ": \"" + key +
                          "\" listed twice (first at line " + std::to_string(found->second) + ")");
      }
      groups.words.push_back(std::move(key));
      groups.group_of.push_back(group);
      group_has_words = true;
    }
    if (group_has_words) groups.lines.push_back(number);
  }
  return groups;
}

Groups read_groups_file(const std::string& path) {
  return read_groups(read_whole_file(path), path);
}

}  // namespace stemkit::evaluation
