/*
 * Parses protect and override lists into one map from folded word to stem, and answers lookups
 * that ignore ASCII case. File, text and single-word entry points all end in the same two insert
 * steps, which check the word, set its bit in a filter and then add or resolve the map entry.
 * Lookups test that filter first and go to the map only when the bit is set. Malformed input
 * throws a ListError at the first bad line, and entries made before it stay. Bytes quoted in
 * errors are escaped unless they are printable.
 */
#include "lexicon/word_lists.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "bytes/bytes.hpp"

namespace stemkit::lexicon {
namespace {

// Has no line feed, since lists are split into lines first; the carriage return is here so that
// CRLF line ends are trimmed away.
constexpr std::string_view blanks = " \t\r\f\v";
constexpr std::string_view arrow = "=>";

using byte_rules::to_lower_ascii;

bool is_letter_word(std::string_view word) noexcept {
  // The test for empty is needed because all_of is true on an empty range.
  return !word.empty() && std::all_of(word.begin(), word.end(),
                                      [](char byte) { return byte_rules::is_ascii_letter(byte); });
}

std::string folded(std::string_view word) {
  std::string text(word);
  std::transform(text.begin(), text.end(), text.begin(), to_lower_ascii);
  return text;
}

std::string_view trimmed(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The length of the printable UTF-8 sequence at text[at] (a code point of U+00A0 or above,
// neither a surrogate nor past U+10FFFF, in its shortest form), or 0.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const std::size_t length = byte_rules::well_formed_utf8_length(text, at);
  if (length < 2) return 0;  // an ASCII byte, or no well-formed sequence
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
  // 4. For C3 A9, 0xC3 gives 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
  char32_t code_point = static_cast<unsigned char>(text[at]) & (0x7FU >> length);
  for (std::size_t k = 1; k < length; ++k) {
    code_point = code_point << 6U | (static_cast<unsigned char>(text[at + k]) & 0x3FU);
  }
  if (code_point < 0xA0) return 0;  // the C1 controls
  // Marks that show nothing or turn the text around: zero-width and direction controls and
  // the byte-order mark.
  const auto within = [code_point](char32_t first, char32_t last) {
    return code_point >= first && code_point <= last;
  };
  if (within(0x200B, 0x200F) || within(0x202A, 0x202E) || within(0x2060, 0x2069) ||
      code_point == 0xFEFF) {
    return 0;
  }
  return length;
}

// The text in quotes for a message.
std::string quoted(std::string_view text) {
  return "\"" + printable(text) + "\"";
}

std::string not_a_word(std::string_view text) {
  return quoted(text) + " is not one word of the letters A-Z and a-z";
}

// The name is escaped too, as a path may hold control bytes.
std::string place(std::string_view source, std::int32_t line) {
  return printable(source) + ":" + std::to_string(line);
}

[[noreturn]] void fail(std::string_view source, std::int32_t line, const std::string& reason) {
  throw ListError(place(source, line) + ": " + reason);
}

// Calls `take(line_number, line)` for every line that is neither blank nor a comment, the
// line trimmed of blanks.
template <class Take>
void for_each_content_line(std::string_view text, Take take) {
  // A byte-order mark some editors put first is no part of the first word.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  std::int32_t number = 0;
  while (!text.empty()) {
    const std::string_view raw = byte_rules::next_line(text);
    // Counted before blank and comment lines are skipped, so the number is the line's 1-based
    // place in the whole text.
    ++number;
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    take(number, line);
  }
}

std::string read_whole_file(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw ListError(printable(path) + ": " + std::strerror(errno));
  std::string text;
  char block[1 << 16];
  while (true) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got > 0) {
      text.append(block, static_cast<std::size_t>(got));
    } else if (got == 0) {
      // A read of zero bytes is the end of the file; an interrupted read (EINTR) falls through and
      // is tried again.
      break;
    } else if (errno != EINTR) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(descriptor);
      throw ListError(printable(path) + ": " + std::strerror(error));
    }
  }
  ::close(descriptor);
  return text;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto code = static_cast<unsigned char>(text[at]);
    if (code >= 0x20 && code < 0x7F) {
      shown += text[at++];
      continue;
    }
    // A sequence is copied whole or not at all. When it is refused, only its first byte is escaped
    // and the scan resumes at the next, so the three bytes of U+200B come out as three escapes.
    if (const std::size_t length = printable_sequence(text, at); length != 0) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    shown += "\\x";
    byte_rules::append_hex_digits(shown, code);
    ++at;
  }
  return shown;
}

std::size_t Lexicon::FoldedHash::operator()(std::string_view word) const noexcept {
  byte_rules::ByteHash hash;
  // Folds exactly as FoldedEqual does: keys that compare equal must hash alike, or the map would
  // miss "Mice" when it holds "mice".
  for (const char byte : word) hash.add(static_cast<unsigned char>(to_lower_ascii(byte)));
  return static_cast<std::size_t>(hash.value());
}

bool Lexicon::FoldedEqual::operator()(std::string_view left,
                                      std::string_view right) const noexcept {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (to_lower_ascii(left[i]) != to_lower_ascii(right[i])) return false;
  }
  return true;
}

std::string_view Lexicon::keep_source(std::string_view source) {
  // Only the latest name is compared, which is enough for words given one by one from the same
  // list to share one string. Entries hold views of these strings, so they must never be removed
  // while entries exist.
  if (!sources_.empty() && sources_.back() == source) return sources_.back();
  return sources_.emplace_back(source);
}

void Lexicon::note_key(std::string_view key) {
  const std::size_t slot = filter_slot(FoldedHash{}(key));
  // Slot 130, for example, is bit 2 of filter_[2]. Bits are only ever set, and several words may
  // share one.
  filter_[slot / 64] |= std::uint64_t{1} << (slot % 64);
}

