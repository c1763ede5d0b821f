// The byte rules the modules share: the cases where a slip would show in more than one program.
#include "bytes/bytes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace stemkit::byte_rules {
namespace {

// Goes through all 256 byte values, so that the neighbours of the letters, such as '@' and '[',
// and the bytes from 128 up are checked too: they must come back unchanged.
TEST(ByteRules, AsciiLettersAreTheFiftyTwoAndOnlyTheyFold) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    EXPECT_EQ(is_ascii_letter(byte), letter) << "byte " << code;
    const char expected_lower =
        byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
    EXPECT_EQ(to_lower_ascii(static_cast<char>(byte)), expected_lower) << "byte " << code;
  }
}

TEST(ByteRules, LetterCaseOfAWordGoesToItsStem) {
  struct Case {
    std::string_view word;
    std::string_view stem;  // in small letters, as the stemmer writes it
    LetterCase letter_case;
    std::string_view cased;
  };
  // Only two patterns count as case: a capital followed by small letters, and capitals throughout.
  // A mixture such as RuNNing gives small, so its stem stays in small letters.
  const Case cases[] = {
      {"Running", "run", LetterCase::capitalised, "Run"},
      {"RUNNING", "run", LetterCase::capitals, "RUN"},
      {"running", "run", LetterCase::small, "run"},
      {"RuNNing", "run", LetterCase::small, "run"},
      {"rUNNING", "run", LetterCase::small, "run"},
      {"I", "i", LetterCase::capitals, "I"},  // one capital is all capitals
      {"a", "a", LetterCase::small, "a"},
      {"", "", LetterCase::small, ""},
      {"OX", "oxygenate", LetterCase::capitals, "OXYGENATE"},  // a listed stem longer than its word
  };
  for (const Case& c : cases) {
    EXPECT_EQ(letter_case(c.word.data(), c.word.size()), c.letter_case) << c.word;
    // apply_letter_case writes into the bytes it is given, and c.stem is a view of a literal, so
    // it works on a copy.
    std::string stem(c.stem);
    apply_letter_case(c.letter_case, stem.data(), stem.size());
    EXPECT_EQ(stem, c.cased) << c.word;
  }
}

struct TextCase {
  const char* name;
  std::string text;
  std::string expected;
};

// The second text holds a zero byte, so its size of 6 is given: built from the literal alone, the
// string would end after the a.
const TextCase visible_cases[] = {
    {"printable bytes stay", "caf\xc3\xa9 \"x\"", "caf\xc3\xa9 \"x\""},
    {"control bytes and DEL", std::string("a\0b\n\x1f\x7f", 6), "a\\x00b\\x0A\\x1F\\x7F"},
};

TEST(ByteRules, ShowsControlBytesAsHex) {
  for (const TextCase& c : visible_cases) {
    // The > in front shows that the function appends and keeps what out already held.
    std::string out = ">";
    append_visible(out, c.text);
    EXPECT_EQ(out, ">" + c.expected) << c.name;
  }
}

const TextCase carriage_return_cases[] = {
    {"none", "a\nb", "a\nb"},
    {"before a line feed", "a\r\nb\r\n", "a\nb\n"},
    {"at the end, with no line feed", "a\r", "a\r"},
    {"alone in a line", "a\rb\n", "a\rb\n"},
    {"two before a line feed: one goes", "a\r\r\n", "a\r\n"},
    {"empty", "", ""},
};

TEST(ByteRules, DropsACarriageReturnOnlyRightBeforeALineFeed) {
  for (const TextCase& c : carriage_return_cases) {
    std::string out = ">";
    append_without_carriage_returns(out, c.text);
    EXPECT_EQ(out, ">" + c.expected) << c.name;
    std::string in_place = c.text;
    // The function returns the new size but cannot shorten the string itself, so resize cuts off
    // the rest: a\r\nb\r\n goes from 6 bytes to 4.
    in_place.resize(drop_carriage_returns(in_place.data(), in_place.size()));
    EXPECT_EQ(in_place, c.expected) << c.name << ", in place";
  }
}

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

const LinesCase lines_cases[] = {
    {"lines ended by line feeds", "a\nbc\n", {"a", "bc"}},
    {"a last line with no line feed", "a\nb", {"a", "b"}},
    {"empty lines", "\n\na\n", {"", "", "a"}},
    {"carriage returns before line feeds", "a\r\n\r\nb\r", {"a", "", "b\r"}},
};

TEST(ByteRules, SplitsLines) {
  for (const LinesCase& c : lines_cases) {
    std::vector<std::string> lines;
    // next_line must take something off the front of rest each time, or the loop would not end. It
    // stops once rest is empty, so a final line feed adds no empty line: a\nbc\n gives two.
    for (std::string_view rest = c.text; !rest.empty();) lines.emplace_back(next_line(rest));
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// Every size it takes, from bytes that lie at the very end of an allocation (so that a read
// past them shows under the address sanitizer): the bytes themselves, zero after them.
TEST(ByteRules, ReadsUpToSixteenBytesAndNothingPastThem) {
  const std::string source = "abcdefghijklmnop";
  for (std::size_t size = 0; size <= 16; ++size) {
    const std::vector<char> exact(source.begin(), source.begin() + static_cast<long>(size));
    char padded[16] = {};
    // An empty vector may have a null data(), which memcpy must not be given even for no bytes.
    if (size != 0) std::memcpy(padded, exact.data(), size);
    const SixteenBytes loaded = load_up_to_sixteen(exact.data(), size);
    // Size 10 gives abcdefgh in low, and ij with six zero bytes in high. Taking the expected
    // values from load_u64 keeps an assumed byte order out of the test.
    EXPECT_EQ(loaded.low, load_u64(padded)) << size;
    EXPECT_EQ(loaded.high, load_u64(padded + 8)) << size;
  }
}

}  // namespace
}  // namespace stemkit::byte_rules
