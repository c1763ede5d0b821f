// The stemmer as the tokenizer and the SQL functions use it: the tables, with or without a
// protect and an override list. Only word_stemmer.cpp reaches the library (its C API);
// nothing here throws, and every buffer handed out comes from sqlite3_malloc.
#ifndef STEMKIT_SQLITE_WORD_STEMMER_HPP
#define STEMKIT_SQLITE_WORD_STEMMER_HPP

#include "sqlite_api.hpp"

namespace stemkit::fts5 {

// A stemmer with lists; nullptr stands for the tables alone.
struct WordStemmer;

// Reads the lists (either path may be nullptr). On failure returns nullptr and sets *error
// to "FILE:LINE: reason" (or "FILE: reason"), from sqlite3_mprintf, or to nullptr when
// memory ran out.
WordStemmer* new_word_stemmer(const char* protect_path, const char* override_path,
                              char** error) noexcept;
void delete_word_stemmer(WordStemmer* stemmer) noexcept;

// Stems `word` (`size` bytes) into `out`, which has `room` bytes, `room` > `size`: returns
// the stem's size, or -1 when the word is rejected. A size greater than `room` (an override's
// long stem) means nothing was written: call again with that much room.
sqlite3_int64 stem_into(const WordStemmer* stemmer, const char* word, int size, char* out,
                        sqlite3_int64 room) noexcept;

// `stem` (`stem_size` bytes) in the case of `word` (`size` bytes), as `stemkit --keep-case`
// writes it, in place; false when memory ran out.
bool apply_case_of(const char* word, int size, char* stem, sqlite3_int64 stem_size) noexcept;

// Running text as `stemkit --text` (with `keep_case`, --text --keep-case) writes it, from
// sqlite3_malloc64 with its size in *stemmed_size; nullptr when memory ran out.
char* stem_text(const char* body, int size, bool keep_case, sqlite3_uint64* stemmed_size) noexcept;

// The conflation classes of running text as `stemkit --classes --text` writes them, lines
// "stem<TAB>total<TAB>word:count,...", from sqlite3_malloc64 with their size in *classes_size;
// nullptr when memory ran out.
char* classes_tsv(const char* body, int size, sqlite3_uint64* classes_size) noexcept;

// Each stem's readable form in running text as `stemkit --display-forms` writes them, lines
// "stem<TAB>form<TAB>count" by stem, from sqlite3_malloc64 with their size in *forms_size;
// nullptr when memory ran out.
char* display_forms_tsv(const char* body, int size, sqlite3_uint64* forms_size) noexcept;

// The line `stemkit --explain --json` writes for `word`, without its line feed, from
// sqlite3_malloc64 with its size in *json_size; nullptr when memory ran out.
char* explain_json(const char* word, int size, bool with_refusals,
                   sqlite3_uint64* json_size) noexcept;

// The library's fingerprint of the tables and these lists (both nullptr: the tables alone),
// from sqlite3_mprintf; nullptr with *error set as by new_word_stemmer.
char* fingerprint(const char* protect_path, const char* override_path, char** error) noexcept;

}  // namespace stemkit::fts5

#endif  // STEMKIT_SQLITE_WORD_STEMMER_HPP
