#include "stemming_tokenizer.hpp"

#include <cstring>

#include "word_stemmer.hpp"

namespace stemkit::fts5 {
namespace {

// Most tokens are words that fit here; longer ones get a buffer of their own.
constexpr int inline_word_capacity = 64;

struct StemmingTokenizer {
  fts5_tokenizer wrapped_methods;
  Fts5Tokenizer* wrapped;
  WordStemmer* stemmer;  // the lists, or nullptr for the tables alone
};

// The tokens of a prefix query's latest primary (not colocated) token, held back until the
// next primary token shows it was not the last: the last term of a prefix query is a prefix
// to match stems with, not a word, and goes on unchanged. Holding one term back costs one
// pass over the text at every level of tokenizers wrapping each other.
struct HeldTokens {
  struct Token {
    int flags;
    int start;
    int end;
    sqlite3_uint64 offset;  // of its bytes in `bytes`
    int size;
  };
  // A query's last term is mostly one token of a few bytes: room for it without an allocation.
  static constexpr int inline_tokens = 4;
  static constexpr sqlite3_uint64 inline_bytes = 128;
  Token inline_token_room[inline_tokens]{};
  char inline_byte_room[inline_bytes]{};
  Token* tokens = inline_token_room;
  int count = 0;
  int capacity = inline_tokens;
  char* bytes = inline_byte_room;
  sqlite3_uint64 used = 0;
  sqlite3_uint64 room = inline_bytes;

  HeldTokens() = default;
  HeldTokens(const HeldTokens&) = delete;
  HeldTokens& operator=(const HeldTokens&) = delete;
  ~HeldTokens() {
    if (tokens != inline_token_room) sqlite3_free(tokens);
    if (bytes != inline_byte_room) sqlite3_free(bytes);
  }

  // `old` of `old_size` bytes moved into a new allocation of `size`, or nullptr.
  template <class Item>
  static Item* grown(Item* old, const Item* inline_room, sqlite3_uint64 old_size,
                     sqlite3_uint64 size) {
    if (old != inline_room) return static_cast<Item*>(sqlite3_realloc64(old, size));
    auto* moved = static_cast<Item*>(sqlite3_malloc64(size));
    if (moved != nullptr) std::memcpy(static_cast<void*>(moved), old, old_size);
    return moved;
  }

  // Holds one more token; SQLITE_NOMEM when there is no room for it.
  int hold(int flags, const char* token, int size, int start, int end) {
    if (count == capacity) {
      const auto old_size = static_cast<sqlite3_uint64>(capacity) * sizeof(Token);
      Token* more = grown(tokens, inline_token_room, old_size, old_size * 2);
      if (more == nullptr) return SQLITE_NOMEM;
      tokens = more;
      capacity *= 2;
    }
    const auto length = static_cast<sqlite3_uint64>(size);
    if (room - used < length) {
      const sqlite3_uint64 larger = (used + length) * 2;
      char* more = grown(bytes, inline_byte_room, used, larger);
      if (more == nullptr) return SQLITE_NOMEM;
      bytes = more;
      room = larger;
    }
    if (size > 0) std::memcpy(bytes + used, token, static_cast<std::size_t>(size));
    tokens[count++] = Token{flags, start, end, used, size};
    used += length;
    return SQLITE_OK;
  }

