// The C API over the C++ one: every exception stops here and becomes a status.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "stemkit/stemkit.h"
#include "stemkit/stemkit.hpp"

struct stemkit_error {
  stemkit_status status;
  std::string message;
};

struct stemkit_stemmer {
  stemkit::Stemmer stemmer;
  std::string fingerprint;
};

namespace {

// Handed out when there is no memory for an error of its own; freeing it does nothing.
stemkit_error out_of_memory_error{STEMKIT_OUT_OF_MEMORY, {}};

void set_error(stemkit_error** error, stemkit_status status, const char* message) noexcept {
  if (error == nullptr) return;
  try {
    *error = new stemkit_error{status, message};
  } catch (...) {
    *error = &out_of_memory_error;
  }
}

const stemkit::Stemmer& stemmer_of(const stemkit_stemmer* stemmer) {
  static const stemkit::Stemmer tables_alone;
  return stemmer != nullptr ? stemmer->stemmer : tables_alone;
}

// Appends to a buffer grown with realloc, keeping a NUL after the contents.
bool append(stemkit_buffer& buffer, const char* bytes, std::size_t size) noexcept {
  if (buffer.capacity - buffer.size <= size) {
    std::size_t capacity = buffer.capacity < 64 ? 64 : buffer.capacity;
    while (capacity - buffer.size <= size) {
      if (capacity > static_cast<std::size_t>(-1) / 2) return false;
      capacity *= 2;
    }
    void* grown = std::realloc(buffer.data, capacity);
    if (grown == nullptr) return false;
    buffer.data = static_cast<char*>(grown);
    buffer.capacity = capacity;
  }
  if (size != 0) std::memcpy(buffer.data + buffer.size, bytes, size);
  buffer.size += size;
  buffer.data[buffer.size] = '\0';
  return true;
}

// Runs `work`, turning what it throws into a status.
template <class Work>
stemkit_status guarded(Work work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return STEMKIT_OUT_OF_MEMORY;
  } catch (...) {
    return STEMKIT_OUT_OF_MEMORY;  // nothing else is thrown by the work below
  }
}

struct Stopped {};

}  // namespace

extern "C" {

int stemkit_stem(char* word) {
  return stemkit::stem_word(word);
}

const char* stemkit_version(void) {
  return STEMKIT_VERSION;
}

stemkit_status stemkit_error_status(const stemkit_error* error) {
  return error != nullptr ? error->status : STEMKIT_OK;
}

const char* stemkit_error_message(const stemkit_error* error) {
  if (error == nullptr) return "";
  return error == &out_of_memory_error ? "out of memory" : error->message.c_str();
}

void stemkit_error_free(stemkit_error* error) {
  if (error != &out_of_memory_error) delete error;
}

stemkit_stemmer* stemkit_stemmer_new(const char* protect_path, const char* override_path,
                                     stemkit_error** error) {
  if (error != nullptr) *error = nullptr;
  try {
    auto* made = new stemkit_stemmer{
        stemkit::Stemmer::from_files(protect_path != nullptr ? protect_path : "",
                                     override_path != nullptr ? override_path : ""),
        {}};
    try {
      made->fingerprint = made->stemmer.fingerprint();
    } catch (...) {
      delete made;
      throw;
    }
    return made;
  } catch (const stemkit::Error& failure) {
    set_error(error, STEMKIT_BAD_LIST, failure.what());
  } catch (...) {
    set_error(error, STEMKIT_OUT_OF_MEMORY, "out of memory");
  }
  return nullptr;
}

void stemkit_stemmer_free(stemkit_stemmer* stemmer) {
  delete stemmer;
}

stemkit_status stemkit_stem_word(const stemkit_stemmer* stemmer, const char* word, std::size_t size,
                                 char* out, std::size_t capacity, std::size_t* stem_size) {
  if ((word == nullptr && size != 0) || (out == nullptr && capacity != 0) || stem_size == nullptr) {
    return STEMKIT_INVALID_ARGUMENT;
  }
  return guarded([&] {
    const std::optional<std::size_t> size_made =
        stemmer_of(stemmer).stem_to(std::string_view(word, size), std::span<char>(out, capacity));
    if (!size_made) return STEMKIT_REJECTED;
    *stem_size = *size_made;
    if (*size_made > capacity) return STEMKIT_TOO_SMALL;
    if (*size_made < capacity) out[*size_made] = '\0';
    return STEMKIT_OK;
  });
}

void stemkit_buffer_free(stemkit_buffer* buffer) {
  if (buffer == nullptr) return;
  std::free(buffer->data);
  *buffer = stemkit_buffer{nullptr, 0, 0};
}

stemkit_status stemkit_stem_text(const stemkit_stemmer* stemmer, const char* text, std::size_t size,
                                 stemkit_buffer* out) {
  if ((text == nullptr && size != 0) || out == nullptr) return STEMKIT_INVALID_ARGUMENT;
  return guarded([&] {
    stemkit::Stemmer::TextStream stream =
        stemmer_of(stemmer).stream_text([out](std::string_view piece) {
          if (!append(*out, piece.data(), piece.size())) throw std::bad_alloc();
        });
    stream.write(std::string_view(text, size));
    stream.finish();
    if (out->data == nullptr && !append(*out, "", 0)) return STEMKIT_OUT_OF_MEMORY;
    return STEMKIT_OK;
  });
}

stemkit_status stemkit_stem_text_to(const stemkit_stemmer* stemmer, const char* text,
                                    std::size_t size, stemkit_sink sink, void* context) {
  if ((text == nullptr && size != 0) || sink == nullptr) return STEMKIT_INVALID_ARGUMENT;
  try {
    stemkit::Stemmer::TextStream stream =
        stemmer_of(stemmer).stream_text([sink, context](std::string_view piece) {
          if (sink(context, piece.data(), piece.size()) != 0) throw Stopped{};
        });
    stream.write(std::string_view(text, size));
    stream.finish();
    return STEMKIT_OK;
  } catch (const Stopped&) {
    return STEMKIT_STOPPED;
  } catch (...) {
    return STEMKIT_OUT_OF_MEMORY;
  }
}

stemkit_status stemkit_explain_json(const stemkit_stemmer* stemmer, const char* word,
                                    std::size_t size, int with_refusals, stemkit_buffer* out) {
  if ((word == nullptr && size != 0) || out == nullptr) return STEMKIT_INVALID_ARGUMENT;
  return guarded([&] {
    const std::string json =
        stemmer_of(stemmer).explain_json(std::string_view(word, size), with_refusals != 0);
    return append(*out, json.data(), json.size()) ? STEMKIT_OK : STEMKIT_OUT_OF_MEMORY;
  });
}

const char* stemkit_fingerprint(const stemkit_stemmer* stemmer) {
  if (stemmer != nullptr) return stemmer->fingerprint.c_str();
  try {
    static const std::string tables_alone = stemkit::Stemmer().fingerprint();
    return tables_alone.c_str();
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
