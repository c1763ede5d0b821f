// stemkit's C++ API: stemming with protect and override lists, running text, explanations,
// conflation classes and fingerprints. C++20. Link stemkit::stemmer (find_package(stemkit) or
// add_subdirectory) or `pkg-config --cflags --libs stemkit`.
//
// Thread safety: every const member function of Stemmer may be called from any number of
// threads at once, on one Stemmer or on copies of it. A TextStream, a DistinctStems or a
// ClassCounter belongs to one thread at a time.
#ifndef STEMKIT_STEMKIT_HPP
#define STEMKIT_STEMKIT_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "stemkit/export.hpp"
#include "stemkit/inspect.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit {

// A list that cannot be read or holds a malformed line: what() reads "FILE:LINE: reason"
// (or "FILE: reason" when the file cannot be read), the words shown printable, ready to
// follow "program: ".
class STEMKIT_API Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~Error() override;
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
  Error(Error&&) = default;
  Error& operator=(Error&&) = default;
};

// The library's version, "MAJOR.MINOR.PATCH".
STEMKIT_API std::string_view version() noexcept;

// A word and the stem an override list gives it.
struct OverridePair {
  std::string word;
  std::string stem;
};

namespace detail {
struct ReadableFormsState;
}  // namespace detail

// A stem, the folded word that had it most often (ties: the first in byte order) and the
// stem's occurrences, as `stemkit --display-forms` writes them: "poni", "ponies", 3.
struct DisplayForm {
  std::string stem;
  std::string form;
  std::uint64_t count = 0;
};

// A map from stems to readable forms, as `stemkit --text --readable MAP` reads it. Cheap to
// copy: copies share the map. Empty when default-made.
class STEMKIT_API ReadableForms {
 public:
  ReadableForms();
  // MAP's lines "stem<TAB>form<TAB>count"; Error "FILE:LINE: reason" for a line without its
  // two tabs, an empty stem or form, a count that is not a number or a stem listed twice,
  // "FILE: reason" when it cannot be read.
  static ReadableForms from_file(std::string_view path);
  // The same from the text of such a file; `source` names it in errors.
  static ReadableForms from_text(std::string_view text, std::string_view source);
  // From forms in memory (ClassCounter::display_forms): the same checks, entry i as line i+1.
  static ReadableForms from_forms(std::span<const DisplayForm> forms,
                                  std::string_view source = "display forms");

  // The form of `stem`, or nullopt when the map has none.
  [[nodiscard]] std::optional<std::string_view> form_of(std::string_view stem) const;

 private:
  friend class Stemmer;
  std::shared_ptr<const detail::ReadableFormsState> state_;
};

// How running text is stemmed.
struct TextOptions {
  // Each stem in its word's case, as stemkit --keep-case writes it: a word in capitals gets
  // its stem in capitals, a capital followed by small letters a capitalised stem, any other
  // word its stem in small letters ("Running RUNNING RuNNing" -> "Run RUN run").
  bool keep_case = false;
  // Each stem these forms list written as its form, as stemkit --readable MAP writes it
  // ("the poni ran" -> "the ponies ran"); a stem they do not list stays as it is.
  ReadableForms readable{};
};

// `stem` in the case of `word`, as TextOptions::keep_case gives it: for bindings that stem
// words one at a time (stem("Running") is "run"; with_case_of("Running", "run") is "Run").
STEMKIT_API std::string with_case_of(std::string_view word, std::string_view stem);

// Calls `visit` with each word of running text in order, as stem_text finds them: a word is
// a longest run of ASCII letters, of characters that Unicode calls letters or marks, and of
// bytes that are not UTF-8. `ascii_letters` is true for a word of ASCII letters alone, the
// words that stem_text stems ("The CAFÉ's" gives "The" true, "CAFÉ" false and "s" true).
// The view lasts only for the call.
STEMKIT_API void for_each_word(
    std::string_view text,
    const std::function<void(std::string_view word, bool ascii_letters)>& visit);

