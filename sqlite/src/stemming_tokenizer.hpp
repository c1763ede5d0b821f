// The FTS5 tokenizer "stemkit": it wraps another FTS5 tokenizer and replaces each token made
// of ASCII letters alone by its stem, passing every other token, offset and flag on as the
// wrapped tokenizer gave them.
#ifndef STEMKIT_SQLITE_STEMMING_TOKENIZER_HPP
#define STEMKIT_SQLITE_STEMMING_TOKENIZER_HPP

#include "sqlite_api.hpp"
#include "word_stemmer.hpp"

namespace stemkit::fts5 {

// FTS5's token callback: (context, flags, token, size, start offset, end offset).
using TokenCallback = int (*)(void*, int, const char*, int, int, int);

// The methods to register with fts5_api::xCreateTokenizer, whose user data must be that
// same fts5_api: xCreate looks the wrapped tokenizer up in it. The arguments of
// tokenize = 'stemkit NAME ARG...' are the wrapped tokenizer's name (unicode61 when there is
// none) and its own arguments, after any of the options "protect FILE" and "override FILE".
fts5_tokenizer stemming_tokenizer_methods();

// Passes one token on to `emit` as the tokenizer does: its stem (by the lists of `stemmer`,
// nullptr for none) when the token is one or more ASCII letters the stemmer accepts, else the
// token itself, with the same flags and offsets. Returns what `emit` returns, or
// SQLITE_NOMEM.
int pass_on_token(const WordStemmer* stemmer, void* context, TokenCallback emit, int flags,
                  const char* token, int size, int start, int end);
// The same with the tables alone.
int pass_on_token(void* context, TokenCallback emit, int flags, const char* token, int size,
                  int start, int end);

}  // namespace stemkit::fts5

#endif  // STEMKIT_SQLITE_STEMMING_TOKENIZER_HPP
