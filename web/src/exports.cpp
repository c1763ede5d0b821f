// The C functions that stemkit.js calls in the WebAssembly module.
//
// Memory protocol: the caller asks stemkit_input for a buffer of the size it needs, writes
// into it, calls a function with the number of bytes written, and reads what it made from
// the result buffer (stemkit_result_data; stemkit_numbers_data for the numbers some functions
// add). Results stay valid until the next call. stem() hands a word of up to 16 letters over
// as arguments instead (stemkit_stem_given). Texts stream through in pieces of the
// caller's choosing, so the module's memory follows the piece size, not the text's. Sizes
// cross as unsigned 32-bit numbers. Everything goes through the library's public API, and
// the module imports nothing.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output_buffer.hpp"
#include "stemkit/inspect.hpp"
#include "stemkit/stemkit.hpp"
#include "stemkit/stemmer.hpp"
#include "word_bytes.hpp"

#define STEMKIT_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

using stemkit::json_string;
using stemkit::web::load64;
using stemkit::web::low_bytes;
using stemkit::web::store64;

// The stem cache of an instance: stemkit.js makes one for each stemmer with lists, so each
// takes memory of its own. 4 MiB holds most words of running text that come back: a smaller
// cache sends more of them to the stemmer again, and a larger one, without huge pages,
// waits longer for its lines and is no faster.
constexpr stemkit::StemmerOptions instance_options{.cache_bytes = std::size_t{4} << 20};

// The instance's stemmer, with the protect and override lists given it, if any.
stemkit::Stemmer stemmer{instance_options};
bool has_lists = false;

// The caller's buffer, with one byte more for a NUL. malloc rather than a container, so that
// running out of memory is an answer (null) and not a trap.
char* input = nullptr;
std::size_t input_capacity = 0;
// Bytes past the input buffer's capacity that may be read, never written: stemkit_stem_words
// reads a word eight bytes at a time wherever it ends.
constexpr std::size_t input_padding = 16;

std::string result;
stemkit::web::OutputBuffer text_output;  // the text rule's output, or stemWords' stems
std::vector<std::uint32_t> numbers;

// The text streaming through stemkit_stem_text, and the one being counted for its classes.
std::optional<stemkit::Stemmer::TextStream> text_stream;
std::optional<stemkit::ClassCounter> class_counter;

// Flags of a piece of a stream.
constexpr std::uint32_t first_piece = 1;
constexpr std::uint32_t last_piece = 2;
// With first_piece: each stem in its word's case, as `stemkit --text --keep-case`.
constexpr std::uint32_t keep_case = 4;

// The tables the pipeline did not run for this word.
void write_skipped_tables(std::string& out, const stemkit::inspect::Trace& trace) {
  out += '[';
  const char* separator = "";
  if (trace.accepted) {
    for (const auto& table : stemkit::inspect::rule_tables()) {
      const auto& ran = trace.tables_run;
      if (std::find(ran.begin(), ran.end(), table.name) != ran.end()) continue;
      out += separator;
      out += json_string(table.name);
      separator = ", ";
    }
  }
  out += ']';
}

void write_optional_string(std::string& out, const char* text) {
  out += text == nullptr ? std::string("null") : json_string(text);
}

// [{"name": ..., "rows": [{"rule", "suffix", "replacement", "floor", "guard"}, ...]}, ...]
void write_rule_tables(std::string& out) {
  out += '[';
  const char* table_separator = "";
  for (const auto& table : stemkit::inspect::rule_tables()) {
    out += table_separator;
    out += "{\"name\": ";
    out += json_string(table.name);
    out += ", \"rows\": [";
    const char* row_separator = "";
    for (const auto& row : table.rows) {
      out += row_separator;
      out += "{\"rule\": " + std::to_string(row.rule) + ", \"suffix\": ";
      out += json_string(row.suffix);
      out += ", \"replacement\": ";
      out += json_string(row.replacement);
      out += ", \"floor\": " + std::to_string(row.measure_floor) + ", \"guard\": ";
      write_optional_string(out, row.guard);
      out += '}';
      row_separator = ", ";
    }
    out += "]}";
    table_separator = ", ";
  }
  out += ']';
}

