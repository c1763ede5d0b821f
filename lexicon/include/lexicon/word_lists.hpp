// Protected words and stem overrides: the user's lists that decide a word's stem before the
// stemmer is asked.
#ifndef STEMKIT_LEXICON_WORD_LISTS_HPP
#define STEMKIT_LEXICON_WORD_LISTS_HPP

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace stemkit::lexicon {

// A list that cannot be read or holds a malformed line. what() reads "FILE:LINE: reason"
// (or "FILE: reason" when the file cannot be read), ready to follow "program: ".
class ListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` for a message: each byte that is not part of printable UTF-8 (control bytes, DEL,
// C1 controls, bytes that are not UTF-8) shown as \xNN, so that nothing is invisible, cut
// short or acted on by a terminal.
std::string printable(std::string_view text);

// The whole of the file at `path`; a ListError "FILE: reason" when it cannot be read. Every
// file of words stemkit reads (lists, readable forms, evaluation groups) is read this way.
std::string read_list_file(const std::string& path);

// What a list says about one word.
struct Entry {
  enum class Kind : std::uint8_t { protected_word, override };
  Kind kind;
  std::string stem;         // the override's stem, or the folded word itself when protected
  std::string_view source;  // the list's file name; lives as long as the lexicon
  std::int32_t line;        // 1-based line of the list that made the entry
};

// The words of any number of protect and override lists. Words are matched ignoring ASCII
// case and hold only the letters A-Z and a-z (so a word the stemmer rejects never matches).
// An override wins over protection, whichever list was read first. Reading is not
// thread-safe; once filled, any number of threads may call find at once.
class Lexicon {
 public:
  // Protect list: one word a line.
  void read_protect_file(const std::string& path);
  // Override list: lines "word, word => stem".
  void read_override_file(const std::string& path);

  // The same from text already in memory; `source` names it in errors.
  void add_protect_list(std::string_view text, std::string_view source);
  void add_override_list(std::string_view text, std::string_view source);

  // One word of a list given word by word: `line` is where errors say it stands.
  void add_protected_word(std::string_view word, std::string_view source, std::int32_t line);
  void add_override(std::string_view word, std::string_view stem, std::string_view source,
                    std::int32_t line);

  // Every listed word (folded) with its entry, in byte order of the words.
  [[nodiscard]] std::vector<std::pair<std::string_view, const Entry*>> sorted_entries() const;

  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

  // The entry for `word` in any case, or nullptr. Allocates nothing.
  [[nodiscard]] const Entry* find(std::string_view word) const noexcept;

  // The least n such that no entry's stem is longer than n times its word: a buffer sized
  // n times its input holds the input with every listed word replaced by its stem.
  [[nodiscard]] std::size_t growth_factor() const noexcept { return growth_factor_; }

 private:
  struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view word) const noexcept;
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const noexcept;
  };

  std::string_view keep_source(std::string_view source);
  void protect(std::string_view word, std::string_view name, std::int32_t line);
  void override_word(std::string_view word, const std::string& stem, std::string_view name,
                     std::int32_t line);
  void note_key(std::string_view key);

  // One bit for each value of the top bits of a key's hash: a word whose bit is clear is
  // not listed, found out without touching the map (most words of a text are not listed).
  static constexpr unsigned filter_bits = 16;
  [[nodiscard]] static std::size_t filter_slot(std::size_t hash) noexcept {
    return hash >> (sizeof(std::size_t) * 8 - filter_bits);
  }

  std::deque<std::string> sources_;  // a deque keeps every name where it is
  std::unordered_map<std::string, Entry, FoldedHash, FoldedEqual> entries_;
  std::size_t growth_factor_ = 1;
  std::vector<std::uint64_t> filter_ = std::vector<std::uint64_t>((1U << filter_bits) / 64);
};

}  // namespace stemkit::lexicon

#endif  // STEMKIT_LEXICON_WORD_LISTS_HPP
