/* stemkit's C API: C99, for C and for any language with a C foreign-function interface.
   Link with `pkg-config --libs stemkit` (a static libstemkit also needs the C++ runtime:
   `pkg-config --static --libs stemkit`).

   Every function returns a status or a value that says what happened; none throws, aborts
   or lets an allocation failure through as anything but STEMKIT_OUT_OF_MEMORY. A stemmer may
   be used by any number of threads at once. */
#ifndef STEMKIT_STEMKIT_H
#define STEMKIT_STEMKIT_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define STEMKIT_C_API __attribute__((visibility("default")))
#else
#define STEMKIT_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum stemkit_status {
  STEMKIT_OK = 0,
  STEMKIT_REJECTED = 1,  /* the word holds a byte that is not an ASCII letter */
  STEMKIT_TOO_SMALL = 2, /* the caller's buffer is too small: *stem_size says how large */
  STEMKIT_BAD_LIST = 3,  /* a list cannot be read or holds a malformed line */
  STEMKIT_OUT_OF_MEMORY = 4,
  STEMKIT_STOPPED = 5,         /* the caller's callback asked to stop */
  STEMKIT_INVALID_ARGUMENT = 6 /* a null pointer where one is needed */
} stemkit_status;

/* Stems the NUL-terminated `word` in place: 1 stemmed, 0 rejected (as stemkit::stem_word). */
STEMKIT_C_API int stemkit_stem(char* word);

/* "MAJOR.MINOR.PATCH". */
STEMKIT_C_API const char* stemkit_version(void);

/* An error: a status and a message such as "FILE:LINE: reason". */
typedef struct stemkit_error stemkit_error;
STEMKIT_C_API stemkit_status stemkit_error_status(const stemkit_error* error);
STEMKIT_C_API const char* stemkit_error_message(const stemkit_error* error);
STEMKIT_C_API void stemkit_error_free(stemkit_error* error);

/* A stemmer with protect and override lists read from files (NULL or "": no such list). On
   failure returns NULL and, when `error` is not NULL, sets *error (free it). */
typedef struct stemkit_stemmer stemkit_stemmer;
STEMKIT_C_API stemkit_stemmer* stemkit_stemmer_new(const char* protect_path,
                                                   const char* override_path,
                                                   stemkit_error** error);
STEMKIT_C_API void stemkit_stemmer_free(stemkit_stemmer* stemmer);

/* Stems word[0, size) with the stemmer's lists (NULL stemmer: the tables alone) into
   out[0, capacity), allocating nothing. STEMKIT_OK: the stem is out[0, *stem_size), and a NUL
   follows when there is room. STEMKIT_TOO_SMALL: *stem_size is the room that will do.
   STEMKIT_REJECTED: out holds nothing useful. */
STEMKIT_C_API stemkit_status stemkit_stem_word(const stemkit_stemmer* stemmer, const char* word,
                                               size_t size, char* out, size_t capacity,
                                               size_t* stem_size);

/* A buffer the library grows with realloc: start it zeroed ({NULL, 0, 0}); free its data
   with stemkit_buffer_free. Output is appended; a NUL follows it (not counted in size). */
typedef struct stemkit_buffer {
  char* data;
  size_t size;
  size_t capacity;
} stemkit_buffer;
STEMKIT_C_API void stemkit_buffer_free(stemkit_buffer* buffer);

/* Running text, byte for byte as `stemkit --text` makes it with the same lists. */
STEMKIT_C_API stemkit_status stemkit_stem_text(const stemkit_stemmer* stemmer, const char* text,
                                               size_t size, stemkit_buffer* out);
/* The same through a callback, called in order with pieces of the output; a nonzero return
   stops the work with STEMKIT_STOPPED. */
typedef int (*stemkit_sink)(void* context, const char* bytes, size_t size);
STEMKIT_C_API stemkit_status stemkit_stem_text_to(const stemkit_stemmer* stemmer, const char* text,
                                                  size_t size, stemkit_sink sink, void* context);

