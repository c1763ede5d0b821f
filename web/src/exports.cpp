// The C functions that stemkit.js calls in the WebAssembly module.
//
// Memory protocol: the caller asks stemkit_input for a buffer of the size it needs, writes
// into it, calls a function with the number of bytes written, and reads what it made from
// the result buffer (stemkit_result_data; stemkit_numbers_data for the numbers some functions
// add). Results stay valid until the next call. Texts stream through in pieces of the
// caller's choosing, so the module's memory follows the piece size, not the text's. Sizes
// cross as unsigned 32-bit numbers. Nothing here needs an import but the letter classifier.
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

#include "conflation/conflation_classes.hpp"
#include "conflation/display_forms.hpp"
#include "explain/json_string.hpp"
#include "explain/trace_render.hpp"
#include "lexicon/fingerprint.hpp"
#include "lexicon/word_lists.hpp"
#include "stemkit/inspect.hpp"
#include "stemkit/stemmer.hpp"
#include "text/tokenizer.hpp"
#include "text_writer.hpp"
#include "word_bytes.hpp"

#define STEMKIT_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// Supplied by JavaScript: 1 when the code point's general category is L* or M*.
extern "C" __attribute__((import_module("stemkit"), import_name("is_letter_or_mark"))) std::int32_t
stemkit_is_letter_or_mark(std::uint32_t code_point);

namespace {

using stemkit::explain::append_json_string;
using stemkit::web::load64;
using stemkit::web::low_bytes;
using stemkit::web::store64;

// The classifier's answers, two bits a code point (0: not asked yet, 1: no, 2: yes), so that
// JavaScript is asked once for each code point, not once for each time it occurs.
constexpr std::size_t code_point_count = 0x110000;
std::vector<std::uint8_t> letter_answers(code_point_count / 4);

// U+FFFD seen by the classifier since JavaScript last asked: TextEncoder writes it for a lone
// surrogate, so only a piece of text that holds one needs to be checked for them.
std::uint32_t replacement_characters = 0;

bool is_letter_or_mark(char32_t code_point) {
  if (code_point == 0xFFFD) ++replacement_characters;
  const std::size_t slot = code_point / 4;
  const unsigned shift = 2 * (code_point % 4);
  const unsigned known = (letter_answers[slot] >> shift) & 3U;
  if (known != 0) return known == 2;
  const bool answer = stemkit_is_letter_or_mark(static_cast<std::uint32_t>(code_point)) != 0;
  letter_answers[slot] =
      static_cast<std::uint8_t>(letter_answers[slot] | (answer ? 2U : 1U) << shift);
  return answer;
}

using Tokenizer = stemkit::text::Tokenizer<stemkit::text::LetterOrMarkClassifier>;

// The instance's protect and override lists (stemkit.js makes an instance for each stemmer
// with lists), consulted before the stemmer as the stemkit program does.
stemkit::lexicon::Lexicon lexicon;
const stemkit::lexicon::Lexicon* lists() {
  return lexicon.empty() ? nullptr : &lexicon;
}

// The caller's buffer, with one byte more for a NUL. malloc rather than a container, so that
// running out of memory is an answer (null) and not a trap.
char* input = nullptr;
std::size_t input_capacity = 0;
// Bytes past the input buffer's capacity that may be read, never written: the text writer
// reads a short word's key in two 8-byte loads wherever it ends.
constexpr std::size_t input_padding = 16;

std::string result;
stemkit::web::OutputBuffer text_output;  // what the text rule wrote
std::vector<std::uint32_t> numbers;

// A text streaming through: what the pieces so far left open.
struct TextStream {
  Tokenizer tokenizer{is_letter_or_mark};
  stemkit::web::TextWriter writer;
  explicit TextStream(stemkit::web::OutputBuffer& out) : writer(memo, lists(), out, nullptr) {}
  static stemkit::web::StemMemo memo;
};
stemkit::web::StemMemo TextStream::memo;

// A text being counted for its conflation classes.
class ClassCounting {
 public:
  void gap(const char* /*bytes*/, std::size_t /*size*/) {}
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    if (ascii_letters_only) counter.add(std::string_view(bytes, size));
  }
  stemkit::conflation::WordCounter counter;
};

struct ClassStream {
  Tokenizer tokenizer{is_letter_or_mark};
  ClassCounting counting;
};

std::optional<TextStream> text_stream;
std::optional<ClassStream> class_stream;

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
      append_json_string(out, table.name);
      separator = ", ";
    }
  }
  out += ']';
}

void write_optional_string(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
  } else {
    append_json_string(out, text);
  }
}

