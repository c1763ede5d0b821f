// The text search template stemkit_template: a dictionary whose lexeme for a word of ASCII
// letters is its stem, and for any other word the word in lower case, as `simple` gives it.
//
// Options: StopWords = NAME (tsearch_data/NAME.stop, the server's stop word files),
// Protect = NAME (tsearch_data/NAME.protect) and Override = NAME (tsearch_data/NAME.override),
// in the formats of `stemkit --protect` and `--override`. Stop words are dropped first; then
// an override or a protected word decides; then the stemmer.
//
// The server reports errors by longjmp, which would skip the destructors of any C++ object
// alive in the frames it leaves. So no server function that can raise an error is called
// while such an object lives, and no C++ exception leaves the C++ code.
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include <optional>
#include <span>

#include "dictionary.hpp"
#include "pg_headers.hpp"
#include "stemkit/stemkit.hpp"

extern "C" {
PG_FUNCTION_INFO_V1(stemkit_dictionary_init);
PG_FUNCTION_INFO_V1(stemkit_dictionary_lexize);
}

namespace {

using stemkit::postgres::Dictionary;

// The option values, names of files in tsearch_data; nullptr when not given.
struct Options {
  const char* stop_words = nullptr;
  const char* protect = nullptr;
  const char* override_list = nullptr;
};

void take_once(const char** value, const DefElem* option) {
  if (*value != nullptr) {
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("multiple %s parameters", option->defname)));
  }
  *value = defGetString(const_cast<DefElem*>(option));
}

Options parse_options(List* given) {
  Options options;
  ListCell* cell = nullptr;
  foreach (cell, given) {
    const auto* option = static_cast<const DefElem*>(lfirst(cell));
    if (pg_strcasecmp(option->defname, "StopWords") == 0) {
      take_once(&options.stop_words, option);
    } else if (pg_strcasecmp(option->defname, "Protect") == 0) {
      take_once(&options.protect, option);
    } else if (pg_strcasecmp(option->defname, "Override") == 0) {
      take_once(&options.override_list, option);
    } else {
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("unrecognized stemkit dictionary parameter: \"%s\"", option->defname),
                      errhint("The parameters are StopWords, Protect and Override.")));
    }
  }
  return options;
}

// A stemmer with the lists of these files (either path may be nullptr). On failure returns
// nullptr and sets *error to the message ("FILE:LINE: reason" or "FILE: reason"), allocated
// in the current memory context, or to nullptr when memory ran out. Raises no server error
// and throws nothing.
stemkit::Stemmer* read_lists(const char* protect_path, const char* override_path,
                             const char** error) noexcept {
  *error = nullptr;
  try {
    return new stemkit::Stemmer(
        stemkit::Stemmer::from_files(protect_path != nullptr ? protect_path : "",
                                     override_path != nullptr ? override_path : ""));
  } catch (const std::exception& failure) {
    const std::size_t length = std::strlen(failure.what());
    // MCXT_ALLOC_NO_OOM: NULL rather than an error when memory runs out.
    auto* message = static_cast<char*>(palloc_extended(length + 1, MCXT_ALLOC_NO_OOM));
    if (message != nullptr) std::memcpy(message, failure.what(), length + 1);
    *error = message;
    return nullptr;
  } catch (...) {
    return nullptr;  // nothing else is thrown, and no exception may reach the server
  }
}

void delete_lists(void* lists) {
  delete static_cast<stemkit::Stemmer*>(lists);
}

// Where the list entry that gave `word` its stem is, "FILE:LINE", allocated in the current
// memory context; nullptr when memory ran out. Raises no server error and throws nothing.
char* entry_place(const stemkit::Stemmer& lists, std::string_view word) noexcept {
  try {
    const stemkit::Explanation explanation = lists.explain(word);
    const std::string place =
        explanation.decided_by
            ? explanation.decided_by->source + ":" + std::to_string(explanation.decided_by->line)
            : std::string("the lists");
    auto* copy = static_cast<char*>(palloc_extended(place.size() + 1, MCXT_ALLOC_NO_OOM));
    if (copy != nullptr) std::memcpy(copy, place.c_str(), place.size() + 1);
    return copy;
  } catch (...) {
    return nullptr;
  }
}

constexpr bool is_ascii_letter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// Folds `length` bytes of `token` into `word` (NUL-terminated) and tells whether every one
// is an ASCII letter.
bool fold_ascii_letters(const char* token, std::size_t length, char* word) noexcept {
  bool letters = true;
  for (std::size_t i = 0; i < length; ++i) {
    letters = letters && is_ascii_letter(token[i]);
    word[i] = is_ascii_letter(token[i]) ? static_cast<char>(token[i] | 0x20) : token[i];
  }
  word[length] = '\0';
  return letters;
}

