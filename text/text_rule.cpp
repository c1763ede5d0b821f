#include "text/text_rule.hpp"

#include "stemkit/stemmer.hpp"

namespace stemkit::text {

void append_stemmed_word(std::string_view word, bool ascii_letters_only, std::string& out) {
  if (!ascii_letters_only) {
    out.append(word);
    return;
  }
  std::string buffer(word);
  if (stem_word(buffer.data()) == 1) {
    out.append(buffer.c_str());
  } else {
    out.append(word);  // too long for the stemmer
  }
}

}  // namespace stemkit::text
