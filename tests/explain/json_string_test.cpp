#include "explain/json_string.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace stemkit::explain {
namespace {

struct JsonStringCase {
  const char* name;
  std::string bytes;
  std::string literal;  // what append_json_string writes
  std::string decoded;  // what a JSON reader makes of it, in UTF-8
};

const JsonStringCase json_string_cases[] = {
    {"empty", "", R"("")", ""},
    {"letters", "gener", R"("gener")", "gener"},
    {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")", R"(a"b\c)"},
    {"named control escapes", "\n\t\r\b\f", R"("\n\t\r\b\f")", "\n\t\r\b\f"},
    {"other control bytes and DEL", "\x01\x1f\x7f", R"("\u0001\u001f\u007f")", "\x01\x1f\x7f"},
    {"a NUL byte", std::string("a\0b", 3), R"("a\u0000b")", std::string("a\0b", 3)},
    {"two-byte UTF-8", "caf\xc3\xa9", "\"caf\xc3\xa9\"", "caf\xc3\xa9"},
    {"three-byte UTF-8", "\xe2\x82\xac", "\"\xe2\x82\xac\"", "\xe2\x82\xac"},
    {"four-byte UTF-8", "\xf0\x9d\x84\x9e", "\"\xf0\x9d\x84\x9e\"", "\xf0\x9d\x84\x9e"},
    {"the highest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", "\xf4\x8f\xbf\xbf"},
    {"a Latin-1 byte alone", "caf\xe9", R"("caf\u00e9")", "caf\xc3\xa9"},
    {"a lone continuation byte", "\x80z", R"("\u0080z")", "\xc2\x80z"},
    {"a sequence cut short at the end", "\xe2\x82", R"("\u00e2\u0082")", "\xc3\xa2\xc2\x82"},
    {"a sequence cut short by a letter", "\xf0\x9d\x84x", R"("\u00f0\u009d\u0084x")",
     "\xc3\xb0\xc2\x9d\xc2\x84x"},
    {"an overlong slash", "\xc0\xaf", R"("\u00c0\u00af")", "\xc3\x80\xc2\xaf"},
    {"an overlong three-byte form", "\xe0\x80\xaf", R"("\u00e0\u0080\u00af")",
     "\xc3\xa0\xc2\x80\xc2\xaf"},
    {"a surrogate", "\xed\xa0\x80", R"("\u00ed\u00a0\u0080")", "\xc3\xad\xc2\xa0\xc2\x80"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")",
     "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
    {"bytes that never start a sequence", "\xfe\xff", R"("\u00fe\u00ff")", "\xc3\xbe\xc3\xbf"},
};

TEST(JsonString, EscapesWhatJsonRequiresAndEveryInvalidByte) {
  for (const JsonStringCase& c : json_string_cases) {
    // The bracket is there before the call, so the check on substr(1) also fails if the function
    // replaces the string instead of appending.
    std::string out = "[";
    append_json_string(out, c.bytes);
    EXPECT_EQ(out.substr(1), c.literal) << c.name;
    out += "]";
    const nlohmann::json parsed = nlohmann::json::parse(out);  // throws on invalid JSON
    EXPECT_EQ(parsed.at(0).get<std::string>(), c.decoded) << c.name;
  }
}

}  // namespace
}  // namespace stemkit::explain
