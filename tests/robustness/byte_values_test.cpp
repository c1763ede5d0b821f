// Every byte value alone on a line, through each program: letters are stemmed, every other
// byte is turned away or passed through without harm, and the line after it still counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "stemkit/stemmer.hpp"
#include "tests/support/run_program.hpp"

namespace stemkit::testing {
namespace {

const std::string query_program = STEMKIT_QUERY_PATH;
const std::string stemkit_program = STEMKIT_PATH;
const std::string p = "Query-> ";

bool is_ascii_letter(int byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

std::string stem_of_letter(int letter) {
  char word[2] = {static_cast<char>(letter), '\0'};
  EXPECT_EQ(stemkit::stem_word(word), 1) << "letter " << static_cast<char>(letter);
  return word;
}

std::string byte_name(int byte) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02x", byte);
  return name;
}

TEST(ByteValues, QueryProgramAnswersOnlyLetters) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string input = std::string(1, static_cast<char>(byte)) + "\nCats\n";
    // The line is answered, turned away (a NUL line too), or empty, which ends the dialogue.
    std::string expected = p;
    if (byte != '\n' && byte != '\r') {
      if (is_ascii_letter(byte)) expected += "Stemmed word: " + stem_of_letter(byte) + "\n";
      expected += p;
      expected += "Stemmed word: cat\n";
      expected += p;
    }
    const ProgramResult result = run_program({query_program}, input);
    EXPECT_EQ(result.out, expected) << "byte " << byte_name(byte);
    EXPECT_EQ(result.err, "") << "byte " << byte_name(byte);
    EXPECT_EQ(result.exit_status, 0) << "byte " << byte_name(byte);
  }
}

TEST(ByteValues, StemkitKeepsEveryLine) {
  // Both modes stem a letter and drop a carriage return before a line feed; --words writes
  // any other rejected line as it was, and --text copies every other byte.
  for (const char* mode : {"--words", "--text"}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string line(1, static_cast<char>(byte));
      std::string expected = line + "\n";
      if (byte == '\r') expected = "\n";
      if (is_ascii_letter(byte)) expected = stem_of_letter(byte) + "\n";
      const ProgramResult result = run_program({stemkit_program, mode, "-j", "1"}, line + "\n");
      EXPECT_EQ(result.out, expected) << mode << " byte " << byte_name(byte);
      EXPECT_EQ(result.err, "") << mode << " byte " << byte_name(byte);
      EXPECT_EQ(result.exit_status, 0) << mode << " byte " << byte_name(byte);
    }
  }
}

}  // namespace
}  // namespace stemkit::testing
