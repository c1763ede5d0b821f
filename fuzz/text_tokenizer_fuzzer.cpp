// The tokenizer of `stemkit --text` on arbitrary bytes, and the filter's transform of running
// text built on it. The first input byte picks where the text is cut into chunks; the rest
// is the text. Checked: every byte comes out of the tokenizer once and in order; words are
// maximal, and ASCII bytes other than letters are never in one; feeding in chunks splits the
// same way as feeding whole; the filter stems exactly the ASCII-letter words, copies every
// other byte (dropping a carriage return before a line feed), keeps the number of line
// feeds, and gives the same output for the text cut at every place a chunk may end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_buffer.hpp"
#include "engine/transform.hpp"
#include "filter/input.hpp"
#include "filter/options.hpp"
#include "fuzz_check.hpp"
#include "stemkit/stemmer.hpp"
#include "text/tokenizer.hpp"
#include "text/unicode_letters.hpp"

namespace {

bool is_ascii_letter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}
bool is_ascii(char byte) {
  return static_cast<unsigned char>(byte) < 0x80;
}

struct Token {
  bool word = false;
  bool ascii_letters_only = false;
  std::string bytes;

  bool operator==(const Token&) const = default;
};

// Records what the tokenizer hands over; neighbouring gaps are merged, since a gap may be
// handed over in any split.
class RecordingSink {
 public:
  void gap(const char* bytes, std::size_t size) {
    if (tokens.empty() || tokens.back().word) tokens.push_back({false, false, {}});
    tokens.back().bytes.append(bytes, size);
  }
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    tokens.push_back({true, ascii_letters_only, std::string(bytes, size)});
  }

  std::vector<Token> tokens;
};

using Tokenizer = stemkit::text::Tokenizer<stemkit::text::LetterOrMarkClassifier>;

// Chunk sizes from 0 up, drawn from `seed`: small ones cut words and UTF-8 sequences.
class ChunkSizes {
 public:
  explicit ChunkSizes(std::uint8_t seed) : state_(seed), largest_(1U + (seed & 0x0FU)) {}
  std::size_t next() {
    state_ = state_ * 1103515245U + 12345U;
    return (state_ >> 16U) % (largest_ + 1U);
  }

 private:
  std::uint32_t state_;
  std::uint32_t largest_;
};

std::vector<Token> tokenize_whole(std::string_view text) {
  RecordingSink sink;
  Tokenizer tokenizer(stemkit::text::is_letter_or_mark);
  tokenizer.feed(text.data(), text.size(), sink);
  tokenizer.finish(sink);
  return sink.tokens;
}

std::vector<Token> tokenize_in_chunks(std::string_view text, std::uint8_t seed) {
  RecordingSink sink;
  Tokenizer tokenizer(stemkit::text::is_letter_or_mark);
  ChunkSizes sizes(seed);
  while (!text.empty()) {
    const std::size_t size = std::min(sizes.next(), text.size());
    tokenizer.feed(text.data(), size, sink);
    text.remove_prefix(size);
  }
  tokenizer.finish(sink);
  return sink.tokens;
}

void check_tokens(std::string_view text, const std::vector<Token>& tokens) {
  std::string joined;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    STEMKIT_FUZZ_CHECK(!token.bytes.empty());
    if (token.word) {
      STEMKIT_FUZZ_CHECK(i == 0 || !tokens[i - 1].word);  // words are maximal
      const bool all_letters = std::all_of(token.bytes.begin(), token.bytes.end(), is_ascii_letter);
      STEMKIT_FUZZ_CHECK(token.ascii_letters_only == all_letters);
      STEMKIT_FUZZ_CHECK(std::none_of(token.bytes.begin(), token.bytes.end(), [](char byte) {
        return is_ascii(byte) && !is_ascii_letter(byte);
      }));
    } else {
      STEMKIT_FUZZ_CHECK(std::none_of(token.bytes.begin(), token.bytes.end(), is_ascii_letter));
    }
    joined += token.bytes;
  }
  STEMKIT_FUZZ_CHECK(joined == text);
}

// What the filter must write for `text`: ASCII-letter words stemmed, all else copied.
std::string expected_filter_output(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    kept += text[i];
  }
  const std::vector<Token> tokens = tokenize_whole(kept);
  std::string output;
  for (const Token& token : tokens) {
    std::string bytes = token.bytes;
    if (token.ascii_letters_only) {
      STEMKIT_FUZZ_CHECK(stemkit::stem_word(bytes.data()) == 1);
      bytes.resize(std::string::traits_type::length(bytes.c_str()));
    }
    output += bytes;
  }
  return output;
}

std::string filter(std::string_view text, bool ends_file,
                   stemkit::batch::ChunkTransformer& transformer) {
  std::vector<char> data(text.begin(), text.end());  // transform may rewrite its input
  stemkit::batch::ByteBuffer out;
  transformer.transform(data.data(), data.size(), ends_file, out);
  return {out.data(), out.size()};
}

// The filter on `text` cut at places a chunk may end, chosen by `seed`, as stemkit cuts it.
std::string filter_in_chunks(std::string_view text, std::uint8_t seed,
                             stemkit::batch::ChunkTransformer& transformer) {
  ChunkSizes sizes(seed);
  std::string output;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool last = i + 1 == text.size();
    if (last || (stemkit::batch::chunk_may_end_after(stemkit::batch::Mode::text, text[i]) &&
                 sizes.next() == 0)) {
      output += filter(text.substr(start, i + 1 - start), last, transformer);
      start = i + 1;
    }
  }
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t seed = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<Token> whole = tokenize_whole(text);
  check_tokens(text, whole);
  STEMKIT_FUZZ_CHECK(tokenize_in_chunks(text, seed) == whole);

  // One transformer for every input, as a worker keeps one for every chunk: its stem cache
  // (a megabyte, too slow to make afresh for each input) then also answers from words met
  // before. The expected output never comes from the cache, so a stale slot still shows.
  static stemkit::batch::ChunkTransformer transformer(stemkit::batch::Mode::text, false);
  const std::string output = filter(text, true, transformer);
  STEMKIT_FUZZ_CHECK(output == expected_filter_output(text));
  const auto line_feeds = [](std::string_view bytes) {
    return std::count(bytes.begin(), bytes.end(), '\n');
  };
  STEMKIT_FUZZ_CHECK(line_feeds(output) == line_feeds(text));
  STEMKIT_FUZZ_CHECK(filter_in_chunks(text, seed, transformer) == output);
  return 0;
}
