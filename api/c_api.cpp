// The C API over the C++ one: every exception stops here and becomes a status.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stemkit/stemkit.h"
#include "stemkit/stemkit.hpp"

struct stemkit_error {
  stemkit_status status;
  std::string message;
};

// The handle behind a stemmer pointer. The fingerprint is worked out once, when the handle is
// made, so stemkit_fingerprint can return a pointer into it that stays good until the stemmer is
// freed.
struct stemkit_stemmer {
  stemkit::Stemmer stemmer;
  std::string fingerprint;
};

struct stemkit_readable_forms {
  stemkit::ReadableForms forms;
};

struct stemkit_counter {
  stemkit::ClassCounter counter;
};

namespace {

// Handed out when there is no memory for an error of its own; freeing it does nothing.
stemkit_error out_of_memory_error{STEMKIT_OUT_OF_MEMORY, {}};

// Does nothing when the caller passed no place for an error. Otherwise the new error belongs to
// the caller, who gives it back with stemkit_error_free. What *error held before is overwritten,
// not freed.
void set_error(stemkit_error** error, stemkit_status status, const char* message) noexcept {
  if (error == nullptr) return;
  // Both the message's copy and the error object need memory. If either allocation throws, the
  // shared static error is handed out instead, so that a failure is still reported.
  try {
    *error = new stemkit_error{status, message};
  } catch (...) {
    *error = &out_of_memory_error;
  }
}

// A null handle stands for a default Stemmer, made at the first such call and shared by later
// ones. Making it may throw, so calls to this belong inside guarded, appending or a try block.
// After a throw, the next call tries again.
const stemkit::Stemmer& stemmer_of(const stemkit_stemmer* stemmer) {
  static const stemkit::Stemmer tables_alone;
  return stemmer != nullptr ? stemmer->stemmer : tables_alone;
}

// Appends to a buffer grown with realloc, keeping a NUL after the contents.
bool append(stemkit_buffer& buffer, const char* bytes, std::size_t size) noexcept {
  // Strictly more than `size` free bytes are needed, the extra one for the NUL. Even an empty
  // append to a zeroed buffer (0 - 0 <= 0) therefore allocates.
  if (buffer.capacity - buffer.size <= size) {
    std::size_t capacity = buffer.capacity < 64 ? 64 : buffer.capacity;
    // Doubles until the bytes and the NUL fit. From an empty buffer, 63 bytes fit in 64, while 64
    // bytes need 128.
    while (capacity - buffer.size <= size) {
      // Another doubling would overflow size_t. The buffer has not been touched yet, so the caller
      // keeps what it had.
      if (capacity > static_cast<std::size_t>(-1) / 2) return false;
      capacity *= 2;
    }
    // realloc of a null pointer allocates afresh, which is how a zeroed buffer starts. On failure
    // the old block stays valid and is still the buffer's, so the fields change only after the
    // null check.
    void* grown = std::realloc(buffer.data, capacity);
    if (grown == nullptr) return false;
    buffer.data = static_cast<char*>(grown);
    buffer.capacity = capacity;
  }
  // The size check keeps memcpy from being given a null `bytes`, as an empty string_view may have.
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

// Thrown by the sink made in calling() to leave the stemming midway, and caught in
// stemkit_stem_text_to_with. It must not pass through guarded, which would report it as lack of
// memory.
struct Stopped {};

// Runs `work`, which appends to `out`; on failure `out` is cut back to what it held.
template <class Work>
stemkit_status appending(stemkit_buffer& out, Work work) noexcept {
  const std::size_t size_before = out.size;
  const stemkit_status status = guarded(work);
  // The memory may have grown or moved during the work, so only the size and the NUL are put back,
  // not the old pointer. There is room for the NUL because append keeps capacity above size. With
  // no data there is nothing to cut.
  if (status != STEMKIT_OK && out.data != nullptr) {
    out.size = size_before;
    out.data[size_before] = '\0';
  }
  return status;
}

// A sink into a growable buffer.
auto appender(stemkit_buffer& out) {
  // A sink returns nothing, so a failed append is reported by throwing, which guarded turns into
  // STEMKIT_OUT_OF_MEMORY. The buffer is held by reference and must outlive the sink.
  return [&out](std::string_view piece) {
    if (!append(out, piece.data(), piece.size())) throw std::bad_alloc();
  };
}

// A sink into the caller's callback, stopping when it says so.
auto calling(stemkit_sink sink, void* context) {
  // Any nonzero answer from the callback stops the stream. Pieces already handed over are not
  // taken back.
  return [sink, context](std::string_view piece) {
    if (sink(context, piece.data(), piece.size()) != 0) throw Stopped{};
  };
}

// The caller's options as TextOptions; false when they are not ones this library knows.
bool text_options_of(const stemkit_text_options* given, stemkit::TextOptions& options) noexcept {
  // No options given: `options` keeps its defaults.
  if (given == nullptr) return true;
  constexpr std::size_t flags_end =
      offsetof(stemkit_text_options, flags) + sizeof(stemkit_text_options::flags);
  constexpr std::size_t readable_end =
      offsetof(stemkit_text_options, readable) + sizeof(const stemkit_readable_forms*);
  // `size` says how much of the struct the caller has. It must reach the end of `flags`, and a
  // flag bit other than STEMKIT_KEEP_CASE is refused rather than ignored.
  if (given->size < flags_end || (given->flags & ~STEMKIT_KEEP_CASE) != 0) return false;
  options.keep_case = (given->flags & STEMKIT_KEEP_CASE) != 0;
  // `readable` is read only when the caller's struct is large enough to hold it. With a size that
  // ends at `flags` the options are still accepted, without readable forms.
  if (given->size >= readable_end && given->readable != nullptr) {
    options.readable = given->readable->forms;
  }
  return true;
}

// Shared by the two ways of making readable forms: `make` does the reading, and its exceptions end
// here. A stemkit::Error becomes STEMKIT_BAD_LIST with its own message, anything else
// STEMKIT_OUT_OF_MEMORY. Null is returned on failure, and *error is cleared first so that it stays
// null on success.
template <class Make>
stemkit_readable_forms* new_readable_forms(Make make, stemkit_error** error) noexcept {
  if (error != nullptr) *error = nullptr;
  try {
    return new stemkit_readable_forms{make()};
  } catch (const stemkit::Error& failure) {
    set_error(error, STEMKIT_BAD_LIST, failure.what());
  } catch (...) {
    set_error(error, STEMKIT_OUT_OF_MEMORY, "out of memory");
  }
  return nullptr;
}

// Streams text[0, size) through `sink`, as stemkit --text with `options`.
template <class Sink>
void stream(const stemkit_stemmer* stemmer, const char* text, std::size_t size,
            const stemkit::TextOptions& options, Sink sink) {
  stemkit::Stemmer::TextStream text_stream = stemmer_of(stemmer).stream_text(sink, options);
  text_stream.write(std::string_view(text, size));
  // The whole text goes in by one write, so the stream is finished straight after it.
  text_stream.finish();
}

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
  // The shared error is made with an empty message, so its text comes from a literal here and
  // needs no memory.
  return error == &out_of_memory_error ? "out of memory" : error->message.c_str();
}

void stemkit_error_free(stemkit_error* error) {
  // The shared error is a static object, which must never reach delete. A null error may, since
  // deleting null does nothing.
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
    // `made` is a plain pointer, so a throw while taking the fingerprint has to free it here. The
    // rethrow then lets the outer handlers choose the status.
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

// Stems one word into the caller's array. *stem_size is set on success and on STEMKIT_TOO_SMALL,
// so that the caller can try again with enough room, but is left alone when the word is rejected.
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
    // The NUL is written only if there is room. For a stem of 5 bytes, a capacity of 4 gives
    // STEMKIT_TOO_SMALL, 5 gives the stem without a NUL, and 6 gives it with one.
    if (*size_made < capacity) out[*size_made] = '\0';
    return STEMKIT_OK;
  });
}