const Entry* Lexicon::find(std::string_view word) const noexcept {
  if (entries_.empty()) return nullptr;
  const std::size_t slot = filter_slot(FoldedHash{}(word));
  // A clear bit proves the word absent, because both insert paths call note_key before they add a
  // key. A set bit proves nothing, so the map decides.
  if ((filter_[slot / 64] >> (slot % 64) & 1U) == 0) return nullptr;
  const auto found = entries_.find(word);
  return found == entries_.end() ? nullptr : &found->second;
}

void Lexicon::read_protect_file(const std::string& path) {
  add_protect_list(read_whole_file(path), path);
}

void Lexicon::read_override_file(const std::string& path) {
  add_override_list(read_whole_file(path), path);
}

void Lexicon::protect(std::string_view word, std::string_view name, std::int32_t line) {
  // Tested ahead of the letters so that a line of several words gets the more helpful message.
  if (word.find_first_of(blanks) != std::string_view::npos) {
    fail(name, line, "expected one word a line, found " + quoted(word));
  }
  if (!is_letter_word(word)) fail(name, line, not_a_word(word));
  std::string key = folded(word);
  // Copied before the key is moved into the map.
  std::string stem = key;
  // An earlier entry stays: an override wins, and a repeated word changes nothing.
  note_key(key);
  entries_.try_emplace(std::move(key),
                       Entry{Entry::Kind::protected_word, std::move(stem), name, line});
}

void Lexicon::override_word(std::string_view word, const std::string& stem, std::string_view name,
                            std::int32_t line) {
  if (word.empty()) fail(name, line, "an empty word before \"=>\"");
  if (!is_letter_word(word)) fail(name, line, not_a_word(word));
  // The unfolded word will do here, since the hash folds it.
  note_key(word);
  const auto [at, inserted] =
      entries_.try_emplace(folded(word), Entry{Entry::Kind::override, stem, name, line});
  // Division rounded up: a stem of 7 letters for a word of 3 gives (7 + 3 - 1) / 3 = 3. The empty
  // word was refused above, so the divisor is not zero. Protected words need no such step, as
  // their stem is as long as the word.
  growth_factor_ = std::max(growth_factor_, (stem.size() + word.size() - 1) / word.size());
  // The word was listed before: protection gives way to the override, the same stem again changes
  // nothing and keeps the first source and line, and a different stem is an error naming both
  // places.
  if (!inserted) {
    Entry& earlier = at->second;
    if (earlier.kind == Entry::Kind::protected_word) {
      earlier = Entry{Entry::Kind::override, stem, name, line};
    } else if (earlier.stem != stem) {
      fail(name, line,
           quoted(at->first) + " is already overridden to " + quoted(earlier.stem) + " at " +
               place(earlier.source, earlier.line));
    }
  }
}

void Lexicon::add_protect_list(std::string_view text, std::string_view source) {
  const std::string_view name = keep_source(source);
  for_each_content_line(
      text, [&](std::int32_t line, std::string_view word) { protect(word, name, line); });
}

void Lexicon::add_override_list(std::string_view text, std::string_view source) {
  const std::string_view name = keep_source(source);
  for_each_content_line(text, [&](std::int32_t line, std::string_view content) {
    // Splits at the first arrow; a second one is then found in the stem's part. The stem is
    // checked in full before any word of the line is added.
    const std::size_t split = content.find(arrow);
    if (split == std::string_view::npos) {
      fail(name, line, "expected \"word, word => stem\", found " + quoted(content));
    }
    std::string_view words = content.substr(0, split);
    const std::string_view stem_text = trimmed(content.substr(split + arrow.size()));
    if (stem_text.find(arrow) != std::string_view::npos) fail(name, line, "more than one \"=>\"");
    if (stem_text.empty()) fail(name, line, "no stem after \"=>\"");
    if (!is_letter_word(stem_text)) fail(name, line, not_a_word(stem_text));
    const std::string stem = folded(stem_text);
    while (true) {
      const std::size_t comma = words.find(',');
      // For "Mice, geese => Mouse" this adds "Mice", then "geese", both with the stem "mouse".
      // Without a comma, substr takes all that is left, so a trailing comma leaves an empty last
      // word, which override_word refuses.
      override_word(trimmed(words.substr(0, comma)), stem, name, line);
      if (comma == std::string_view::npos) break;
      words.remove_prefix(comma + 1);
    }
  });
}

void Lexicon::add_protected_word(std::string_view word, std::string_view source,
                                 std::int32_t line) {
  // Nothing is trimmed on this path, so a word with blanks around it is refused.
  protect(word, keep_source(source), line);
}

void Lexicon::add_override(std::string_view word, std::string_view stem, std::string_view source,
                           std::int32_t line) {
  const std::string_view name = keep_source(source);
  if (stem.empty()) fail(name, line, "no stem after \"=>\"");
  if (!is_letter_word(stem)) fail(name, line, not_a_word(stem));
  override_word(word, folded(stem), name, line);
}

std::vector<std::pair<std::string_view, const Entry*>> Lexicon::sorted_entries() const {
  std::vector<std::pair<std::string_view, const Entry*>> sorted;
  sorted.reserve(entries_.size());
  // The views and pointers refer into the map, so they last only as long as its entries.
  for (const auto& [word, entry] : entries_) sorted.emplace_back(word, &entry);
  // The map's own order is unspecified; sorting makes the result, and the fingerprint hashed from
  // it, independent of the order in which words were added.
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& left, const auto& right) { return left.first < right.first; });
  return sorted;
}

}  // namespace stemkit::lexicon
