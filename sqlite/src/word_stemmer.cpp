// Over the library's C API, which throws nothing and reports errors as a status and message.
#include "word_stemmer.hpp"

#include <cstddef>
#include <cstring>

#include "stemkit/stemkit.h"

namespace stemkit::fts5 {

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
    if (std::memchr(word, '\0', length) != nullptr || stemkit_stem(out) != 1) return -1;
    return static_cast<sqlite3_int64>(std::strlen(out));
  }
  std::size_t stem_size = 0;
  const stemkit_status status = stemkit_stem_word(stemmer->lists, word, length, out,
                                                  static_cast<std::size_t>(room), &stem_size);
  if (status != STEMKIT_OK && status != STEMKIT_TOO_SMALL) return -1;
  return static_cast<sqlite3_int64>(stem_size);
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
  if (length > 0 && json.data[length - 1] == '\n') --length;
  auto* copy = static_cast<char*>(sqlite3_malloc64(length + 1));
  if (copy != nullptr) {
    std::memcpy(copy, json.data, length);
    copy[length] = '\0';
    *json_size = length;
  }
  stemkit_buffer_free(&json);
  return copy;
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
  char* copy = printed != nullptr ? sqlite3_mprintf("%s", printed) : nullptr;
  delete_word_stemmer(stemmer);
  return copy;
}

}  // namespace stemkit::fts5
