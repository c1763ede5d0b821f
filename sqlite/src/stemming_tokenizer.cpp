#include "stemming_tokenizer.hpp"

#include <climits>
#include <cstring>

#include "byte_rules/byte_rules.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit::fts5 {
namespace {

// Most tokens are words that fit here; longer ones get a buffer of their own.
constexpr int inline_word_capacity = 64;

struct StemmingTokenizer {
  fts5_tokenizer wrapped_methods;
  Fts5Tokenizer* wrapped;
};

// The state of one xTokenize call.
struct TokenizeCall {
  void* context;
  TokenCallback emit;
  // Tokens from this primary (not colocated) token on, counted from 1, go on unchanged: the
  // last term of a prefix query is a prefix to match stems with, not a word.
  int unchanged_from_primary;
  int primary_tokens_seen;
};

bool is_ascii_word(const char* token, int size) {
  if (size <= 0) return false;
  for (int i = 0; i < size; ++i) {
    if (!byte_rules::is_ascii_letter(token[i])) return false;
  }
  return true;
}

int on_wrapped_token(void* call_state, int flags, const char* token, int size, int start, int end) {
  auto& call = *static_cast<TokenizeCall*>(call_state);
  if ((flags & FTS5_TOKEN_COLOCATED) == 0) ++call.primary_tokens_seen;
  if (call.primary_tokens_seen >= call.unchanged_from_primary) {
    return call.emit(call.context, flags, token, size, start, end);
  }
  return pass_on_token(call.context, call.emit, flags, token, size, start, end);
}

int count_primary_token(void* count, int flags, const char* /*token*/, int /*size*/, int /*start*/,
                        int /*end*/) {
  if ((flags & FTS5_TOKEN_COLOCATED) == 0) ++*static_cast<int*>(count);
  return SQLITE_OK;
}

// Lists a refused tokenizer's arguments in SQLite's log, since FTS5 reports every failing
// tokenizer constructor with the same message.
void log_refused(int status, const char* name, const char** args, int arg_count) {
  char* listed = sqlite3_mprintf("%s", "");
  for (int i = 0; i < arg_count && listed != nullptr; ++i) {
    listed = sqlite3_mprintf("%z %Q", listed, args[i]);
  }
  sqlite3_log(status, "stemkit: tokenizer %Q refused its arguments:%s", name,
              listed == nullptr ? " (out of memory)" : listed);
  sqlite3_free(listed);
}

int create(void* fts5_api_pointer, const char** args, int arg_count, Fts5Tokenizer** created) {
  *created = nullptr;
  auto* api = static_cast<fts5_api*>(fts5_api_pointer);
  const char* name = arg_count > 0 ? args[0] : "unicode61";
  const char** wrapped_args = arg_count > 0 ? args + 1 : nullptr;
  const int wrapped_arg_count = arg_count > 0 ? arg_count - 1 : 0;

  void* wrapped_user_data = nullptr;
  fts5_tokenizer wrapped_methods{};
  int status = api->xFindTokenizer(api, name, &wrapped_user_data, &wrapped_methods);
  if (status != SQLITE_OK) {
    sqlite3_log(status, "stemkit: no tokenizer %Q to wrap", name);
    return status;
  }
  auto* tokenizer = static_cast<StemmingTokenizer*>(sqlite3_malloc(sizeof(StemmingTokenizer)));
  if (tokenizer == nullptr) return SQLITE_NOMEM;
  tokenizer->wrapped_methods = wrapped_methods;
  tokenizer->wrapped = nullptr;
  status = wrapped_methods.xCreate(wrapped_user_data, wrapped_args, wrapped_arg_count,
                                   &tokenizer->wrapped);
  if (status != SQLITE_OK) {
    log_refused(status, name, wrapped_args, wrapped_arg_count);
    sqlite3_free(tokenizer);
    return status;
  }
  *created = reinterpret_cast<Fts5Tokenizer*>(tokenizer);
  return SQLITE_OK;
}

void destroy(Fts5Tokenizer* opaque) {
  auto* tokenizer = reinterpret_cast<StemmingTokenizer*>(opaque);
  if (tokenizer == nullptr) return;
  tokenizer->wrapped_methods.xDelete(tokenizer->wrapped);
  sqlite3_free(tokenizer);
}

int tokenize(Fts5Tokenizer* opaque, void* context, int flags, const char* text, int size,
             TokenCallback emit) {
  auto* tokenizer = reinterpret_cast<StemmingTokenizer*>(opaque);
  const fts5_tokenizer& wrapped = tokenizer->wrapped_methods;
  TokenizeCall call{context, emit, INT_MAX, 0};
  if ((flags & FTS5_TOKENIZE_PREFIX) != 0) {
    // Which token is the last is known only at the end: a query string is short, so it is
    // tokenized twice rather than held back.
    int primary_tokens = 0;
    const int status = wrapped.xTokenize(tokenizer->wrapped, &primary_tokens, flags, text, size,
                                         count_primary_token);
    if (status != SQLITE_OK) return status;
    call.unchanged_from_primary = primary_tokens;
  }
  return wrapped.xTokenize(tokenizer->wrapped, &call, flags, text, size, on_wrapped_token);
}

}  // namespace

fts5_tokenizer stemming_tokenizer_methods() {
  return fts5_tokenizer{create, destroy, tokenize};
}

int pass_on_token(void* context, TokenCallback emit, int flags, const char* token, int size,
                  int start, int end) {
  if (!is_ascii_word(token, size)) return emit(context, flags, token, size, start, end);
  char inline_word[inline_word_capacity];
  char* word = inline_word;
  if (size >= inline_word_capacity) {
    word = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size) + 1));
    if (word == nullptr) return SQLITE_NOMEM;
  }
  std::memcpy(word, token, static_cast<std::size_t>(size));
  word[size] = '\0';
  // Never 0: the word is ASCII letters alone.
  stemkit::stem_word(word);
  const int status = emit(context, flags, word, static_cast<int>(std::strlen(word)), start, end);
  if (word != inline_word) sqlite3_free(word);
  return status;
}

}  // namespace stemkit::fts5
