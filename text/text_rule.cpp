/*
 * Stems running text: carriage returns are dropped, then the tokenizer pushes words and gaps in
 * order into a sink that appends to one output string.
 */
#include "text/text_rule.hpp"

#include <cstddef>

#include "bytes/bytes.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit::text {
namespace {

class StemmingSink {
 public:
  explicit StemmingSink(std::string& out) : out_(out) {}

  void gap(const char* bytes, std::size_t size) { out_.append(bytes, size); }
  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    append_stemmed_word(std::string_view(bytes, size), ascii_letters_only, out_);
  }

 private:
  std::string& out_;
};

}  // namespace

void append_stemmed_word(std::string_view word, bool ascii_letters_only, std::string& out) {
  if (!ascii_letters_only) {
    out.append(word);
    return;
  }
  // The stemmer works in place on this terminated copy; c_str() then reads up to the terminator,
  // so a shorter stem leaves no tail.
  std::string buffer(word);
  if (stem_word(buffer.data()) == 1) {
    out.append(buffer.c_str());
  } else {
    out.append(word);  // too long for the stemmer
  }
}

std::string stem_text(std::string_view text, LetterOrMarkClassifier is_letter_or_mark) {
  std::string lines;
  byte_rules::append_without_carriage_returns(lines, text);
  std::string out;
  out.reserve(lines.size());
  StemmingSink sink(out);
  Tokenizer<LetterOrMarkClassifier> tokenizer(is_letter_or_mark);
  tokenizer.feed(lines.data(), lines.size(), sink);
  // A word that reaches the end of the text is still open after feed and would be lost without
  // this.
  tokenizer.finish(sink);
  return out;
}

}  // namespace stemkit::text
