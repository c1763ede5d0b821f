// stemkit: reduces English words to their stems by table-driven suffix stripping.
//
// Link the library as the CMake target stemkit::stemmer (find_package(stemkit) or
// add_subdirectory) or through pkg-config (`pkg-config --cflags --libs stemkit`). This header
// needs C++11 or newer; stemkit/inspect.hpp needs C++20.
#ifndef STEMKIT_STEMMER_HPP
#define STEMKIT_STEMMER_HPP

#include <cstdint>

#include "stemkit/export.hpp"

namespace stemkit {

// Stems `word` in place and returns 1, or returns 0 when the word holds a byte that is not
// one of the ASCII letters A-Z and a-z.
//
// `word` must point to a writable NUL-terminated byte string; it must not be null. Stemming
// never lengthens a word: the stem is as long as the word or shorter, so a buffer that holds
// the word and its NUL is always enough, and nothing is written past that NUL. No memory is
// allocated and nothing is thrown.
//
// On 1 the buffer holds the stem in lower case (possibly the folded word itself; the empty
// word stays empty). On 0 the letters before the first non-letter are folded to lower case
// and the rest is left as it was; the buffer then holds no stem. A word longer than
// 2^31 - 1 bytes is rejected too, since positions in a word are 32-bit.
//
// Thread safety: there is no object to create, nothing to initialise and no state kept
// between calls. Any number of threads may call stem_word at the same time, each on its own
// buffer; two threads must not stem the same buffer at once.
STEMKIT_API std::int32_t stem_word(char* word) noexcept;

}  // namespace stemkit

#endif  // STEMKIT_STEMMER_HPP