  // Passes the held tokens on, stemmed or unchanged, and holds none after.
  int release(const WordStemmer* stemmer, void* context, TokenCallback emit, bool stemmed) {
    int status = SQLITE_OK;
    for (int i = 0; i < count && status == SQLITE_OK; ++i) {
      const Token& held = tokens[i];
      const char* token = bytes + held.offset;
      status = stemmed ? pass_on_token(stemmer, context, emit, held.flags, token, held.size,
                                       held.start, held.end)
                       : emit(context, held.flags, token, held.size, held.start, held.end);
    }
    count = 0;
    used = 0;
    return status;
  }
};

// Where one xTokenize call passes its tokens on.
struct TokenSink {
  const WordStemmer* stemmer;
  void* context;
  TokenCallback emit;
};

// The state of one xTokenize call of a prefix query.
struct PrefixCall {
  const WordStemmer* stemmer;
  void* context;
  TokenCallback emit;
  HeldTokens last_term;
};

bool is_ascii_word(const char* token, int size) {
  if (size <= 0) return false;
  for (int i = 0; i < size; ++i) {
    const char letter = static_cast<char>(token[i] | 0x20);  // ASCII letters in lower case
    if (letter < 'a' || letter > 'z') return false;
  }
  return true;
}

int on_token(void* sink_state, int flags, const char* token, int size, int start, int end) {
  const auto& sink = *static_cast<const TokenSink*>(sink_state);
  return pass_on_token(sink.stemmer, sink.context, sink.emit, flags, token, size, start, end);
}

int on_prefix_query_token(void* call_state, int flags, const char* token, int size, int start,
                          int end) {
  auto& call = *static_cast<PrefixCall*>(call_state);
  if ((flags & FTS5_TOKEN_COLOCATED) == 0) {
    const int status = call.last_term.release(call.stemmer, call.context, call.emit, true);
    if (status != SQLITE_OK) return status;
  }
  return call.last_term.hold(flags, token, size, start, end);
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

// Takes the options that come before the wrapped tokenizer's name, "protect FILE" and
// "override FILE", each at most once: *taken is how many arguments they were. Logs why and
// returns SQLITE_ERROR when one has no file name or comes twice.
int take_list_options(const char** args, int arg_count, const char** protect_path,
                      const char** override_path, int* taken) {
  int at = 0;
  while (at < arg_count) {
    const char** path = sqlite3_stricmp(args[at], "protect") == 0    ? protect_path
                        : sqlite3_stricmp(args[at], "override") == 0 ? override_path
                                                                     : nullptr;
    if (path == nullptr) break;
    if (at + 1 == arg_count) {
      sqlite3_log(SQLITE_ERROR, "stemkit: option %Q: no file name after it", args[at]);
      return SQLITE_ERROR;
    }
    if (*path != nullptr) {
      sqlite3_log(SQLITE_ERROR, "stemkit: option %Q: given twice", args[at]);
      return SQLITE_ERROR;
    }
    *path = args[at + 1];
    at += 2;
  }
  *taken = at;
  return SQLITE_OK;
}

int create(void* fts5_api_pointer, const char** args, int arg_count, Fts5Tokenizer** created) {
  *created = nullptr;
  auto* api = static_cast<fts5_api*>(fts5_api_pointer);
  const char* protect_path = nullptr;
  const char* override_path = nullptr;
  int taken = 0;
  int status = take_list_options(args, arg_count, &protect_path, &override_path, &taken);
  if (status != SQLITE_OK) return status;
  const char* name = taken < arg_count ? args[taken] : "unicode61";
  const char** wrapped_args = taken < arg_count ? args + taken + 1 : nullptr;
  const int wrapped_arg_count = taken < arg_count ? arg_count - taken - 1 : 0;

  void* wrapped_user_data = nullptr;
  fts5_tokenizer wrapped_methods{};
  status = api->xFindTokenizer(api, name, &wrapped_user_data, &wrapped_methods);
  if (status != SQLITE_OK) {
    sqlite3_log(status, "stemkit: no tokenizer %Q to wrap", name);
    return status;
  }
  WordStemmer* stemmer = nullptr;
  if (protect_path != nullptr || override_path != nullptr) {
    char* error = nullptr;
    stemmer = new_word_stemmer(protect_path, override_path, &error);
    if (stemmer == nullptr) {
      sqlite3_log(error == nullptr ? SQLITE_NOMEM : SQLITE_ERROR, "stemkit: %s",
                  error == nullptr ? "out of memory reading the lists" : error);
      const int failure = error == nullptr ? SQLITE_NOMEM : SQLITE_ERROR;
      sqlite3_free(error);
      return failure;
    }
  }
  auto* tokenizer = static_cast<StemmingTokenizer*>(sqlite3_malloc(sizeof(StemmingTokenizer)));
  if (tokenizer == nullptr) {
    delete_word_stemmer(stemmer);
    return SQLITE_NOMEM;
  }
  tokenizer->wrapped_methods = wrapped_methods;
  tokenizer->wrapped = nullptr;
  tokenizer->stemmer = stemmer;
  status = wrapped_methods.xCreate(wrapped_user_data, wrapped_args, wrapped_arg_count,
                                   &tokenizer->wrapped);
  if (status != SQLITE_OK) {
    log_refused(status, name, wrapped_args, wrapped_arg_count);
    delete_word_stemmer(stemmer);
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
  delete_word_stemmer(tokenizer->stemmer);
  sqlite3_free(tokenizer);
}

int tokenize(Fts5Tokenizer* opaque, void* context, int flags, const char* text, int size,
             TokenCallback emit) {
  auto* tokenizer = reinterpret_cast<StemmingTokenizer*>(opaque);
  const fts5_tokenizer& wrapped = tokenizer->wrapped_methods;
  if ((flags & FTS5_TOKENIZE_PREFIX) == 0) {
    TokenSink sink{tokenizer->stemmer, context, emit};
    return wrapped.xTokenize(tokenizer->wrapped, &sink, flags, text, size, on_token);
  }
  PrefixCall call{tokenizer->stemmer, context, emit, {}};
  const int status =
      wrapped.xTokenize(tokenizer->wrapped, &call, flags, text, size, on_prefix_query_token);
  if (status != SQLITE_OK) return status;
  return call.last_term.release(tokenizer->stemmer, context, emit, false);
}

}  // namespace

fts5_tokenizer stemming_tokenizer_methods() {
  return fts5_tokenizer{create, destroy, tokenize};
}

int pass_on_token(const WordStemmer* stemmer, void* context, TokenCallback emit, int flags,
                  const char* token, int size, int start, int end) {
  if (!is_ascii_word(token, size)) return emit(context, flags, token, size, start, end);
  char inline_word[inline_word_capacity];
  char* word = inline_word;
  sqlite3_int64 room = inline_word_capacity;
  if (size >= inline_word_capacity) {
    room = static_cast<sqlite3_int64>(size) + 1;
    word = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(room)));
    if (word == nullptr) return SQLITE_NOMEM;
  }
  sqlite3_int64 stem_size = stem_into(stemmer, token, size, word, room);
  if (stem_size > room) {
    // An override's stem longer than the room: once more with room for it.
    if (word != inline_word) sqlite3_free(word);
    room = stem_size + 1;
    word = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(room)));
    if (word == nullptr) return SQLITE_NOMEM;
    stem_size = stem_into(stemmer, token, size, word, room);
  }
  // A word the stemmer rejects goes on unchanged, as any token that is not a word does.
  const int status = stem_size >= 0
                         ? emit(context, flags, word, static_cast<int>(stem_size), start, end)
                         : emit(context, flags, token, size, start, end);
  if (word != inline_word) sqlite3_free(word);
  return status;
}

int pass_on_token(void* context, TokenCallback emit, int flags, const char* token, int size,
                  int start, int end) {
  return pass_on_token(nullptr, context, emit, flags, token, size, start, end);
}

}  // namespace stemkit::fts5
