// The stemkit library itself, built for wasm32-wasi and reached through its public header
// alone: a module of a few functions that web/test/library.test.js runs against the stemkit
// program. It takes no imports, WASI's or any other.
//
// Memory protocol: library_input gives a buffer of the size asked for; a call reads the
// bytes written there and leaves what it made in the result (library_result_data).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stemkit/stemkit.hpp"

#define LIBRARY_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

std::string input;
std::string result;
// The stemmer of the last library_set_lists, with the small cache of a module's instance.
stemkit::Stemmer stemmer{stemkit::StemmerOptions{std::size_t{512} << 10}};

}  // namespace

LIBRARY_EXPORT(library_input) char* library_input(std::uint32_t size) {
  input.resize(size);
  return input.data();
}

// The input holds a protect list of `protect_size` bytes, then an override list.
LIBRARY_EXPORT(library_set_lists) void library_set_lists(std::uint32_t protect_size) {
  const std::string_view lists = input;
  stemmer = stemkit::Stemmer::from_list_texts(lists.substr(0, protect_size), "protect",
                                              lists.substr(protect_size), "overrides",
                                              stemkit::StemmerOptions{std::size_t{512} << 10});
}

// stem_text of the input, streamed in pieces of `piece_size` bytes (0: in one call).
LIBRARY_EXPORT(library_stem_text) std::uint32_t library_stem_text(std::uint32_t piece_size) {
  result.clear();
  if (piece_size == 0) {
    result = stemmer.stem_text(input);
  } else {
    auto stream = stemmer.stream_text([](std::string_view piece) { result.append(piece); });
    for (std::string_view rest = input; !rest.empty();) {
      const std::string_view piece = rest.substr(0, piece_size);
      stream.write(piece);
      rest.remove_prefix(piece.size());
    }
    stream.finish();
  }
  return static_cast<std::uint32_t>(result.size());
}

LIBRARY_EXPORT(library_fingerprint) std::uint32_t library_fingerprint() {
  result = stemmer.fingerprint();
  return static_cast<std::uint32_t>(result.size());
}

LIBRARY_EXPORT(library_result_data) const char* library_result_data() {
  return result.data();
}
