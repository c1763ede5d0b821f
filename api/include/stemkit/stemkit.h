/* stemkit's C API: C99, for C and for any language with a C foreign-function interface.
   Link with `pkg-config --libs stemkit` (a static libstemkit also needs the C++ runtime:
   `pkg-config --static --libs stemkit`).

   Every function returns a status or a value that says what happened; none throws, aborts
   or lets an allocation failure through as anything but STEMKIT_OUT_OF_MEMORY. A stemmer may
   be used by any number of threads at once. */
#ifndef STEMKIT_STEMKIT_H
#define STEMKIT_STEMKIT_H

#include <stddef.h>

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

/* Why word[0, size) gets its stem, as one line of `stemkit --explain --json` (with the rows
   refused on the way when `with_refusals` is nonzero), appended to `out`. */
STEMKIT_C_API stemkit_status stemkit_explain_json(const stemkit_stemmer* stemmer, const char* word,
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