/* Many words at once through the stem cache: words[i] is words[i][0, sizes[i]). The stems
   are appended to `out` one after another; ends[i] (count entries) is where stem i ends in
   out->data, so stem i is out->data[i == 0 ? the size `out` had : ends[i - 1], ends[i]).
   A rejected word adds no bytes and, when `accepted` is not NULL, sets accepted[i] to 0
   (1 otherwise). On an error `out` keeps what it had. */
STEMKIT_C_API stemkit_status stemkit_stem_words(const stemkit_stemmer* stemmer,
                                                const char* const* words, const size_t* sizes,
                                                size_t count, stemkit_buffer* out, size_t* ends,
                                                unsigned char* accepted);

/* `stem` in the case of word[0, size), as stemkit --keep-case writes it ("Running", "run":
   "Run"), into out[0, capacity): stem_size bytes and a NUL when there is room.
   STEMKIT_TOO_SMALL when capacity < stem_size. */
STEMKIT_C_API stemkit_status stemkit_with_case_of(const char* word, size_t size, const char* stem,
                                                  size_t stem_size, char* out, size_t capacity);

/* A map from stems to readable forms, as stemkit --readable MAP reads it (lines
   "stem<TAB>form<TAB>count"); immutable, usable from any number of threads. On failure NULL
   and, when `error` is not NULL, *error (STEMKIT_BAD_LIST, "FILE:LINE: reason"). */
typedef struct stemkit_readable_forms stemkit_readable_forms;
STEMKIT_C_API stemkit_readable_forms* stemkit_readable_forms_new(const char* path,
                                                                 stemkit_error** error);
/* The same from the text of such a file; `source` (NULL: "readable forms") names it in errors. */
STEMKIT_C_API stemkit_readable_forms* stemkit_readable_forms_from_text(const char* text,
                                                                       size_t size,
                                                                       const char* source,
                                                                       stemkit_error** error);
STEMKIT_C_API void stemkit_readable_forms_free(stemkit_readable_forms* forms);

/* How running text is stemmed. Set `size` to sizeof(stemkit_text_options): fields added in
   later versions go at the end, and the library reads only the first `size` bytes, so a
   program built against an older header keeps working. Zeroed, it is the default. */
#define STEMKIT_KEEP_CASE 1u /* flags: each stem in its word's case (--keep-case) */
typedef struct stemkit_text_options {
  size_t size;
  unsigned flags;
  /* NULL, or the readable forms stems are written as (--readable); it must outlive the call */
  const stemkit_readable_forms* readable;
} stemkit_text_options;

/* stemkit_stem_text and stemkit_stem_text_to with options (NULL: the defaults), as
   `stemkit --text [--keep-case] [--readable MAP]`. STEMKIT_INVALID_ARGUMENT when
   options->size is smaller than its first two fields or `flags` holds an unknown bit. */
STEMKIT_C_API stemkit_status stemkit_stem_text_with(const stemkit_stemmer* stemmer,
                                                    const char* text, size_t size,
                                                    const stemkit_text_options* options,
                                                    stemkit_buffer* out);
STEMKIT_C_API stemkit_status stemkit_stem_text_to_with(const stemkit_stemmer* stemmer,
                                                       const char* text, size_t size,
                                                       const stemkit_text_options* options,
                                                       stemkit_sink sink, void* context);

/* One run of running text and what the text rule made of it (stemkit::TextSegment): its
   bytes text[text_begin, text_end) became output[output_begin, output_end). */
