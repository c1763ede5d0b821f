// The tokenizer on its own: which bytes make words, and that chunk boundaries change nothing.
#include "text/tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text_rule.hpp"
#include "text/unicode_letters.hpp"

namespace stemkit::text {
namespace {

// Writes "[word]" for an ASCII word, "{word}" for any other, and gap bytes as they are.
class RecordingSink {
 public:
  void gap(const char* bytes, std::size_t size) { record.append(bytes, size); }
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    record += ascii_letters_only ? '[' : '{';
    record.append(bytes, size);
    record += ascii_letters_only ? ']' : '}';
  }
  std::string record;
};

// The same record from a sink that takes the words of ASCII blocks through block_word and
// reads the gaps between them from the chunk, as stemkit's text writer does. It also checks
// what that writer relies on: a word or gap of the chunk handed over on its own starts where
// the bytes handed over so far end ("<out of order>" in the record where one does not).
class BlockRecordingSink {
 public:
  void start_chunk(const char* data, std::size_t size) {
    chunk_ = data;
    chunk_end_ = data + size;
    handed_ = data;
  }
  void gap(const char* bytes, std::size_t size) {
    take(bytes, size);
    plain_.gap(bytes, size);
  }
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    take(bytes, size);
    plain_.word(bytes, size, ascii_letters_only);
  }
  void block_word(const char* bytes, std::size_t size) {
    handed_through(bytes);
    plain_.word(bytes, size, true);
    handed_ = bytes + size;
  }
  void handed_through(const char* end) {
    plain_.gap(handed_, static_cast<std::size_t>(end - handed_));
    handed_ = end;
  }
  void went_out_through(const char* end) { handed_ = end; }
  const std::string& record() const { return plain_.record; }

 private:
  void take(const char* bytes, std::size_t size) {
    if (bytes < chunk_ || bytes >= chunk_end_) return;  // the tokenizer's own copy
    if (bytes != handed_) plain_.record += "<out of order>";
    handed_ = bytes + size;
  }
  RecordingSink plain_;
  const char* chunk_ = nullptr;
  const char* chunk_end_ = nullptr;
  const char* handed_ = nullptr;
};
static_assert(takes_block_words<BlockRecordingSink>);
static_assert(!takes_block_words<RecordingSink>);

template <class Sink>
std::string tokenize_in_chunks_with(const std::string& text, const std::vector<std::size_t>& cuts) {
  Sink sink;
  Tokenizer<LetterOrMarkClassifier> tokenizer(is_letter_or_mark);
  const auto feed = [&](std::size_t from, std::size_t size) {
    if constexpr (takes_block_words<Sink>) sink.start_chunk(text.data() + from, size);
    tokenizer.feed(text.data() + from, size, sink);
  };
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    feed(from, cut - from);
    from = cut;
  }
  feed(from, text.size() - from);
  tokenizer.finish(sink);
  if constexpr (takes_block_words<Sink>) {
    return sink.record();
  } else {
    return sink.record;
  }
}

// Cut at `cuts`, through both kinds of sink, which must agree.
std::string tokenize_in_chunks(const std::string& text, const std::vector<std::size_t>& cuts) {
  std::string plain = tokenize_in_chunks_with<RecordingSink>(text, cuts);
  EXPECT_EQ(tokenize_in_chunks_with<BlockRecordingSink>(text, cuts), plain)
      << "block words against plain ones, " << cuts.size() << " cuts";
  return plain;
}

std::string tokenize(const std::string& text) {
  return tokenize_in_chunks(text, {});
}

struct TokenCase {
  const char* name;
  std::string text;
  std::string expected;
};