// The buffer is left zeroed, so freeing it twice does no harm and it can be appended to again.
void stemkit_buffer_free(stemkit_buffer* buffer) {
  if (buffer == nullptr) return;
  std::free(buffer->data);
  *buffer = stemkit_buffer{nullptr, 0, 0};
}

stemkit_status stemkit_stem_text(const stemkit_stemmer* stemmer, const char* text, std::size_t size,
                                 stemkit_buffer* out) {
  return stemkit_stem_text_with(stemmer, text, size, nullptr, out);
}

stemkit_status stemkit_stem_text_to(const stemkit_stemmer* stemmer, const char* text,
                                    std::size_t size, stemkit_sink sink, void* context) {
  return stemkit_stem_text_to_with(stemmer, text, size, nullptr, sink, context);
}

stemkit_status stemkit_stem_text_with(const stemkit_stemmer* stemmer, const char* text,
                                      std::size_t size, const stemkit_text_options* options,
                                      stemkit_buffer* out) {
  if ((text == nullptr && size != 0) || out == nullptr) return STEMKIT_INVALID_ARGUMENT;
  return appending(*out, [&] {
    stemkit::TextOptions text_options;
    if (!text_options_of(options, text_options)) return STEMKIT_INVALID_ARGUMENT;
    stream(stemmer, text, size, text_options, appender(*out));
    // Text that yields no output never calls the sink. The empty append then makes a buffer
    // holding just a NUL, so success always leaves `data` non-null.
    if (out->data == nullptr && !append(*out, "", 0)) return STEMKIT_OUT_OF_MEMORY;
    return STEMKIT_OK;
  });
}