// One run of running text and what stem_text made of it: the text's bytes
// [text_begin, text_end) became the output's [output_begin, output_end). Each word is a run,
// and so are the bytes between two words.
struct TextSegment {
  enum class Kind : std::uint8_t {
    other,  // bytes between words: copied, but a carriage return right before a line feed
    word,   // a word of ASCII letters: its stem
    kept,   // a word holding other letters or bytes that are not UTF-8: copied as it is
  };
  Kind kind = Kind::other;
  std::size_t text_begin = 0;
  std::size_t text_end = 0;
  std::size_t output_begin = 0;
  std::size_t output_end = 0;
};

// stem_text's output and the runs of the text that made it, in order: the runs' text ranges
// cover the text, and their output ranges the output, one after another.
struct SegmentedText {
  std::string output;
  std::vector<TextSegment> segments;
};

// `bytes` as a JSON string, quotes included, as --explain --json writes its strings: UTF-8
// copied, quotes, backslashes and control bytes escaped, and each byte that is not UTF-8 as
// \u00XX, so that nothing is lost and the result is always valid JSON.
STEMKIT_API std::string json_string(std::string_view bytes);

// What a protect or override list said about a word.
struct ListEntry {
  enum class Kind : std::uint8_t { protected_word, override };
  Kind kind = Kind::protected_word;
  std::string stem;    // the override's stem, or the folded word when protected
  std::string source;  // the list's file name (or the name given with in-memory lists)
  std::int32_t line = 0;
};

// How one word came to its stem: a list entry, or the stemmer's rows (trace.steps).
struct Explanation {
  inspect::Trace trace;                 // no steps when a list entry decided
  std::optional<ListEntry> decided_by;  // set when a list entry decided
};

// Why the stemmer rejected the word of `trace` (one not accepted), as --explain and the
// "reason" of --explain --json say it: `holds a byte that is not an ASCII letter: byte 4 is
// "'"` or `is longer than 2147483647 bytes`.
STEMKIT_API std::string rejection_reason(const inspect::Trace& trace);

// The stems of many words in one buffer: stem i is operator[](i), or rejected.
class StemmedWords {
 public:
  [[nodiscard]] std::size_t size() const noexcept { return ends_.size(); }
  [[nodiscard]] bool accepted(std::size_t i) const noexcept { return (ends_[i] & rejected) == 0; }
  // The stem of word i; empty when it was rejected.
  [[nodiscard]] std::string_view operator[](std::size_t i) const noexcept {
    const std::size_t begin = i == 0 ? 0 : static_cast<std::size_t>(ends_[i - 1] & ~rejected);
    return std::string_view(bytes_).substr(begin,
                                           static_cast<std::size_t>(ends_[i] & ~rejected) - begin);
  }
  // Every stem, one after another.
  [[nodiscard]] std::string_view bytes() const noexcept { return bytes_; }
  void clear() noexcept {
    bytes_.clear();
    ends_.clear();
  }

 private:
  friend class Stemmer;
  static constexpr std::uint64_t rejected = std::uint64_t{1} << 63;
  std::string bytes_;
  std::vector<std::uint64_t> ends_;  // where stem i ends in bytes_, `rejected` set if so
};

namespace detail {
struct StemmerState;
struct TextStreamState;
struct DistinctStemsState;
struct ClassCounterState;
}  // namespace detail

// How a Stemmer is made, apart from its lists.
struct StemmerOptions {
  // The size of the stem cache, which remembers the stems of words seen before. The default
  // suits a program stemming much text; a small one (tens of KiB up) suits many Stemmers at
  // once or little memory. Rounded down to a power of two; stems are the same at any size.
  std::size_t cache_bytes = std::size_t{16} << 20;
};

// The stemmer with its lists. A value: copies share the same immutable lists and stem cache.
class STEMKIT_API Stemmer {
 public:
  // The tables alone; every Stemmer() shares one stem cache of the default size.
  Stemmer();
  // The tables alone, with a stem cache of its own.
  explicit Stemmer(StemmerOptions options);
  // The lists of these files (an empty path: no such list), as stemkit --protect and
  // --override read them. Throws Error for a list that cannot be read or is malformed.
  static Stemmer from_files(std::string_view protect_path, std::string_view override_path,
                            StemmerOptions options = {});
  // In-memory lists: protected words, and word -> stem pairs. Each must be letters A-Z and
  // a-z alone; errors name "protect list" or "override list" and the 1-based index as line.
  static Stemmer from_lists(std::span<const std::string> protect,
                            std::span<const OverridePair> overrides, StemmerOptions options = {});
  // Lists as text in the files' own format; each source names its list in errors and
  // explanations, as a file's name does.
  static Stemmer from_list_texts(std::string_view protect_text, std::string_view protect_source,
                                 std::string_view override_text, std::string_view override_source,
                                 StemmerOptions options = {});

