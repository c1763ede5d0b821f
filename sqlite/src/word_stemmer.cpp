#include "word_stemmer.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "explain/trace_render.hpp"
#include "lexicon/word_lists.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit::fts5 {

struct WordStemmer {
  lexicon::Lexicon lists;
};

namespace {

char* copy_message(const char* message) noexcept {
  return sqlite3_mprintf("%s", message);
}

}  // namespace

WordStemmer* new_word_stemmer(const char* protect_path, const char* override_path,
                              char** error) noexcept {
  *error = nullptr;
  try {
    auto stemmer = std::make_unique<WordStemmer>();
    if (protect_path != nullptr) stemmer->lists.read_protect_file(protect_path);
    if (override_path != nullptr) stemmer->lists.read_override_file(override_path);
    return stemmer.release();
  } catch (const std::exception& failure) {
    *error = copy_message(failure.what());
  } catch (...) {  // nothing else is thrown, and no exception may reach SQLite
  }
  return nullptr;
}

void delete_word_stemmer(WordStemmer* stemmer) noexcept {
  delete stemmer;
}

sqlite3_int64 stem_into(const WordStemmer* stemmer, const char* word, int size, char* out,
                        sqlite3_int64 room) noexcept {
  const auto length = static_cast<std::size_t>(size);
  const lexicon::Entry* entry =
      stemmer != nullptr ? stemmer->lists.find(std::string_view(word, length)) : nullptr;
  if (entry != nullptr) {
    const auto stem_size = static_cast<sqlite3_int64>(entry->stem.size());
    if (stem_size <= room) std::memcpy(out, entry->stem.data(), entry->stem.size());
    return stem_size;
  }
  std::memcpy(out, word, length);
  out[length] = '\0';
  if (std::memchr(word, '\0', length) != nullptr || stemkit::stem_word(out) != 1) return -1;
  return static_cast<sqlite3_int64>(std::strlen(out));
}

char* explain_json(const char* word, int size, bool with_refusals,
                   sqlite3_uint64* json_size) noexcept {
  try {
    std::string json;
    explain::append_explanation_json(
        json, explain::explain_word(std::string_view(word, static_cast<std::size_t>(size)), nullptr,
                                    with_refusals));
    if (!json.empty() && json.back() == '\n') json.pop_back();
    auto* copy = static_cast<char*>(sqlite3_malloc64(json.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, json.c_str(), json.size() + 1);
    *json_size = json.size();
    return copy;
  } catch (...) {
    return nullptr;  // std::bad_alloc or std::length_error: the word did not fit in memory
  }
}

}  // namespace stemkit::fts5