stemkit_status stemkit_stem_text_to_with(const stemkit_stemmer* stemmer, const char* text,
                                         std::size_t size, const stemkit_text_options* options,
                                         stemkit_sink sink, void* context) {
  if ((text == nullptr && size != 0) || sink == nullptr) return STEMKIT_INVALID_ARGUMENT;
  // Has its own handlers instead of guarded, because Stopped needs a status of its own.
  try {
    stemkit::TextOptions text_options;
    if (!text_options_of(options, text_options)) return STEMKIT_INVALID_ARGUMENT;
    stream(stemmer, text, size, text_options, calling(sink, context));
    return STEMKIT_OK;
  } catch (const Stopped&) {
    return STEMKIT_STOPPED;
  } catch (...) {
    return STEMKIT_OUT_OF_MEMORY;
  }
}

// stemkit_segment_text casts one enumeration straight to the other, which is right only while
// their values agree.
static_assert(static_cast<int>(stemkit::TextSegment::Kind::other) == STEMKIT_SEGMENT_OTHER &&
              static_cast<int>(stemkit::TextSegment::Kind::word) == STEMKIT_SEGMENT_WORD &&
              static_cast<int>(stemkit::TextSegment::Kind::kept) == STEMKIT_SEGMENT_KEPT);

stemkit_status stemkit_segment_text(const stemkit_stemmer* stemmer, const char* text,
                                    std::size_t size, const stemkit_text_options* options,
                                    stemkit_buffer* out, stemkit_segment_sink sink, void* context) {
  if ((text == nullptr && size != 0) || out == nullptr || sink == nullptr) {
    return STEMKIT_INVALID_ARGUMENT;
  }
  return appending(*out, [&] {
    stemkit::TextOptions text_options;
    if (!text_options_of(options, text_options)) return STEMKIT_INVALID_ARGUMENT;
    const stemkit::SegmentedText segmented =
        stemmer_of(stemmer).segment_text(std::string_view(text, size), std::move(text_options));
    // The whole output is in the buffer before the first segment is reported, so the callback can
    // look at it. The offsets are passed on as segment_text gave them, with nothing added for what
    // the buffer held before.
    if (!append(*out, segmented.output.data(), segmented.output.size())) {
      return STEMKIT_OUT_OF_MEMORY;
    }
    for (const stemkit::TextSegment& run : segmented.segments) {
      const stemkit_segment segment{static_cast<stemkit_segment_kind>(run.kind), run.text_begin,
                                    run.text_end, run.output_begin, run.output_end};
      // Stopping counts as a failure to appending, so the output added by this call is cut off
      // again.
      if (sink(context, &segment) != 0) return STEMKIT_STOPPED;
    }
    return STEMKIT_OK;
  });
}

