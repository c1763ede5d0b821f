// The engine's --text transform on whole texts: the rule for running text, as every frontend
// gets it.
#include <gtest/gtest.h>

#include <string>

#include "engine/byte_buffer.hpp"
#include "engine/transform.hpp"

namespace stemkit::engine {
namespace {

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

TEST(TextTransform, StemsTheWordsOfAWholeText) {
  for (const TextCase& c : text_cases) {
    ChunkTransformer transformer(Mode::text, false);
    std::string data = c.text;
    ByteBuffer out;
    transformer.transform(data.data(), data.size(), true, out);
    EXPECT_EQ(std::string(out.data(), out.size()), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace stemkit::engine
