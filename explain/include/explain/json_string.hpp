// JSON string literals from arbitrary bytes.
#ifndef STEMKIT_EXPLAIN_JSON_STRING_HPP
#define STEMKIT_EXPLAIN_JSON_STRING_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace stemkit::explain {

// Appends `bytes` to `out` as a JSON string, quotes included. Valid UTF-8 is copied as it is;
// quotes, backslashes, control bytes and DEL are escaped; every byte that is not part of a
// valid UTF-8 sequence becomes \u00XX, the character that byte is in Latin-1, so nothing is
// dropped and the result is always valid JSON (a reader cannot tell such a byte from the
// UTF-8 of that character, a price paid to keep every byte visible).
void append_json_string(std::string& out, std::string_view bytes);
// The same without the quotes, for a string appended in pieces: each piece must end where a
// UTF-8 sequence may end (see utf8_piece_end).
void append_json_string_body(std::string& out, std::string_view bytes);
// Where a piece of `bytes` that starts at `from` and takes at most `most` bytes (at least 4)
// may end without cutting a UTF-8 sequence: never before a continuation byte.
std::size_t utf8_piece_end(std::string_view bytes, std::size_t from, std::size_t most);

}  // namespace stemkit::explain

#endif  // STEMKIT_EXPLAIN_JSON_STRING_HPP
