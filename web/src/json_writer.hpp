// A small JSON writer for the module's results: objects, arrays, strings, integers.
#ifndef STEMKIT_WEB_JSON_WRITER_HPP
#define STEMKIT_WEB_JSON_WRITER_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stemkit::web {

// Appends to `out`, putting the commas in; the caller keeps keys and values paired.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  JsonWriter& key(std::string_view name) {
    string(name);
    out_ += ':';
    after_key_ = true;
    return *this;
  }

  // Bytes of 0x80 and up are copied as they are, so UTF-8 stays UTF-8.
  JsonWriter& string(std::string_view text) {
    separate();
    out_ += '"';
    for (const char byte : text) {
      const auto code = static_cast<unsigned char>(byte);
      if (byte == '"' || byte == '\\') {
        out_ += '\\';
        out_ += byte;
      } else if (code < 0x20) {
        constexpr std::string_view hex = "0123456789abcdef";
        out_ += "\\u00";
        out_ += hex[code >> 4];
        out_ += hex[code & 0xf];
      } else {
        out_ += byte;
      }
    }
    out_ += '"';
    return *this;
  }

  JsonWriter& number(std::int32_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
  }

  JsonWriter& boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
  }

  JsonWriter& null() {
    separate();
    out_ += "null";
    return *this;
  }

 private:
  JsonWriter& open(char bracket) {
    separate();
    out_ += bracket;
    first_.push_back(true);
    return *this;
  }

  JsonWriter& close(char bracket) {
    out_ += bracket;
    first_.pop_back();
    return *this;
  }

  // A comma before every value but the first of its container, and none right after a key.
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }

  std::string& out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace stemkit::web

#endif  // STEMKIT_WEB_JSON_WRITER_HPP