const TokenCase token_cases[] = {
    {"empty", "", ""},
    {"ASCII words and blanks", "the cats ran", "[the] [cats] [ran]"},
    {"digits and punctuation split words", "a1b, c-d's", "[a]1[b], [c]-[d]'[s]"},
    {"a long ASCII word", "internationalization", "[internationalization]"},
    {"letters of Latin-1 Supplement", "caf\xc3\xa9 na\xc3\xafve", "{caf\xc3\xa9} {na\xc3\xafve}"},
    {"a combining mark is part of a word", "cafe\xcc\x81!", "{cafe\xcc\x81}!"},
    {"Greek and CJK letters", "\xce\xb1\xce\xb2 \xe6\xbc\xa2\xe5\xad\x97",
     "{\xce\xb1\xce\xb2} {\xe6\xbc\xa2\xe5\xad\x97}"},
    {"curly quotes are gaps", "\xe2\x80\x9crunning\xe2\x80\x9d",
     "\xe2\x80\x9c[running]\xe2\x80\x9d"},
    {"a right single quote is a gap", "ponies\xe2\x80\x99", "[ponies]\xe2\x80\x99"},
    {"a no-break space is a gap",
     "a\xc2\xa0"
     "b",
     "[a]\xc2\xa0[b]"},
    {"an em dash is a gap",
     "up\xe2\x80\x94"
     "down",
     "[up]\xe2\x80\x94"
     "[down]"},
    {"an emoji is a gap", "hi\xf0\x9f\x98\x80there", "[hi]\xf0\x9f\x98\x80[there]"},
    {"a Latin-1 byte is part of a word", "caf\xe9s", "{caf\xe9s}"},
    {"a stray continuation byte",
     "ab\x80"
     "cd",
     "{ab\x80"
     "cd}"},
    {"a truncated sequence before ASCII",
     "ab\xe2\x80"
     "cd",
     "{ab\xe2\x80"
     "cd}"},
    {"a truncated sequence at the end", "ab\xe2\x80", "{ab\xe2\x80}"},
    {"an overlong encoding is not UTF-8", "\xc0\xaf", "{\xc0\xaf}"},
    {"an encoded surrogate is not UTF-8", "\xed\xa0\x80", "{\xed\xa0\x80}"},
    {"past U+10FFFF is not UTF-8", "\xf4\x90\x80\x80", "{\xf4\x90\x80\x80}"},
    {"invalid bytes alone form a word", " \xff ", " {\xff} "},
    {"NUL is a gap", std::string("a\0b", 3), std::string("[a]\0[b]", 7)},
};

TEST(Tokenizer, SplitsWordsFromGaps) {
  for (const TokenCase& c : token_cases) {
    EXPECT_EQ(tokenize(c.text), c.expected) << c.name;
  }
}

TEST(Tokenizer, GivesTheSameTokensWhereverChunksAreCut) {
  for (const TokenCase& c : token_cases) {
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(tokenize_in_chunks(c.text, {cut}), c.expected) << c.name << ", cut at " << cut;
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 1; cut < c.text.size(); ++cut) every_byte.push_back(cut);
    EXPECT_EQ(tokenize_in_chunks(c.text, every_byte), c.expected) << c.name << ", byte by byte";
  }
}

// Long text, so that whole feeds take the 64-byte blocks: words of every length up to past
// a block, across block ends, with non-ASCII letters, gaps and invalid bytes now and then.
std::string long_mixed_text() {
  const std::string pieces[] = {"a",
                                "cats",
                                " ",
                                "  ",
                                ", ",
                                "\n",
                                "running",
                                "x",
                                "\xc3\xa9",
                                "\xe2\x80\x9c",
                                "\xff",
                                "9",
                                "--",
                                "internationalization",
                                std::string(70, 'q'),
                                "Zz"};
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < 20000) {
    state = state * 1103515245 + 12345;
    text += pieces[(state >> 16) % std::size(pieces)];
  }
  return text;
}

TEST(Tokenizer, GivesTheSameTokensInBlocksAsByteByByte) {
  const std::string text = long_mixed_text();
  std::vector<std::size_t> every_byte;
  for (std::size_t cut = 1; cut < text.size(); ++cut) every_byte.push_back(cut);
  const std::string byte_by_byte = tokenize_in_chunks(text, every_byte);
  EXPECT_EQ(tokenize(text), byte_by_byte);
  for (const std::size_t cut : {1, 63, 64, 65, 100, 127, 128, 129, 4097}) {
    EXPECT_EQ(tokenize_in_chunks(text, {cut}), byte_by_byte) << "cut at " << cut;
  }
  // All ASCII, so that every block takes the masks.
  std::string ascii;
  for (const char byte : text) ascii += static_cast<unsigned char>(byte) < 0x80 ? byte : ' ';
  std::vector<std::size_t> every_ascii_byte;
  for (std::size_t cut = 1; cut < ascii.size(); ++cut) every_ascii_byte.push_back(cut);
  EXPECT_EQ(tokenize(ascii), tokenize_in_chunks(ascii, every_ascii_byte));
}

