// Over the library's C API, which throws nothing and reports errors as a status and message.
#include "word_stemmer.hpp"

#include <cstddef>
#include <cstring>

#include "stemkit/stemkit.h"

namespace stemkit::fts5 {

// Carries the calls of the tokenizer and SQL functions to the library's C API and hands results
// back in memory SQLite can free. A null WordStemmer stands for the tables alone, so stem_into and
// fingerprint test for it before reading `lists`, which is not null in an object new_word_stemmer
// returns. The running-text, counting and explain functions take no lists and pass the library a
// null stemmer. Their output goes into a stemkit_buffer, which sqlite_copy turns into SQLite
// memory and frees; the failure paths before it free the buffer themselves.
struct WordStemmer {
  stemkit_stemmer* lists;
};

WordStemmer* new_word_stemmer(const char* protect_path, const char* override_path,
                              char** error) noexcept {
  *error = nullptr;
  auto* stemmer = static_cast<WordStemmer*>(sqlite3_malloc(sizeof(WordStemmer)));
  if (stemmer == nullptr) return nullptr;
  stemkit_error* failure = nullptr;
  stemmer->lists = stemkit_stemmer_new(protect_path, override_path, &failure);
  if (stemmer->lists == nullptr) {
    // An out-of-memory failure, or one without details, leaves *error null, and create() reads
    // that as SQLITE_NOMEM. Other messages are copied first because stemkit_error_free below
    // releases the failure.
    if (failure != nullptr && stemkit_error_status(failure) != STEMKIT_OUT_OF_MEMORY) {
      *error = sqlite3_mprintf("%s", stemkit_error_message(failure));
    }
    stemkit_error_free(failure);
    sqlite3_free(stemmer);
    return nullptr;
  }
  return stemmer;
}

void delete_word_stemmer(WordStemmer* stemmer) noexcept {
  if (stemmer == nullptr) return;
  stemkit_stemmer_free(stemmer->lists);
  sqlite3_free(stemmer);
}

sqlite3_int64 stem_into(const WordStemmer* stemmer, const char* word, int size, char* out,
                        sqlite3_int64 room) noexcept {
  const auto length = static_cast<std::size_t>(size);
  if (stemmer == nullptr) {
    // The tables alone: in place in `out`, which holds the word and its NUL, as the stem is
    // never longer than the word.
    std::memcpy(out, word, length);
    out[length] = '\0';
    // stemkit_stem sees a word end at its first NUL, so "ponies", a NUL and "x" would be stemmed
    // as "ponies"; the memchr rejects such a word with -1 instead.
    if (std::memchr(word, '\0', length) != nullptr || stemkit_stem(out) != 1) return -1;
    return static_cast<sqlite3_int64>(std::strlen(out));
  }
  std::size_t stem_size = 0;
  const stemkit_status status = stemkit_stem_word(stemmer->lists, word, length, out,
                                                  static_cast<std::size_t>(room), &stem_size);
  // Too small a buffer is not a rejection: stem_size then exceeds `room`, which tells
  // pass_on_token to allocate more and call again.
  if (status != STEMKIT_OK && status != STEMKIT_TOO_SMALL) return -1;
  return static_cast<sqlite3_int64>(stem_size);
}

bool apply_case_of(const char* word, int size, char* stem, sqlite3_int64 stem_size) noexcept {
  const auto length = static_cast<std::size_t>(stem_size);
  auto* cased = static_cast<char*>(sqlite3_malloc64(length + 1));
  if (cased == nullptr) return false;
  const stemkit_status status =
      stemkit_with_case_of(word, static_cast<std::size_t>(size), stem, length, cased, length + 1);
  // The result goes through a scratch buffer, so a failure leaves `stem` as it was. Exactly
  // stem_size bytes come back, without a NUL.
  if (status == STEMKIT_OK) std::memcpy(stem, cased, length);
  sqlite3_free(cased);
  return status == STEMKIT_OK;
}

// A copy of `buffer`'s bytes and a NUL from sqlite3_malloc64, its size in *size, and the
// buffer freed; nullptr when memory ran out.
char* sqlite_copy(stemkit_buffer* buffer, std::size_t length, sqlite3_uint64* size) noexcept {
  auto* copy = static_cast<char*>(sqlite3_malloc64(length + 1));
  // An empty result still gets one byte for its NUL, so a null return means only that memory ran
  // out; *size is then left unset.
  if (copy != nullptr) {
    // An empty buffer may still hold the null data pointer it began with, which memcpy must not be
    // given even for zero bytes.
    if (length > 0) std::memcpy(copy, buffer->data, length);
    copy[length] = '\0';
    *size = length;
  }
  stemkit_buffer_free(buffer);
  return copy;
}

char* stem_text(const char* body, int size, bool keep_case, sqlite3_uint64* stemmed_size) noexcept {
  stemkit_buffer stemmed{nullptr, 0, 0};
  stemkit_text_options options{};
  options.size = sizeof options;
  options.flags = keep_case ? STEMKIT_KEEP_CASE : 0U;
  if (stemkit_stem_text_with(nullptr, body, static_cast<std::size_t>(size), &options, &stemmed) !=
      STEMKIT_OK) {
    stemkit_buffer_free(&stemmed);
    return nullptr;
  }
  return sqlite_copy(&stemmed, stemmed.size, stemmed_size);
}

namespace {

// What `write` makes of the words of `body` counted, in memory SQLite frees; null when out of
// memory.
template <typename Write>
char* counted_words_tsv(const char* body, int size, sqlite3_uint64* tsv_size, Write write) {
  stemkit_counter* counter = stemkit_counter_new();
  if (counter == nullptr) return nullptr;
  stemkit_buffer tsv{nullptr, 0, 0};
  // `write` runs only when the text was counted. The counter is freed on both outcomes, before
  // `tsv` is read.
  const bool counted =
      stemkit_counter_add_text(counter, body, static_cast<std::size_t>(size)) == STEMKIT_OK &&
      write(counter, &tsv) == STEMKIT_OK;
  stemkit_counter_free(counter);
  if (!counted) {
    stemkit_buffer_free(&tsv);
    return nullptr;
  }
  return sqlite_copy(&tsv, tsv.size, tsv_size);
}

}  // namespace

char* classes_tsv(const char* body, int size, sqlite3_uint64* classes_size) noexcept {
  return counted_words_tsv(
      body, size, classes_size, [](stemkit_counter* counter, stemkit_buffer* tsv) {
        return stemkit_counter_classes(counter, nullptr, STEMKIT_CLASSES_TSV, tsv);
      });
}

char* display_forms_tsv(const char* body, int size, sqlite3_uint64* forms_size) noexcept {
  return counted_words_tsv(body, size, forms_size,
                           [](stemkit_counter* counter, stemkit_buffer* tsv) {
                             return stemkit_counter_display_forms(counter, nullptr, tsv);
                           });
}

char* explain_json(const char* word, int size, bool with_refusals,
                   sqlite3_uint64* json_size) noexcept {
  stemkit_buffer json{nullptr, 0, 0};
  if (stemkit_explain_json(nullptr, word, static_cast<std::size_t>(size), with_refusals ? 1 : 0,
                           &json) != STEMKIT_OK) {
    stemkit_buffer_free(&json);
    return nullptr;
  }
  std::size_t length = json.size;
  // Only the length shrinks: 41 bytes ending in a line feed are copied as 40, and sqlite_copy puts
  // a NUL after them.
  if (length > 0 && json.data[length - 1] == '\n') --length;
  return sqlite_copy(&json, length, json_size);
}

char* fingerprint(const char* protect_path, const char* override_path, char** error) noexcept {
  *error = nullptr;
  if (protect_path == nullptr && override_path == nullptr) {
    const char* tables = stemkit_fingerprint(nullptr);
    return tables != nullptr ? sqlite3_mprintf("%s", tables) : nullptr;
  }
  WordStemmer* stemmer = new_word_stemmer(protect_path, override_path, error);
  if (stemmer == nullptr) return nullptr;
  const char* printed = stemkit_fingerprint(stemmer->lists);
  // Copied before the stemmer is deleted, so the result does not depend on its lifetime. A null
  // here leaves *error null, which means out of memory.
  char* copy = printed != nullptr ? sqlite3_mprintf("%s", printed) : nullptr;
  delete_word_stemmer(stemmer);
  return copy;
}

}  // namespace stemkit::fts5
