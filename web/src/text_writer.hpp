// The text rule of `stemkit --text`, written as the text streams in, a piece at a time, with
// an optional map of where each run of the text went (for the playground's words).
#ifndef STEMKIT_WEB_TEXT_WRITER_HPP
#define STEMKIT_WEB_TEXT_WRITER_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/bytes.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::web {

// What became of a run of the text. The names are the ones stemkit.js gives its users.
enum class SegmentKind : std::uint32_t {
  other = 0,  // bytes between words, copied (but a carriage return before a line feed)
  word = 1,   // a word of ASCII letters, replaced by its stem
  kept = 2,   // a word holding other letters or bytes that are not UTF-8, copied
};

// Bytes written at the end, kept between pieces of a text; the result JavaScript reads.
// malloc'd, so that it costs no call into the C++ library per word.
class OutputBuffer {
 public:
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer();

  [[nodiscard]] const char* data() const noexcept { return data_; }
  [[nodiscard]] char* data() noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  void clear() noexcept { size_ = 0; }
  // Gives the memory back.
  void release() noexcept;

  void append(const char* bytes, std::size_t size) {
    if (size_ + size > capacity_) grow(size);
    copy(data_ + size_, bytes, size);
    size_ += size;
  }
  void push_back(char byte) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = byte;
  }
  // Room for `size` bytes at the end, to be written there and then kept with keep(), or not.
  char* room(std::size_t size) {
    if (size_ + size > capacity_) grow(size);
    return data_ + size_;
  }
  void keep(std::size_t size) noexcept { size_ += size; }

  // Copies `size` bytes, a few loads and stores for the short runs that make up a text.
  static void copy(char* to, const char* from, std::size_t size);

 private:
  void grow(std::size_t more);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Stems of short words, remembered: in running text a few thousand words make up most of
// the tokens, and a lookup here costs a fraction of stemming. Sets of two lines, one cache
// line each: a word found in the second line moves to the first, and a new word takes the
// second, so that a stream of rare words cannot push out the frequent ones. One thread.
class StemMemo {
 public:
  // Appends the stem of `word` (ASCII letters only) to `out`. `padded`: the 16 bytes from
  // `word` on may be read, whatever its size, so that its key takes two loads.
  void append_stem(const char* word, std::size_t size, bool padded, OutputBuffer& out);

 private:
  static constexpr std::size_t longest_word = 15;
  static constexpr unsigned set_bits = 13;
  // A word of up to 15 letters folded and padded with zeros is its own key: no word is
  // empty or holds a NUL, so the empty line's key of zeros matches none. 32 bytes a line.
  struct Line {
    std::uint64_t key_low = 0;
    std::uint64_t key_high = 0;
    std::array<char, longest_word> stem{};
    std::uint8_t stem_size = 0;
  };
  struct alignas(64) Set {
    std::array<Line, 2> lines;
  };
  std::vector<Set> sets_ = std::vector<Set>(std::size_t{1} << set_bits);
};

// A sink for text::Tokenizer that appends the text rule's output to `out` as the words and
// gaps arrive, and, when `segments` is not null, five numbers a run: its kind, its start and
// end in the text, its start and end in `out`. The bytes between words stream through, but a
// carriage return, which waits for the next byte in case it is a line feed. A word that
// `lexicon` (may be null) lists gets the list's stem.
class TextWriter {
 public:
  TextWriter(StemMemo& memo, const lexicon::Lexicon* lexicon, OutputBuffer& out,
             std::vector<std::uint32_t>* segments)
      : memo_(memo), lexicon_(lexicon), out_(out), segments_(segments) {}

  // With keep_case, a stem is written in its word's case, as `stemkit --keep-case` writes it.
  void set_keep_case(bool keep_case) noexcept { keep_case_ = keep_case; }

  // Words that start in [begin, end - 16] may be read 16 bytes at a time: the input buffer,
  // padded after its end.
  void set_padded_input(const char* begin, const char* end) noexcept {
    padded_begin_ = address(begin);
    padded_end_ = address(end);
  }