std::uint32_t result_size() {
  return static_cast<std::uint32_t>(result.size());
}

// Word-at-a-time helpers for stemkit_stem_words, on buffers that may be read (and the output
// written) up to 16 bytes past what they hold.
constexpr std::uint64_t byte_ones = 0x0101010101010101ULL;

// The high bit of each zero byte of `bytes`; a false one only ever sits above a true one.
std::uint64_t zero_bytes(std::uint64_t bytes) {
  return (bytes - byte_ones) & ~bytes & (byte_ones * 0x80);
}

char* find_nul(char* at) {
  for (;; at += 8) {
    const std::uint64_t found = zero_bytes(load64(at));
    if (found != 0) return at + (std::countr_zero(found) >> 3);
  }
}

bool same_bytes(const char* a, const char* b, std::size_t size) {
  for (std::size_t at = 0; at < size; at += 8) {
    if (((load64(a + at) ^ load64(b + at)) & low_bytes(size - at)) != 0) return false;
  }
  return true;
}

// The stems of the words of a stemWords call so far, by their bytes, for stems of up to 16
// bytes: a direct-mapped table, each slot holding the latest stem to land there, so that its
// memory stays the same whatever the call's size. A call's words only see its own stems.
class StemsSeen {
 public:
  static constexpr std::uint32_t none = ~std::uint32_t{0};

  void start_call() {
    if (++call_ == 0) {  // the calls' count wrapped: no slot may seem to be of this call
      std::fill(slots_.begin(), slots_.end(), Slot{});
      call_ = 1;
    }
  }

  // The index of an earlier word with this stem, or none, the stem then noted as word
  // `index`'s. `stem` may be read 16 bytes on.
  std::uint32_t find_or_add(const char* stem, std::size_t size, std::uint32_t index) {
    if (size > 2 * sizeof(std::uint64_t)) return none;
    const std::uint64_t low = load64(stem) & low_bytes(size);
    const std::uint64_t high = size > 8 ? load64(stem + 8) & low_bytes(size - 8) : 0;
    const std::uint64_t hash = (low * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL);
    Slot& slot = slots_[hash >> (64 - slot_bits)];
    if (slot.call == call_ && slot.low == low && slot.high == high) return slot.index;
    slot = Slot{low, high, call_, index};
    return none;
  }

 private:
  static constexpr unsigned slot_bits = 10;
  struct Slot {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::uint32_t call = 0;
    std::uint32_t index = 0;
  };
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << slot_bits);
  std::uint32_t call_ = 0;
};
StemsSeen stems_seen;

// Counts the words of the input's `size` bytes as the next piece of a text; after the last
// piece, the counter that holds the text's counts (reset by the caller), else nullptr.
stemkit::ClassCounter* count_piece(std::uint32_t size, std::uint32_t flags) {
  if ((flags & first_piece) != 0 || !class_counter) class_counter.emplace();
  class_counter->add_text_piece(std::string_view(input, size));
  if ((flags & last_piece) == 0) return nullptr;
  class_counter->finish_text();
  return &*class_counter;
}

// With lists: the stem of `word` in `stem`, a list entry deciding first; false when rejected.
bool stem_with_lists(std::string_view word, std::string& stem) {
  stem.resize(stem.capacity());
  std::optional<std::size_t> size = stemmer.stem_to(word, stem);
  if (size && *size > stem.size()) {
    stem.resize(*size);
    size = stemmer.stem_to(word, stem);
  }
  if (!size) return false;
  stem.resize(*size);
  return true;
}
std::string listed_stem;

}  // namespace

// The input buffer, with room for at least `size` bytes and a NUL after them; its earlier
// contents are gone. Null when memory is out; the old buffer is then kept.
STEMKIT_EXPORT(stemkit_input) char* stemkit_input(std::uint32_t size) {
  if (size < input_capacity) return input;
  const std::size_t wanted = std::max<std::size_t>(std::size_t{size} + 1, 2 * input_capacity);
  char* grown = static_cast<char*>(std::malloc(wanted + input_padding));
  if (grown == nullptr) return nullptr;
  std::free(input);
  input = grown;
  input_capacity = wanted;
  return input;
}

