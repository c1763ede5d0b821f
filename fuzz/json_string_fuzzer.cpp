// append_json_string on arbitrary bytes: the result is one JSON string, its only raw bytes
// printable ASCII or well-formed UTF-8, and it reads back as the input with each byte that is
// not part of well-formed UTF-8 taken as the Latin-1 character of that byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "explain/json_string.hpp"
#include "fuzz_check.hpp"

namespace {

// Picks the encoding length from the value's range, so the result is the shortest form: 0xE9
// becomes C3 A9. Surrogates are not refused here; decode checks for them before calling.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at text[at], decoding it by the rules (shortest
// form, no surrogates, at most U+10FFFF), or 0.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1FU;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0FU;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07U;
  } else {
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
    return 0;
  }
  // Requires at < text.size(), or the subtraction would wrap. A sequence cut off by the end counts
  // as malformed, which also keeps the loop below in bounds.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    code_point = code_point << 6 | (next & 0x3FU);
  }
  // Indexed by length, the smallest code point that needs that many bytes. C0 AF decodes to 0x2F,
  // below 0x80, so this overlong form is rejected.
  constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < shortest[length] || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

std::uint32_t hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<std::uint32_t>(digit - '0');
  if (digit >= 'a' && digit <= 'f') return static_cast<std::uint32_t>(digit - 'a' + 10);
  if (digit >= 'A' && digit <= 'F') return static_cast<std::uint32_t>(digit - 'A' + 10);
  STEMKIT_FUZZ_CHECK(false);
  return 0;
}

// Reads a JSON string literal that must fill `literal`, checking its raw bytes.
std::string decode(std::string_view literal) {
  // The size test keeps a lone quote from passing as both the opening and the closing one.
  STEMKIT_FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
  const std::string_view body = literal.substr(1, literal.size() - 2);
  std::string text;
  for (std::size_t at = 0; at < body.size();) {
    const auto byte = static_cast<unsigned char>(body[at]);
    // Escaped quotes are consumed together with their backslash below, so a quote seen here would
    // end the literal early.
    STEMKIT_FUZZ_CHECK(byte >= 0x20 && byte != 0x7F && byte != '"');
    if (byte >= 0x80) {
      const std::size_t length = sequence_length(body, at);
      // Besides rejecting malformed UTF-8, this guarantees that the loop advances.
      STEMKIT_FUZZ_CHECK(length > 0);
      text.append(body.substr(at, length));
      at += length;
      continue;
    }
    if (byte != '\\') {
      text += static_cast<char>(byte);
      ++at;
      continue;
    }
    // A backslash ending the body would escape the closing quote, leaving the literal
    // unterminated.
    STEMKIT_FUZZ_CHECK(at + 1 < body.size());
    const char escape = body[at + 1];
    at += 2;
    switch (escape) {
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case '/':
        text += '/';
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'u': {
        STEMKIT_FUZZ_CHECK(at + 4 <= body.size());
        std::uint32_t code_point = 0;
        for (std::size_t i = 0; i < 4; ++i) code_point = code_point << 4 | hex_value(body[at + i]);
        // Surrogates are refused even in pairs, so a character above U+FFFF has to appear as raw
        // UTF-8.
        STEMKIT_FUZZ_CHECK(code_point < 0xD800 || code_point > 0xDFFF);
        append_utf8(text, code_point);
        at += 4;
        break;
      }
      default:
        STEMKIT_FUZZ_CHECK(false);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Starting from non-empty text shows that the call appends and leaves what was already there
  // intact.
  std::string literal = "prefix";
  stemkit::explain::append_json_string(literal, bytes);
  STEMKIT_FUZZ_CHECK(literal.starts_with("prefix"));
  std::string expected;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at);
    // Only one byte is consumed on failure, and the scan resumes at the next: a truncated E2 82
    // becomes two characters, U+00E2 and U+0082.
    if (length == 0) {
      append_utf8(expected, static_cast<unsigned char>(bytes[at]));
      ++at;
    } else {
      expected.append(bytes.substr(at, length));
      at += length;
    }
  }
  // Skips the six letters of "prefix"; decode checks the literal's form before its text is
  // compared.
  STEMKIT_FUZZ_CHECK(decode(std::string_view(literal).substr(6)) == expected);
  return 0;
}