// [{"name": ..., "rows": [{"rule", "suffix", "replacement", "floor", "guard"}, ...]}, ...]
void write_rule_tables(std::string& out) {
  out += '[';
  const char* table_separator = "";
  for (const auto& table : stemkit::inspect::rule_tables()) {
    out += table_separator;
    out += "{\"name\": ";
    append_json_string(out, table.name);
    out += ", \"rows\": [";
    const char* row_separator = "";
    for (const auto& row : table.rows) {
      out += row_separator;
      out += "{\"rule\": " + std::to_string(row.rule) + ", \"suffix\": ";
      append_json_string(out, row.suffix);
      out += ", \"replacement\": ";
      append_json_string(out, row.replacement);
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
// piece, the stream that holds the text's counts (reset by the caller), else nullptr.
ClassStream* count_piece(std::uint32_t size, std::uint32_t flags) {
  if ((flags & first_piece) != 0 || !class_stream) class_stream.emplace();
  ClassStream& stream = *class_stream;
  stream.tokenizer.feed(input, size, stream.counting);
  if ((flags & last_piece) == 0) return nullptr;
  stream.tokenizer.finish(stream.counting);
  return &stream;
}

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

// Adds the lists the input holds: a protect list of `protect_size` bytes, then an override
// list of `override_size` bytes, in the formats of the stemkit program's list files, named
// "protect" and "overrides" in explanations. stemkit.js checks them first: a malformed list
// traps here.
STEMKIT_EXPORT(stemkit_add_lists)
void stemkit_add_lists(std::uint32_t protect_size, std::uint32_t override_size) {
  lexicon.add_protect_list(std::string_view(input, protect_size), "protect");
  lexicon.add_override_list(std::string_view(input + protect_size, override_size), "overrides");
}

// stem_word on the input's `size` bytes, in place: the stem's size, or -1 when rejected. A
// listed word's stem goes to the result instead: then -2 - its size.
STEMKIT_EXPORT(stemkit_stem) std::int32_t stemkit_stem(std::uint32_t size) {
  input[size] = '\0';
  // Eight bytes a load, rather than calls to memchr and strlen, which cost more on a word.
  if (find_nul(input) != input + size) return -1;  // a NUL is a non-letter too
  if (const stemkit::lexicon::Entry* entry = lexicon.find(std::string_view(input, size))) {
    result = entry->stem;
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
      const stemkit::lexicon::Entry* entry = lexicon.find(std::string_view(word, word_size));
      if (entry != nullptr) {
        // A listed stem may be longer than its word: room for it and the words after it.
        const auto kept = static_cast<std::size_t>(stems_end - stems);
        const auto rest = static_cast<std::size_t>(end - line_end);
        stems = text_output.room(kept + entry->stem.size() + rest + 2 * sizeof(std::uint64_t));
        stems_end = stems + kept;
        stem = stems_end;
        std::memcpy(stem, entry->stem.data(), entry->stem.size());
        stem[entry->stem.size()] = '\0';
      }
      if (entry != nullptr || stemkit::stem_word(stem) == 1) {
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
  const stemkit::explain::Explanation explanation =
      stemkit::explain::explain_word(std::string_view(input, size), lists(), true);
  result = "{\"explanation\": ";
  stemkit::explain::append_explanation_json(result, explanation);
  result += ", \"skipped\": ";
  write_skipped_tables(result, explanation.trace);
  result += '}';
  return result_size();
}

// The fingerprint of the tables and the instance's lists, as the library and
// `stemkit --fingerprint` give it, in the result buffer; returns its size.
STEMKIT_EXPORT(stemkit_fingerprint) std::uint32_t stemkit_fingerprint() {
  result = stemkit::lexicon::fingerprint(lexicon);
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
    text_stream.emplace(text_output);
    text_stream->writer.set_keep_case((flags & keep_case) != 0);
  }
  TextStream& stream = *text_stream;
  stream.writer.set_padded_input(input, input + input_capacity + input_padding);
  stream.tokenizer.feed(input, size, stream.writer);
  if ((flags & last_piece) != 0) {
    stream.tokenizer.finish(stream.writer);
    stream.writer.close_gap();
    text_stream.reset();
  }
  return static_cast<std::uint32_t>(text_output.size());
}

// The same on a whole text, with five numbers a run of it: its kind (SegmentKind), its start
// and end in the text, its start and end in the output.
STEMKIT_EXPORT(stemkit_segment_text) std::uint32_t stemkit_segment_text(std::uint32_t size) {
  text_output.clear();
  numbers.clear();
  stemkit::web::TextWriter writer(TextStream::memo, lists(), text_output, &numbers);
  writer.set_padded_input(input, input + input_capacity + input_padding);
  Tokenizer tokenizer(is_letter_or_mark);
  tokenizer.feed(input, size, writer);
  tokenizer.finish(writer);
  writer.close_gap();
  return static_cast<std::uint32_t>(text_output.size());
}

// Counts the words of the input's `size` bytes, the next piece of a text (flags as for
// stemkit_stem_text). After the last piece the result holds the text's conflation classes as
// a JSON array of what `stemkit --classes --text --json` prints, in its order; returns the
// result's size (0 before the last piece).
STEMKIT_EXPORT(stemkit_conflation_classes)
std::uint32_t stemkit_conflation_classes(std::uint32_t size, std::uint32_t flags) {
  result.clear();
  ClassStream* stream = count_piece(size, flags);
  if (stream == nullptr) return 0;
  result += '[';
  const char* separator = "";
  for (const auto& group : stream->counting.counter.classes(lists())) {
    result += separator;
    stemkit::conflation::append_class_json(result, group);
    separator = ",";
  }
  result += ']';
  class_stream.reset();
  return result_size();
}

// The same count of a text's words; after the last piece the result holds each stem's display
// form, as `stemkit --display-forms` writes them ("stem<TAB>form<TAB>count" lines, by stem).
STEMKIT_EXPORT(stemkit_display_forms)
std::uint32_t stemkit_display_forms(std::uint32_t size, std::uint32_t flags) {
  result.clear();
  ClassStream* stream = count_piece(size, flags);
  if (stream == nullptr) return 0;
  for (const auto& form :
       stemkit::conflation::display_forms(stream->counting.counter.classes(lists()))) {
    stemkit::conflation::append_display_form_tsv(result, form);
  }
  class_stream.reset();
  return result_size();
}

// How many U+FFFD the text functions met since the last call; counts from zero again.
STEMKIT_EXPORT(stemkit_replacement_characters) std::uint32_t stemkit_replacement_characters() {
  return std::exchange(replacement_characters, 0);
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
