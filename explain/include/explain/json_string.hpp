// JSON string literals from arbitrary bytes.
#ifndef STEMKIT_EXPLAIN_JSON_STRING_HPP
#define STEMKIT_EXPLAIN_JSON_STRING_HPP

#include <string>
#include <string_view>

namespace stemkit::explain {

// Appends `bytes` to `out` as a JSON string, quotes included. Valid UTF-8 is copied as it is;
// quotes, backslashes, control bytes and DEL are escaped; every byte that is not part of a
// valid UTF-8 sequence becomes \u00XX, the character that byte is in Latin-1, so nothing is
// dropped and the result is always valid JSON (a reader cannot tell such a byte from the
// UTF-8 of that character, a price paid to keep every byte visible).
void append_json_string(std::string& out, std::string_view bytes);

}  // namespace stemkit::explain

#endif  // STEMKIT_EXPLAIN_JSON_STRING_HPP