  // These three are called for every run of the text, and so are inlined into the
  // tokenizer's loop, which the compiler finds too large to take them in by itself.
  [[gnu::always_inline]] void gap(const char* bytes, std::size_t size) {
    if (!gap_open_) open_gap();
    in_ += size;
    if (size > 16 || carriage_return_held_ || !is_padded(bytes) || !copy_short_gap(bytes, size)) {
      copy_gap(bytes, size);
    }
  }
  [[gnu::always_inline]] void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    close_gap();
    const std::size_t out_start = out_.size();
    if (ascii_letters_only) {
      const lexicon::Entry* entry =
          lexicon_ != nullptr ? lexicon_->find(std::string_view(bytes, size)) : nullptr;
      if (entry == nullptr) {
        memo_.append_stem(bytes, size, is_padded(bytes), out_);
      } else {
        out_.append(entry->stem.data(), entry->stem.size());
      }
      if (keep_case_) {
        byte_rules::apply_letter_case(byte_rules::letter_case(bytes, size), out_.data() + out_start,
                                      out_.size() - out_start);
      }
    } else {
      out_.append(bytes, size);
    }
    if (segments_ != nullptr) {
      record(ascii_letters_only ? SegmentKind::word : SegmentKind::kept, in_, in_ + size,
             out_start);
    }
    in_ += size;
  }
  // Ends the gap still open, if any: at the end of the text.
  [[gnu::always_inline]] void close_gap() {
    if (!gap_open_) return;
    gap_open_ = false;
    if (carriage_return_held_) {
      out_.push_back('\r');
      carriage_return_held_ = false;
    }
    if (segments_ != nullptr) record(SegmentKind::other, gap_start_, in_, gap_out_start_);
  }

 private:
  void open_gap() noexcept {
    gap_open_ = true;
    gap_start_ = in_;
    gap_out_start_ = out_.size();
  }
  // Most gaps are a blank or two: copied in two loads and stores of the padded input when
  // they hold no carriage return. False, having written nothing, when there is one.
  [[gnu::always_inline]] bool copy_short_gap(const char* bytes, std::size_t size) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + 8, sizeof high);
    if (has_carriage_return(low, size) || (size > 8 && has_carriage_return(high, size - 8))) {
      return false;
    }
    char* const to = out_.room(16);
    std::memcpy(to, &low, sizeof low);
    std::memcpy(to + 8, &high, sizeof high);
    out_.keep(size);
    return true;
  }
  // Whether the first `size` bytes of `bytes` (eight of them) hold a carriage return: a byte
  // that is zero after the exclusive or. A false match only ever sits above a true one.
  static bool has_carriage_return(std::uint64_t bytes, std::size_t size) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t zero_where_return = bytes ^ (ones * '\r');
    const std::uint64_t zero_bytes =
        (zero_where_return - ones) & ~zero_where_return & (ones * 0x80);
    const std::uint64_t low_bytes =
        size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
    return (zero_bytes & low_bytes) != 0;
  }
  // Any gap, with the carriage returns before a line feed dropped.
  void copy_gap(const char* bytes, std::size_t size);
  void record(SegmentKind kind, std::size_t in_start, std::size_t in_end, std::size_t out_start);

  StemMemo& memo_;
  const lexicon::Lexicon* lexicon_;
  OutputBuffer& out_;
  std::vector<std::uint32_t>* segments_;
  // Whether the 16 bytes from `bytes` on may be read.
  [[nodiscard]] bool is_padded(const char* bytes) const noexcept {
    const std::uintptr_t at = address(bytes);
    return at >= padded_begin_ && at + 16 <= padded_end_;
  }
  // Addresses as numbers: a word carried over from an earlier piece lies elsewhere, and
  // pointers into two arrays do not compare.
  static std::uintptr_t address(const char* bytes) noexcept {
    return reinterpret_cast<std::uintptr_t>(bytes);  // NOLINT(*-reinterpret-cast)
  }
  std::uintptr_t padded_begin_ = 0;
  std::uintptr_t padded_end_ = 0;
  bool gap_open_ = false;
  bool carriage_return_held_ = false;
  bool keep_case_ = false;
  std::size_t in_ = 0;         // the bytes of the text handed over so far
  std::size_t gap_start_ = 0;  // where the open gap starts in the text, and in `out`
  std::size_t gap_out_start_ = 0;
};

}  // namespace stemkit::web

#endif  // STEMKIT_WEB_TEXT_WRITER_HPP