template <class Type>
Type* pointer_argument(FunctionCallInfo fcinfo, int number) {
  return static_cast<Type*>(static_cast<void*>(PG_GETARG_POINTER(number)));
}

}  // namespace

// The template's init method: reads the options and the files they name. Any error leaves
// no dictionary behind (CREATE and ALTER TEXT SEARCH DICTIONARY call it to check them).
PGDLLEXPORT Datum stemkit_dictionary_init(PG_FUNCTION_ARGS) {
  const Options options = parse_options(pointer_argument<List>(fcinfo, 0));
  auto* dictionary = static_cast<Dictionary*>(palloc0(sizeof(Dictionary)));
  if (options.stop_words != nullptr) {
    readstoplist(options.stop_words, &dictionary->stop_words, lowerstr);
  }
  if (options.protect == nullptr && options.override_list == nullptr) {
    PG_RETURN_POINTER(dictionary);
  }

  const char* protect_path = options.protect != nullptr
                                 ? get_tsearch_config_filename(options.protect, "protect")
                                 : nullptr;
  const char* override_path = options.override_list != nullptr
                                  ? get_tsearch_config_filename(options.override_list, "override")
                                  : nullptr;
  auto* release = static_cast<MemoryContextCallback*>(palloc0(sizeof(MemoryContextCallback)));
  const char* error = nullptr;
  dictionary->lists = read_lists(protect_path, override_path, &error);
  if (dictionary->lists == nullptr) {
    ereport(ERROR, (errcode(ERRCODE_CONFIG_FILE_ERROR),
                    errmsg("stemkit dictionary: %s", error != nullptr ? error : "out of memory")));
  }
  // The lists go when the server drops the dictionary's memory.
  release->func = delete_lists;
  release->arg = dictionary->lists;
  MemoryContextRegisterResetCallback(CurrentMemoryContext, release);
  PG_RETURN_POINTER(dictionary);
}

// The template's lexize method: one lexeme for the token, or none for a stop word (and, as
// with simple, for the empty token).
PGDLLEXPORT Datum stemkit_dictionary_lexize(PG_FUNCTION_ARGS) {
  const auto* dictionary = pointer_argument<const Dictionary>(fcinfo, 0);
  const char* token = pointer_argument<const char>(fcinfo, 1);
  const auto length = static_cast<std::size_t>(PG_GETARG_INT32(2));

  // Two entries: the lexeme, then the terminator. No lexeme at all marks a stop word.
  auto* lexemes = static_cast<TSLexeme*>(palloc0(sizeof(TSLexeme) * 2));
  auto* word = static_cast<char*>(palloc(length + 1));
  const bool letters = fold_ascii_letters(token, length, word);
  if (!letters) {
    pfree(word);
    word = lowerstr_with_len(token, static_cast<int>(length));
  }
  if (length == 0 || searchstoplist(const_cast<StopList*>(&dictionary->stop_words), word)) {
    pfree(word);
    PG_RETURN_POINTER(lexemes);
  }

  if (letters && dictionary->lists == nullptr) {
    stemkit::stem_word(word);
  } else if (letters) {
    // A stem is as long as its word or shorter, but an override's may be longer.
    auto* stem = static_cast<char*>(palloc(length + 1));
    std::optional<std::size_t> stem_size =
        dictionary->lists->stem_to({word, length}, std::span<char>(stem, length));
    if (stem_size && *stem_size > length) {
      pfree(stem);
      stem = static_cast<char*>(palloc(*stem_size + 1));
      stem_size = dictionary->lists->stem_to({word, length}, std::span<char>(stem, *stem_size));
    }
    if (stem_size && *stem_size > MAXSTRLEN) {
      // Longer than a lexeme may be in a tsvector; only an override's stem can be.
      const char* place = entry_place(*dictionary->lists, {word, length});
      ereport(ERROR, (errcode(ERRCODE_CONFIG_FILE_ERROR),
                      errmsg("stemkit dictionary: %s: the stem is %zu bytes, a lexeme at most %d",
                             place != nullptr ? place : "an override", *stem_size, MAXSTRLEN)));
    }
    if (stem_size) {
      stem[*stem_size] = '\0';
      pfree(word);
      word = stem;
    } else {
      pfree(stem);  // rejected: the word stays as it is, as with simple
    }
  }
  lexemes[0].lexeme = word;
  PG_RETURN_POINTER(lexemes);
}