// Gives back the input buffer and the result's memory.
STEMKIT_EXPORT(stemkit_release) void stemkit_release() {
  std::free(input);
  input = nullptr;
  input_capacity = 0;
  std::string().swap(result);
  text_output.release();
  std::vector<std::uint32_t>().swap(numbers);
}

// Gives the instance the lists the input holds: a protect list of `protect_size` bytes, then
// an override list of `override_size` bytes, in the formats of the stemkit program's list
// files, named "protect" and "overrides" in explanations. stemkit.js checks them first: a malformed
// list traps here.
STEMKIT_EXPORT(stemkit_add_lists)
void stemkit_add_lists(std::uint32_t protect_size, std::uint32_t override_size) {
  stemmer = stemkit::Stemmer::from_list_texts(std::string_view(input, protect_size), "protect",
                                              std::string_view(input + protect_size, override_size),
                                              "overrides", instance_options);
  has_lists = true;
}

// stem_word on the input's `size` bytes, in place: the stem's size, or -1 when rejected. With
// lists the stem goes to the result instead: then -2 - its size.
STEMKIT_EXPORT(stemkit_stem) std::int32_t stemkit_stem(std::uint32_t size) {
  input[size] = '\0';
  // Eight bytes a load, rather than calls to memchr and strlen, which cost more on a word.
  if (find_nul(input) != input + size) return -1;  // a NUL is a non-letter too
  if (has_lists) {
    if (!stem_with_lists(std::string_view(input, size), result)) return -1;
    return -2 - static_cast<std::int32_t>(result.size());
  }
  if (stemkit::stem_word(input) == 0) return -1;
  return static_cast<std::int32_t>(find_nul(input) - input);
}

// A word longer than two 64-bit loads as it was given, for stemkit_stem_letters.
std::vector<char> long_word;

// stem_word on the input's `size` bytes in place, for an instance without lists, when
// stemkit.js has checked that they are all ASCII letters and that `size` is below 2^15.
// Returns the stem's size and, << 16, how many of its first bytes are the word's as given
// (capitals count as different): JavaScript then makes most stems as a slice of the word.
STEMKIT_EXPORT(stemkit_stem_letters) std::int32_t stemkit_stem_letters(std::uint32_t size) {
  input[size] = '\0';
  char head[2 * sizeof(std::uint64_t)];
  std::memcpy(head, input, sizeof head);  // the input has room to read 16 bytes
  const char* word = head;
  if (size > sizeof head) {
    long_word.assign(input, input + size + sizeof(std::uint64_t));
    word = long_word.data();
  }
  stemkit::stem_word(input);
  const std::size_t stem_size = find_nul(input) - input;
  std::size_t shared = 0;
  for (; shared < stem_size; shared += 8) {
    const std::uint64_t differ = load64(input + shared) ^ load64(word + shared);
    if (differ != 0) {
      shared += static_cast<std::size_t>(std::countr_zero(differ) >> 3);
      break;
    }
  }
  return static_cast<std::int32_t>(stem_size | std::min(shared, stem_size) << 16);
}