  // The stem of `word`, a list entry deciding first; nullopt when the word holds a byte that
  // is not an ASCII letter (the empty word is its own stem).
  [[nodiscard]] std::optional<std::string> stem(std::string_view word) const;
  // The same into `out`, allocating nothing and throwing nothing. Returns nullopt when
  // rejected; else a size: when it is at most out.size(), the stem is out[0, size); when it
  // is larger, nothing useful was written and a call with that much room succeeds.
  [[nodiscard]] std::optional<std::size_t> stem_to(std::string_view word,
                                                   std::span<char> out) const noexcept;
  // Many words at once through the stem cache.
  [[nodiscard]] std::vector<std::optional<std::string>> stem_words(
      std::span<const std::string_view> words) const;
  // The same into one buffer: appends the stem of each word to `out`.
  void stem_words_into(std::span<const std::string_view> words, StemmedWords& out) const;

  // Running text, byte for byte as `stemkit --text` makes it with the same lists.
  [[nodiscard]] std::string stem_text(std::string_view text, TextOptions options = {}) const;

  // stem_text's output with the runs of the text that made it (the playground's view of
  // which word became which stem).
  [[nodiscard]] SegmentedText segment_text(std::string_view text, TextOptions options = {}) const;

  // Running text in pieces of any size: the output goes to the sink in order, in pieces as
  // they are ready, the last of them during finish(). Joined, the pieces are stem_text of
  // the joined input. Holds a copy of the stemmer, so it may outlive it.
  class STEMKIT_API TextStream {
   public:
    TextStream(TextStream&&) noexcept;
    TextStream& operator=(TextStream&&) noexcept;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;
    ~TextStream();
    void write(std::string_view piece);
    // Ends the text: the rest of the output goes to the sink. The stream may then take a
    // new text.
    void finish();

   private:
    friend class Stemmer;
    explicit TextStream(std::unique_ptr<detail::TextStreamState> state);
    std::unique_ptr<detail::TextStreamState> state_;
  };
  [[nodiscard]] TextStream stream_text(std::function<void(std::string_view)> sink,
                                       TextOptions options = {}) const;

  // The stems of many words, each distinct stem kept once and numbered in the order first
  // met, and each word given its stem's number: for a binding that makes one object for each
  // distinct stem (Python makes one str), however often it comes. Calls in a row build on
  // what earlier ones met: it remembers each short word's number, so a word met before costs
  // a lookup in a table of its own, not the stem cache. Holds a copy of the stemmer, so it may
  // outlive it.
  class STEMKIT_API DistinctStems {
   public:
    // The number of a word the stemmer rejects. `unchanged` is set in it too, so a caller
    // that keeps a rejected word as it is tests one bit for both.
    static constexpr std::uint32_t rejected = 0xFFFFFFFF;
    // Set in a word's number, besides the stem's, when the stem is the word's own bytes.
    static constexpr std::uint32_t unchanged = std::uint32_t{1} << 31;

    DistinctStems(DistinctStems&&) noexcept;
    DistinctStems& operator=(DistinctStems&&) noexcept;
    DistinctStems(const DistinctStems&) = delete;
    DistinctStems& operator=(const DistinctStems&) = delete;
    ~DistinctStems();

    // Writes at numbers[i] the number of the stem of words[i] (with `unchanged` set when the
    // stem is the word), or `rejected`; a stem not met before is added. std::invalid_argument
    // when the spans differ in size; std::length_error when 2^31 - 1 stems are held.
    void stem_words(std::span<const std::string_view> words, std::span<std::uint32_t> numbers);