typedef enum stemkit_segment_kind {
  STEMKIT_SEGMENT_OTHER = 0, /* bytes between words: copied, but a CR right before a LF */
  STEMKIT_SEGMENT_WORD = 1,  /* a word of ASCII letters: its stem */
  STEMKIT_SEGMENT_KEPT = 2   /* a word holding other letters or bytes not UTF-8: copied */
} stemkit_segment_kind;
typedef struct stemkit_segment {
  stemkit_segment_kind kind;
  size_t text_begin;
  size_t text_end;
  size_t output_begin;
  size_t output_end;
} stemkit_segment;
/* Called with each run in order; a nonzero return stops the work with STEMKIT_STOPPED. */
typedef int (*stemkit_segment_sink)(void* context, const stemkit_segment* segment);
/* stemkit_stem_text_with's output appended to `out`, then each run of the text handed to
   `sink`, which may read the output in `out` (its offsets counted from where `out` ended
   before the call). On an error, or when the sink stops it, `out` keeps what it had. */
STEMKIT_C_API stemkit_status stemkit_segment_text(const stemkit_stemmer* stemmer, const char* text,
                                                  size_t size, const stemkit_text_options* options,
                                                  stemkit_buffer* out, stemkit_segment_sink sink,
                                                  void* context);

/* Counts words for conflation classes, as stemkit --classes does; one thread at a time.
   NULL only when memory ran out. */
typedef struct stemkit_counter stemkit_counter;
STEMKIT_C_API stemkit_counter* stemkit_counter_new(void);
STEMKIT_C_API void stemkit_counter_free(stemkit_counter* counter);
/* The words of running text, as `stemkit --text --classes` finds them. */
STEMKIT_C_API stemkit_status stemkit_counter_add_text(stemkit_counter* counter, const char* text,
                                                      size_t size);
/* word[0, size) `times` times; STEMKIT_REJECTED (nothing counted) for an empty word or one
   holding a byte that is not an ASCII letter. */
STEMKIT_C_API stemkit_status stemkit_counter_add_word(stemkit_counter* counter, const char* word,
                                                      size_t size, uint64_t times);
/* Adds `other`'s counts to `counter`, a different counter (counts made apart, by threads or
   processes, combine). */
STEMKIT_C_API stemkit_status stemkit_counter_merge(stemkit_counter* counter,
                                                   const stemkit_counter* other);
STEMKIT_C_API size_t stemkit_counter_distinct_words(const stemkit_counter* counter);
/* The classes, each word stemmed by `stemmer` (NULL: the tables alone), appended to `out` as
   `stemkit --classes` writes them ("stem<TAB>total<TAB>word:count,..." lines) or, with
   STEMKIT_CLASSES_JSON, as `stemkit --classes --json` does. */
#define STEMKIT_CLASSES_TSV 0
#define STEMKIT_CLASSES_JSON 1
STEMKIT_C_API stemkit_status stemkit_counter_classes(const stemkit_counter* counter,
                                                     const stemkit_stemmer* stemmer, int format,
                                                     stemkit_buffer* out);
/* Each stem's display form, as `stemkit --display-forms` writes them
   ("stem<TAB>form<TAB>count" lines, by stem): the text stemkit_readable_forms_from_text reads. */
STEMKIT_C_API stemkit_status stemkit_counter_display_forms(const stemkit_counter* counter,
                                                           const stemkit_stemmer* stemmer,
                                                           stemkit_buffer* out);

/* Why word[0, size) gets its stem, as one line of `stemkit --explain --json` (with the rows
   refused on the way when `with_refusals` is nonzero), appended to `out`. */
STEMKIT_C_API stemkit_status stemkit_explain_json(const stemkit_stemmer* stemmer, const char* word,
                                                  size_t size, int with_refusals,
                                                  stemkit_buffer* out);

/* The same as `stemkit --explain` writes it: lines, each ending in a line feed. */
STEMKIT_C_API stemkit_status stemkit_explain_text(const stemkit_stemmer* stemmer, const char* word,
                                                  size_t size, int with_refusals,
                                                  stemkit_buffer* out);

/* A short printable string for the tables and what the lists decide (NULL: the tables
   alone); it lives as long as the stemmer (NULL's, as long as the program). NULL only when
   memory ran out. */
STEMKIT_C_API const char* stemkit_fingerprint(const stemkit_stemmer* stemmer);

#ifdef __cplusplus
}
#endif

#endif /* STEMKIT_STEMKIT_H */