namespace {

// The longest word stemkit_stem_given takes: four 32-bit arguments of four letters each.
constexpr std::uint32_t longest_given_word = 16;
// A given word and its stem, then zero bytes: the NUL after 16 letters, and room to read eight
// bytes from any of its first 17 places.
char given_word[longest_given_word + 2 * sizeof(std::uint64_t)] = {};

// The position of the first zero byte in `low`, then `high`, 16 when there is none.
std::size_t first_zero_byte(std::uint64_t low, std::uint64_t high) {
  const std::uint64_t in_low = zero_bytes(low);
  if (in_low != 0) return static_cast<std::size_t>(std::countr_zero(in_low) >> 3);
  const std::uint64_t in_high = zero_bytes(high);
  if (in_high != 0) return 8 + static_cast<std::size_t>(std::countr_zero(in_high) >> 3);
  return 2 * sizeof(std::uint64_t);
}

// The position of the first byte that differs between two 16-byte strings, 16 when none does.
std::size_t first_difference(std::uint64_t low, std::uint64_t high, std::uint64_t other_low,
                             std::uint64_t other_high) {
  if (low != other_low) return static_cast<std::size_t>(std::countr_zero(low ^ other_low) >> 3);
  if (high != other_high) {
    return 8 + static_cast<std::size_t>(std::countr_zero(high ^ other_high) >> 3);
  }
  return 2 * sizeof(std::uint64_t);
}

}  // namespace

// Where stemkit_stem_given leaves its stem; it does not move.
STEMKIT_EXPORT(stemkit_given_word_data) const char* stemkit_given_word_data() {
  return given_word;
}

// stem_word on a word of `size` ASCII letters, at most 16, given as four 32-bit numbers, its
// first letter in the low byte of the first (bytes past the word zero), for an instance
// without lists: one crossing and no copy through memory. So that JavaScript makes most stems
// from the word without reading memory, returns, bit by bit from the lowest:
//   0-4    the stem's size;
//   5-9    how many of its first bytes are the word's as given, its first letter folded when
//          bit 10 is set (capitals count as different after the first);
//   10     the word starts with a capital;
//   11-31  the stem's next letters after those (up to three, seven bits each).
// The stem is also at stemkit_given_word_data.
STEMKIT_EXPORT(stemkit_stem_given)
std::int32_t stemkit_stem_given(std::uint32_t size, std::uint32_t first, std::uint32_t second,
                                std::uint32_t third, std::uint32_t fourth) {
  const std::uint64_t low = first | std::uint64_t{second} << 32;
  const std::uint64_t high = third | std::uint64_t{fourth} << 32;
  store64(given_word, low);
  store64(given_word + 8, high);  // and given_word[16] stays zero
  stemkit::stem_word(given_word);
  const std::uint64_t stem_low = load64(given_word);
  const std::uint64_t stem_high = load64(given_word + 8);
  const std::size_t stem_size = first_zero_byte(stem_low, stem_high);
  const std::uint32_t capital = size != 0 && (first & 0x20U) == 0 ? 1 : 0;
  const std::size_t shared =
      std::min(first_difference(stem_low, stem_high, low | (capital << 5), high), stem_size);
  // Seven bits a letter: ASCII.
  const std::uint64_t next = load64(given_word + shared);
  const std::uint32_t next_letters = static_cast<std::uint32_t>(
      (next & 0x7fU) | ((next >> 1) & (0x7fU << 7)) | ((next >> 2) & (0x7fU << 14)));
  return static_cast<std::int32_t>(stem_size | shared << 5 | capital << 10 | next_letters << 11);
}