stemkit_status stemkit_stem_words(const stemkit_stemmer* stemmer, const char* const* words,
                                  const std::size_t* sizes, std::size_t count, stemkit_buffer* out,
                                  std::size_t* ends, unsigned char* accepted) {
  if (out == nullptr || (count != 0 && (words == nullptr || sizes == nullptr || ends == nullptr))) {
    return STEMKIT_INVALID_ARGUMENT;
  }
  // Every word is checked before any is stemmed, so a bad argument leaves the outputs untouched.
  for (std::size_t i = 0; i < count; ++i) {
    if (words[i] == nullptr && sizes[i] != 0) return STEMKIT_INVALID_ARGUMENT;
  }
  return appending(*out, [&] {
    std::vector<std::string_view> views;
    views.reserve(count);
    for (std::size_t i = 0; i < count; ++i) views.emplace_back(words[i], sizes[i]);
    stemkit::StemmedWords stems;
    stemmer_of(stemmer).stem_words_into(views, stems);
    const std::size_t start = out->size;
    if (!append(*out, stems.bytes().data(), stems.bytes().size())) return STEMKIT_OUT_OF_MEMORY;
    // Ends count from the start of the buffer, including what it held before. With 10 bytes
    // already there and stems of 3, 0 and 4 bytes, they are 13, 13 and 17. They are written after
    // the last step that can fail, so a failed call leaves `ends` and `accepted` as they were.
    std::size_t end = start;
    for (std::size_t i = 0; i < count; ++i) {
      end += stems[i].size();
      ends[i] = end;
      if (accepted != nullptr) accepted[i] = stems.accepted(i) ? 1 : 0;
    }
    return STEMKIT_OK;
  });
}

stemkit_status stemkit_with_case_of(const char* word, std::size_t size, const char* stem,
                                    std::size_t stem_size, char* out, std::size_t capacity) {
  if ((word == nullptr && size != 0) || (stem == nullptr && stem_size != 0) ||
      (out == nullptr && capacity != 0)) {
    return STEMKIT_INVALID_ARGUMENT;
  }
  if (capacity < stem_size) return STEMKIT_TOO_SMALL;
  return guarded([&] {
    const std::string cased =
        stemkit::with_case_of(std::string_view(word, size), std::string_view(stem, stem_size));
    // `out` may be null when the capacity is 0, so an empty result must not reach memcpy.
    if (!cased.empty()) std::memcpy(out, cased.data(), cased.size());
    if (cased.size() < capacity) out[cased.size()] = '\0';
    return STEMKIT_OK;
  });
}

stemkit_readable_forms* stemkit_readable_forms_new(const char* path, stemkit_error** error) {
  if (path == nullptr) {
    set_error(error, STEMKIT_INVALID_ARGUMENT, "no readable forms file named");
    return nullptr;
  }
  return new_readable_forms([path] { return stemkit::ReadableForms::from_file(path); }, error);
}

stemkit_readable_forms* stemkit_readable_forms_from_text(const char* text, std::size_t size,
                                                         const char* source,
                                                         stemkit_error** error) {
  if (text == nullptr && size != 0) {
    set_error(error, STEMKIT_INVALID_ARGUMENT, "no readable forms text given");
    return nullptr;
  }
  return new_readable_forms(
      [&] {
        return stemkit::ReadableForms::from_text(std::string_view(text, size),
                                                 source != nullptr ? source : "readable forms");
      },
      error);
}

void stemkit_readable_forms_free(stemkit_readable_forms* forms) {
  delete forms;
}

// There is no error parameter here: null is the sign that memory ran out.
stemkit_counter* stemkit_counter_new(void) {
  try {
    return new stemkit_counter{};
  } catch (...) {
    return nullptr;
  }
}

void stemkit_counter_free(stemkit_counter* counter) {
  delete counter;
}

