// The FTS5 tokenizer "stemkit" on arbitrary bytes, inside the real SQLite. The first input
// byte picks the wrapped tokenizer and the kind of tokenizing (document, query, prefix query,
// auxiliary function); the rest is the text. Checked against the wrapped tokenizer alone on
// the same text: the same number of tokens with the same flags and offsets, inside the text,
// and each token either the wrapped one unchanged or, when that is ASCII letters alone, its
// stem (never for the last term of a prefix query). The whole input is also fed to the token
// callback as a single token.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "sqlite/src/stemming_tokenizer.hpp"
#include "stemkit/sqlite_fts5.h"
#include "stemkit/stemmer.hpp"

namespace {

struct Token {
  int flags;
  std::string text;
  int start;
  int end;
};

int keep_token(void* tokens, int flags, const char* text, int size, int start, int end) {
  static_cast<std::vector<Token>*>(tokens)->push_back(
      Token{flags, std::string(text, static_cast<std::size_t>(size)), start, end});
  return SQLITE_OK;
}

bool is_ascii_word(std::string_view token) {
  if (token.empty()) return false;
  for (char byte : token) {
    if (!((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))) return false;
  }
  return true;
}

std::string stem_of(const std::string& word) {
  std::string stem = word;
  STEMKIT_FUZZ_CHECK(stemkit::stem_word(stem.data()) == 1);
  return stem.c_str();
}

// A tokenizer created once for the whole run, with its methods.
struct Created {
  fts5_tokenizer methods{};
  Fts5Tokenizer* tokenizer = nullptr;

  std::vector<Token> tokens(int flags, std::string_view text) const {
    std::vector<Token> tokens;
    const int status = methods.xTokenize(tokenizer, &tokens, flags, text.data(),
                                         static_cast<int>(text.size()), keep_token);
    STEMKIT_FUZZ_CHECK(status == SQLITE_OK);
    return tokens;
  }
};

struct Tokenizers {
  sqlite3* db = nullptr;
  Created plain[2];
  Created stemming[2];
};

Created create(fts5_api* api, const char* name, const char* argument) {
  Created created;
  void* user_data = nullptr;
  STEMKIT_FUZZ_CHECK(api->xFindTokenizer(api, name, &user_data, &created.methods) == SQLITE_OK);
  const char* arguments[] = {argument};
  STEMKIT_FUZZ_CHECK(created.methods.xCreate(user_data, argument == nullptr ? nullptr : arguments,
                                             argument == nullptr ? 0 : 1,
                                             &created.tokenizer) == SQLITE_OK);
  return created;
}

// Kept for the whole run, as libFuzzer never returns from its loop.
const Tokenizers& tokenizers() {
  static const Tokenizers made = [] {
    Tokenizers t;
    STEMKIT_FUZZ_CHECK(sqlite3_open(":memory:", &t.db) == SQLITE_OK);
    STEMKIT_FUZZ_CHECK(stemkit_fts5_register(t.db) == SQLITE_OK);
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    STEMKIT_FUZZ_CHECK(sqlite3_prepare_v2(t.db, "SELECT fts5(?1)", -1, &statement, nullptr) ==
                       SQLITE_OK);
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    STEMKIT_FUZZ_CHECK(api != nullptr);
    t.plain[0] = create(api, "unicode61", nullptr);
    t.plain[1] = create(api, "ascii", nullptr);
    t.stemming[0] = create(api, "stemkit", nullptr);
    t.stemming[1] = create(api, "stemkit", "ascii");
    return t;
  }();
  return made;
}

constexpr int tokenize_flags[] = {FTS5_TOKENIZE_DOCUMENT, FTS5_TOKENIZE_QUERY,
                                  FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX, FTS5_TOKENIZE_AUX};

void check_whole_input_as_one_token(std::string_view input) {
  std::vector<Token> emitted;
  const int size = static_cast<int>(input.size());
  STEMKIT_FUZZ_CHECK(stemkit::fts5::pass_on_token(&emitted, keep_token, 1, input.data(), size, 0,
                                                  size) == SQLITE_OK);
  STEMKIT_FUZZ_CHECK(emitted.size() == 1);
  const Token& token = emitted.front();
  STEMKIT_FUZZ_CHECK(token.flags == 1 && token.start == 0 && token.end == size);
  const std::string original(input);
  STEMKIT_FUZZ_CHECK(token.text == (is_ascii_word(original) ? stem_of(original) : original));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1U << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int wrapped = data[0] & 1;
  const int flags = tokenize_flags[(data[0] >> 1) & 3];
  const Tokenizers& all = tokenizers();

  const std::vector<Token> plain = all.plain[wrapped].tokens(flags, text);
  const std::vector<Token> stemmed = all.stemming[wrapped].tokens(flags, text);
  STEMKIT_FUZZ_CHECK(plain.size() == stemmed.size());
  std::size_t last_primary = plain.size();
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if ((plain[i].flags & FTS5_TOKEN_COLOCATED) == 0) last_primary = i;
  }
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const Token& given = plain[i];
    const Token& emitted = stemmed[i];
    STEMKIT_FUZZ_CHECK(emitted.flags == given.flags);
    STEMKIT_FUZZ_CHECK(emitted.start == given.start && emitted.end == given.end);
    STEMKIT_FUZZ_CHECK(0 <= emitted.start && emitted.start <= emitted.end &&
                       emitted.end <= static_cast<int>(text.size()));
    const bool kept_as_prefix = (flags & FTS5_TOKENIZE_PREFIX) != 0 && i >= last_primary;
    if (is_ascii_word(given.text) && !kept_as_prefix) {
      STEMKIT_FUZZ_CHECK(emitted.text == stem_of(given.text));
    } else {
      STEMKIT_FUZZ_CHECK(emitted.text == given.text);
    }
  }
  check_whole_input_as_one_token(text);
  return 0;
}