// The `--words` rule on `count` words, the input's `size` bytes being them joined by line
// feeds; they are the words of a call from word `first` on (0: a new call). Most words come
// back changed, and JavaScript makes a string of each such stem, unless an earlier word of
// the call has the same stem: that word's string serves, one string fewer to make. A word
// that comes back as it is (rejected, or its own stem) costs it nothing. So the result holds
// one byte a word: 0 for a word that is its own answer; 254 for a stem an earlier word has,
// that word's index in the call being the next of the numbers; else the length of its stem
// (255: the next of the numbers holds it), stemkit_text_data holding those stems one after
// another. Returns the stems' size, or -1 when the input does not hold `count` lines.
STEMKIT_EXPORT(stemkit_stem_words)
std::int32_t stemkit_stem_words(std::uint32_t size, std::uint32_t count, std::uint32_t first) {
  constexpr std::size_t longest_coded_stem = 253;
  constexpr char stem_of_earlier_word = static_cast<char>(254);
  constexpr char stem_size_in_numbers = static_cast<char>(255);
  if (first == 0) stems_seen.start_call();
  text_output.clear();
  numbers.clear();
  result.assign(count, '\0');
  char* const end = input + size;
  *end = '\n';  // the last word's end, in the byte kept for a NUL
  // The stems kept, one after another; each word is stemmed in a copy where its stem would
  // go, and kept only when it differs from the word. Eight bytes at a time: the input and
  // this have room to read and write 16 bytes past their ends.
  char* stems = text_output.room(std::size_t{size} + 2 * sizeof(std::uint64_t));
  char* stems_end = stems;
  std::uint32_t index = 0;
  for (char* word = input;; ++index) {
    char* stem = stems_end;
    std::size_t word_size = 0;
    std::uint64_t found = 0;  // a NUL or a line feed
    for (;; word_size += 8) {
      const std::uint64_t bytes = load64(word + word_size);
      store64(stem + word_size, bytes);
      found = zero_bytes(bytes) | zero_bytes(bytes ^ (byte_ones * '\n'));
      if (found != 0) break;
    }
    word_size += static_cast<std::size_t>(std::countr_zero(found) >> 3);
    char* line_end = word + word_size;
    char code = 0;  // its own answer
    if (*line_end == '\0') {
      // A NUL is a non-letter like any other, not the word's end: the word is rejected.
      while (*line_end != '\n') ++line_end;
    } else {
      stem[word_size] = '\0';
      bool accepted = false;
      if (has_lists) {
        accepted = stem_with_lists(std::string_view(word, word_size), listed_stem);
        if (accepted) {
          // A listed stem may be longer than its word: room for it and the words after it.
          const auto kept = static_cast<std::size_t>(stems_end - stems);
          const auto rest = static_cast<std::size_t>(end - line_end);
          stems = text_output.room(kept + listed_stem.size() + rest + 2 * sizeof(std::uint64_t));
          stems_end = stems + kept;
          stem = stems_end;
          std::memcpy(stem, listed_stem.data(), listed_stem.size());
          stem[listed_stem.size()] = '\0';
        }
      } else {
        accepted = stemkit::stem_word(stem) == 1;
      }
      if (accepted) {
        const std::size_t stem_size = find_nul(stem) - stem;
        const bool changed = stem_size != word_size || !same_bytes(stem, word, word_size);
        const std::uint32_t earlier = stems_seen.find_or_add(stem, stem_size, first + index);
        if (!changed) {
          // its own answer, whoever had the stem before
        } else if (earlier != StemsSeen::none) {
          code = stem_of_earlier_word;
          numbers.push_back(earlier);
        } else {
          stems_end += stem_size;
          if (stem_size != 0 && stem_size <= longest_coded_stem) {
            code = static_cast<char>(stem_size);
          } else {
            code = stem_size_in_numbers;
            numbers.push_back(static_cast<std::uint32_t>(stem_size));
          }
        }
      }
    }
    if (index < count) result[index] = code;
    if (line_end == end) break;
    word = line_end + 1;
  }
  text_output.keep(static_cast<std::size_t>(stems_end - stems));
  if (index + 1 != count) return -1;
  return static_cast<std::int32_t>(text_output.size());
}

// How one word was stemmed: {"explanation": what `stemkit --explain --refused --json` prints
// for it, "skipped": the tables that did not run}. Returns the result's size.
STEMKIT_EXPORT(stemkit_explain) std::uint32_t stemkit_explain(std::uint32_t size) {
  const std::string_view word(input, size);
  std::string explanation = stemmer.explain_json(word, true);
  if (!explanation.empty() && explanation.back() == '\n') explanation.pop_back();
  result = "{\"explanation\": " + explanation + ", \"skipped\": ";
  write_skipped_tables(result, stemmer.explain(word).trace);
  result += '}';
  return result_size();
}

// The fingerprint of the tables and the instance's lists, as the library and
// `stemkit --fingerprint` give it, in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_fingerprint) std::uint32_t stemkit_fingerprint() {
  result = stemmer.fingerprint();
  return result_size();
}