stemkit_status stemkit_counter_add_text(stemkit_counter* counter, const char* text,
                                        std::size_t size) {
  if (counter == nullptr || (text == nullptr && size != 0)) return STEMKIT_INVALID_ARGUMENT;
  return guarded([&] {
    counter->counter.add_text(std::string_view(text, size));
    return STEMKIT_OK;
  });
}

stemkit_status stemkit_counter_add_word(stemkit_counter* counter, const char* word,
                                        std::size_t size, std::uint64_t times) {
  if (counter == nullptr || (word == nullptr && size != 0)) return STEMKIT_INVALID_ARGUMENT;
  return guarded([&] {
    return counter->counter.add_word(std::string_view(word, size), times) ? STEMKIT_OK
                                                                          : STEMKIT_REJECTED;
  });
}

stemkit_status stemkit_counter_merge(stemkit_counter* counter, const stemkit_counter* other) {
  // A counter cannot be merged into itself, as the call would read and change the same counts.
  if (counter == nullptr || other == nullptr || counter == other) return STEMKIT_INVALID_ARGUMENT;
  return guarded([&] {
    counter->counter.merge(other->counter);
    return STEMKIT_OK;
  });
}

std::size_t stemkit_counter_distinct_words(const stemkit_counter* counter) {
  return counter != nullptr ? counter->counter.distinct_words() : 0;
}

stemkit_status stemkit_counter_classes(const stemkit_counter* counter,
                                       const stemkit_stemmer* stemmer, int format,
                                       stemkit_buffer* out) {
  if (counter == nullptr || out == nullptr ||
      (format != STEMKIT_CLASSES_TSV && format != STEMKIT_CLASSES_JSON)) {
    return STEMKIT_INVALID_ARGUMENT;
  }
  // The text is made in full and then appended in one step, so the buffer gets all of it or none.
  return appending(*out, [&] {
    const std::string text =
        counter->counter.classes_text(stemmer_of(stemmer), format == STEMKIT_CLASSES_JSON);
    return append(*out, text.data(), text.size()) ? STEMKIT_OK : STEMKIT_OUT_OF_MEMORY;
  });
}

stemkit_status stemkit_counter_display_forms(const stemkit_counter* counter,
                                             const stemkit_stemmer* stemmer, stemkit_buffer* out) {
  if (counter == nullptr || out == nullptr) return STEMKIT_INVALID_ARGUMENT;
  return appending(*out, [&] {
    const std::string text = counter->counter.display_forms_text(stemmer_of(stemmer));
    return append(*out, text.data(), text.size()) ? STEMKIT_OK : STEMKIT_OUT_OF_MEMORY;
  });
}

stemkit_status stemkit_explain_json(const stemkit_stemmer* stemmer, const char* word,
                                    std::size_t size, int with_refusals, stemkit_buffer* out) {
  if ((word == nullptr && size != 0) || out == nullptr) return STEMKIT_INVALID_ARGUMENT;
  // guarded is enough without appending: the only write to `out` is the last step, and a failed
  // append leaves the contents as they were.
  return guarded([&] {
    const std::string json =
        stemmer_of(stemmer).explain_json(std::string_view(word, size), with_refusals != 0);
    return append(*out, json.data(), json.size()) ? STEMKIT_OK : STEMKIT_OUT_OF_MEMORY;
  });
}

stemkit_status stemkit_explain_text(const stemkit_stemmer* stemmer, const char* word,
                                    std::size_t size, int with_refusals, stemkit_buffer* out) {
  if ((word == nullptr && size != 0) || out == nullptr) return STEMKIT_INVALID_ARGUMENT;
  return guarded([&] {
    const std::string text =
        stemmer_of(stemmer).explain_text(std::string_view(word, size), with_refusals != 0);
    return append(*out, text.data(), text.size()) ? STEMKIT_OK : STEMKIT_OUT_OF_MEMORY;
  });
}

// For a stemmer the pointer lasts as long as the handle, for null as long as the program. Null is
// returned if the default fingerprint could not be made, and a later call tries again.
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
