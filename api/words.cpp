/*
 * Splits text into words with the tokenizer and passes each to a callback, along with whether it
 * holds ASCII letters only.
 */
#include <functional>
#include <string_view>

#include "stemkit/stemkit.hpp"
#include "text/tokenizer.hpp"
#include "text/unicode_letters.hpp"

namespace stemkit {

void for_each_word(std::string_view text,
                   const std::function<void(std::string_view word, bool ascii_letters)>& visit) {
  struct Sink {
    const std::function<void(std::string_view, bool)>& visit;
    void gap(const char* /*bytes*/, std::size_t /*size*/) {}
    void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
      visit(std::string_view(bytes, size), ascii_letters_only);
    }
  };
  Sink sink{visit};
  text::Tokenizer<> tokenizer(text::is_letter_or_mark);
  tokenizer.feed(text, sink);
  // A word that runs to the end of the text is still open after feed(); finishing lets it be
  // visited.
  tokenizer.finish(sink);
}

}  // namespace stemkit