// The nine tables and their rows as JSON in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_rule_tables) std::uint32_t stemkit_rule_tables() {
  result.clear();
  write_rule_tables(result);
  return result_size();
}

// What `stemkit --text` makes of the input's `size` bytes, the next piece of a text (`flags`:
// first_piece starts a new text, with keep_case for --keep-case; last_piece ends it).
// stemkit_text_data has this piece's output; returns its size.
STEMKIT_EXPORT(stemkit_stem_text)
std::uint32_t stemkit_stem_text(std::uint32_t size, std::uint32_t flags) {
  text_output.clear();
  if ((flags & first_piece) != 0 || !text_stream) {
    text_stream.emplace(stemmer.stream_text(
        [](std::string_view piece) { text_output.append(piece.data(), piece.size()); },
        stemkit::TextOptions{.keep_case = (flags & keep_case) != 0}));
  }
  text_stream->write(std::string_view(input, size));
  if ((flags & last_piece) != 0) {
    text_stream->finish();
    text_stream.reset();
  }
  return static_cast<std::uint32_t>(text_output.size());
}

// The same on a whole text, with five numbers a run of it: its kind (0 other, 1 word, 2 kept:
// stemkit::TextSegment::Kind), its start and end in the text, its start and end in the output.
STEMKIT_EXPORT(stemkit_segment_text) std::uint32_t stemkit_segment_text(std::uint32_t size) {
  const stemkit::SegmentedText segmented = stemmer.segment_text(std::string_view(input, size));
  text_output.clear();
  text_output.append(segmented.output.data(), segmented.output.size());
  numbers.clear();
  numbers.reserve(5 * segmented.segments.size());
  for (const stemkit::TextSegment& run : segmented.segments) {
    numbers.insert(
        numbers.end(),
        {static_cast<std::uint32_t>(run.kind), static_cast<std::uint32_t>(run.text_begin),
         static_cast<std::uint32_t>(run.text_end), static_cast<std::uint32_t>(run.output_begin),
         static_cast<std::uint32_t>(run.output_end)});
  }
  return static_cast<std::uint32_t>(text_output.size());
}

// Counts the words of the input's `size` bytes, the next piece of a text (flags as for
// stemkit_stem_text). After the last piece the result holds the text's conflation classes as
// a JSON array of what `stemkit --classes --text --json` prints, in its order; returns the
// result's size (0 before the last piece).
STEMKIT_EXPORT(stemkit_conflation_classes)
std::uint32_t stemkit_conflation_classes(std::uint32_t size, std::uint32_t flags) {
  result.clear();
  stemkit::ClassCounter* counter = count_piece(size, flags);
  if (counter == nullptr) return 0;
  // One JSON object a line, made into an array.
  std::string lines = counter->classes_text(stemmer, true);
  if (!lines.empty()) lines.pop_back();
  std::replace(lines.begin(), lines.end(), '\n', ',');
  result = "[" + lines + "]";
  class_counter.reset();
  return result_size();
}

// The same count of a text's words; after the last piece the result holds each stem's display
// form, as `stemkit --display-forms` writes them ("stem<TAB>form<TAB>count" lines, by stem).
STEMKIT_EXPORT(stemkit_display_forms)
std::uint32_t stemkit_display_forms(std::uint32_t size, std::uint32_t flags) {
  result.clear();
  stemkit::ClassCounter* counter = count_piece(size, flags);
  if (counter == nullptr) return 0;
  result = counter->display_forms_text(stemmer);
  class_counter.reset();
  return result_size();
}

STEMKIT_EXPORT(stemkit_result_data) const char* stemkit_result_data() {
  return result.data();
}

STEMKIT_EXPORT(stemkit_text_data) const char* stemkit_text_data() {
  return text_output.data();
}

STEMKIT_EXPORT(stemkit_numbers_data) const std::uint32_t* stemkit_numbers_data() {
  return numbers.data();
}

STEMKIT_EXPORT(stemkit_numbers_size) std::uint32_t stemkit_numbers_size() {
  return static_cast<std::uint32_t>(numbers.size());
}