// Every byte value at the start, middle and end of a block of letters, and of one of gaps:
// the masks (SSE2 where the processor has them) agree with the portable masks and with the
// byte-by-byte split.
TEST(Tokenizer, TellsEveryByteValueApartInBlocks) {
  for (int value = 0; value < 256; ++value) {
    for (const char background : {'a', ' '}) {
      for (const std::size_t at : {0, 15, 16, 31, 47, 63}) {
        std::string block(64, background);
        block[at] = static_cast<char>(value);
        const detail::BlockMasks fast = detail::block_masks(block.data());
        const detail::BlockMasks portable = detail::portable_block_masks(block.data());
        EXPECT_EQ(fast.letters, portable.letters) << "byte " << value << " at " << at;
        EXPECT_EQ(fast.non_ascii != 0, portable.non_ascii != 0) << "byte " << value << " at " << at;
        if (value >= 0x80) continue;  // a lone byte of 0x80 or above is split byte by byte
        std::vector<std::size_t> every_byte;
        for (std::size_t cut = 1; cut < block.size(); ++cut) every_byte.push_back(cut);
        EXPECT_EQ(tokenize(block), tokenize_in_chunks(block, every_byte))
            << "byte " << value << " at " << at;
      }
    }
  }
}

TEST(Tokenizer, FeedsTheLastBytesAsFeedAndFinishDo) {
  for (const TokenCase& c : token_cases) {
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      RecordingSink sink;
      Tokenizer<LetterOrMarkClassifier> tokenizer(is_letter_or_mark);
      tokenizer.feed(c.text.data(), cut, sink);
      tokenizer.feed_last(c.text.data() + cut, c.text.size() - cut, sink);
      EXPECT_EQ(sink.record, c.expected) << c.name << ", last bytes from " << cut;
    }
  }
}

TEST(Tokenizer, HandsAFinalWordOverFromTheLastBytesThemselves) {
  // A word that ends the stream is not copied, however long: the sink sees the caller's bytes.
  struct FinalWord {
    void gap(const char* /*bytes*/, std::size_t /*size*/) {}
    void word(const char* bytes, std::size_t size, bool /*ascii_letters_only*/) {
      last = bytes;
      last_size = size;
    }
    const char* last = nullptr;
    std::size_t last_size = 0;
  };
  for (const std::string& word :
       {std::string(1000, 'a'), std::string("caf\xc3\xa9s"), std::string(100, 'b') + "\xff"}) {
    const std::string text = "cats, " + word;
    FinalWord sink;
    Tokenizer<LetterOrMarkClassifier> tokenizer(is_letter_or_mark);
    tokenizer.feed_last(text.data(), text.size(), sink);
    EXPECT_EQ(sink.last, text.data() + 6) << word;
    EXPECT_EQ(sink.last_size, word.size()) << word;
  }
}

TEST(Tokenizer, IsReadyForANewStreamAfterFinish) {
  RecordingSink sink;
  Tokenizer<LetterOrMarkClassifier> tokenizer(is_letter_or_mark);
  tokenizer.feed(std::string_view("ab\xc3"), sink);
  tokenizer.finish(sink);
  tokenizer.feed(std::string_view("cd"), sink);
  tokenizer.finish(sink);
  EXPECT_EQ(sink.record, "{ab\xc3}[cd]");
}

TEST(Tokenizer, TakesAnyClassifier) {
  // A classifier that calls only U+00E9 a letter: the other accented letter becomes a gap.
  const auto only_e_acute = [](char32_t code_point) { return code_point == 0xE9; };
  RecordingSink sink;
  Tokenizer<decltype(only_e_acute)> tokenizer(only_e_acute);
  tokenizer.feed(std::string_view("caf\xc3\xa9 na\xc3\xafve"), sink);
  tokenizer.finish(sink);
  EXPECT_EQ(sink.record, "{caf\xc3\xa9} [na]\xc3\xaf[ve]");
}

struct TextCase {
  const char* name;
  std::string text;
  std::string expected;
};

const TextCase text_cases[] = {
    {"words become stems", "The ponies were running.", "the poni were run."},
    {"other words are kept", "caf\xc3\xa9s and cats", "caf\xc3\xa9s and cat"},
    {"quotes stay around stems", "\xe2\x80\x9cgeneralizations\xe2\x80\x9d",
     "\xe2\x80\x9cgener\xe2\x80\x9d"},
    {"crlf becomes lf", "cats\r\ndogs\r", "cat\ndog\r"},
};

TEST(TextRule, StemsAWholeString) {
  for (const TextCase& c : text_cases) {
    EXPECT_EQ(stem_text(c.text, is_letter_or_mark), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace stemkit::text