    // Stem `number` (without `unchanged`), one of those held.
    [[nodiscard]] std::string_view operator[](std::uint32_t number) const noexcept;
    // How many distinct stems, their bytes and the distinct words remembered it holds, for a
    // caller that bounds its memory with clear().
    [[nodiscard]] std::size_t size() const noexcept;
    [[nodiscard]] std::size_t stem_bytes() const noexcept;
    [[nodiscard]] std::size_t words() const noexcept;
    // Forgets every stem and word: numbers start again from 0.
    void clear() noexcept;

   private:
    friend class Stemmer;
    explicit DistinctStems(std::unique_ptr<detail::DistinctStemsState> state);
    std::unique_ptr<detail::DistinctStemsState> state_;
  };
  // Stems written as `options` say (each in its word's case, or as its readable form).
  [[nodiscard]] DistinctStems distinct_stems(TextOptions options = {}) const;

  // Why `word` gets its stem, the rows refused on the way too when `with_refusals`.
  [[nodiscard]] Explanation explain(std::string_view word, bool with_refusals = false) const;
  // The explanation as `stemkit --explain --json` writes it: one JSON object and a line feed.
  [[nodiscard]] std::string explain_json(std::string_view word, bool with_refusals = false) const;
  // The explanation as `stemkit --explain` writes it: lines, each ending in a line feed.
  [[nodiscard]] std::string explain_text(std::string_view word, bool with_refusals = false) const;

  // A short printable string for the tables and the lists' contents (not their names): two
  // stemmers with the same fingerprint make the same stems. An index keeps it to know when
  // it must be rebuilt.
  [[nodiscard]] std::string fingerprint() const;

 private:
  friend class ClassCounter;
  explicit Stemmer(std::shared_ptr<const detail::StemmerState> state);
  std::shared_ptr<const detail::StemmerState> state_;
};

// One distinct word of a conflation class, folded to lower case, and how often it was seen.
struct ClassMember {
  std::string word;
  std::uint64_t count = 0;
};

// All the words counted that share one stem.
struct ConflationClass {
  std::string stem;
  std::uint64_t total = 0;           // the members' counts added up
  std::vector<ClassMember> members;  // most frequent first, ties by word bytes
};

// Counts words for conflation classes, as `stemkit --classes` does. Counters filled apart
// (by threads, processes or machines) combine with merge().
class STEMKIT_API ClassCounter {
 public:
  ClassCounter();
  ClassCounter(ClassCounter&&) noexcept;
  ClassCounter& operator=(ClassCounter&&) noexcept;
  ClassCounter(const ClassCounter&) = delete;
  ClassCounter& operator=(const ClassCounter&) = delete;
  ~ClassCounter();

  // Counts the words of ASCII letters of running text, as `stemkit --text --classes` finds
  // them; each call is a text of its own.
  void add_text(std::string_view text);
  // Running text in pieces of any size: once finish_text() ends it, the words counted are
  // add_text's of the joined pieces. Until then the words of the open text may not all be
  // counted; merge() takes only what is.
  void add_text_piece(std::string_view piece);
  void finish_text();
  // Counts `word` `times` times; false (nothing counted) for an empty word or one holding a
  // byte that is not an ASCII letter.
  bool add_word(std::string_view word, std::uint64_t times = 1);
  void merge(const ClassCounter& other);

  [[nodiscard]] std::size_t distinct_words() const noexcept;

  // The classes, each word stemmed by `stemmer`: the largest total first, ties by stem.
  [[nodiscard]] std::vector<ConflationClass> classes(const Stemmer& stemmer) const;
  // The classes as `stemkit --classes` writes them: "stem<TAB>total<TAB>word:count,..." lines,
  // or with `json` one {"stem": ..., "total": ..., "words": [...]} object a line.
  [[nodiscard]] std::string classes_text(const Stemmer& stemmer, bool json = false) const;
  // Each stem's display form, sorted by stem bytes, as `stemkit --display-forms` finds them.
  [[nodiscard]] std::vector<DisplayForm> display_forms(const Stemmer& stemmer) const;
  // Those as `stemkit --display-forms` writes them: "stem<TAB>form<TAB>count" lines.
  [[nodiscard]] std::string display_forms_text(const Stemmer& stemmer) const;

 private:
  std::unique_ptr<detail::ClassCounterState> state_;
};

}  // namespace stemkit

#endif  // STEMKIT_STEMKIT_HPP
