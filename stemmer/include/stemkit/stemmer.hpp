// stemkit: reduces English words to their stems by table-driven suffix stripping.
#ifndef STEMKIT_STEMMER_HPP
#define STEMKIT_STEMMER_HPP

#include <cstdint>

namespace stemkit {

// Stems `word` in place and returns 1, or returns 0 when the word holds a byte that is not
// one of the ASCII letters A-Z and a-z.
//
// `word` must point to a writable NUL-terminated byte string. The result never needs more
// room than the word had on entry: stemming only shortens a word or keeps its length, so a
// buffer that holds the word and its NUL is enough. No memory is allocated.
//
// On 1 the buffer holds the stem in lower case (possibly the folded word itself; the empty
// word stays empty). On 0 the letters before the first non-letter are folded to lower case
// and the rest is left as it was; the buffer then holds no stem. A word longer than
// 2^31 - 1 bytes is rejected too, since positions in a word are 32-bit.
//
// Safe to call from any number of threads at once, each on its own buffer: the only state
// is one position per thread.
std::int32_t stem_word(char* word) noexcept;

}  // namespace stemkit

#endif  // STEMKIT_STEMMER_HPP
