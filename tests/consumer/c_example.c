/* The C API from an installed stemkit: a word in place and into a buffer, many words at
   once, running text into a growable buffer and through a callback, with options, explain,
   conflation classes, fingerprints and list errors. */
#include <stdio.h>
#include <string.h>

#include <stemkit/stemkit.h>

/* Returns 0 when all the bytes were written and 1 otherwise, which reports the failure to the
   caller. */
static int print_piece(void* context, const char* bytes, size_t size) {
  (void)context;
  return fwrite(bytes, 1, size, stdout) == size ? 0 : 1;
}

/* Each run of a text and what it became: the output is in the buffer given as context. */
static int print_segment(void* context, const stemkit_segment* segment) {
  static const char* const kinds[] = {"other", "word", "kept"};
  const stemkit_buffer* out = (const stemkit_buffer*)context;
  /* The bytes of a run do not end in a zero, so the length goes in as the precision, which printf
     takes as an int. */
  printf("%s %d-%d \"%.*s\"\n", kinds[segment->kind], (int)segment->text_begin,
         (int)segment->text_end, (int)(segment->output_end - segment->output_begin),
         out->data + segment->output_begin);
  return 0;
}

int main(void) {
  /* An array, not a pointer to a literal, because stemkit_stem rewrites the word where it lies. */
  char word[] = "Generalizations";
  char stem[64];
  size_t stem_size = 0;
  const char* text = "The ponies were running.\n";
  stemkit_buffer out = {NULL, 0, 0};
  stemkit_error* error = NULL;
  stemkit_stemmer* stemmer;
  const char* words[] = {"ponies", "don't", "Connected"};
  size_t sizes[] = {6, 5, 9};
  size_t ends[3];
  unsigned char accepted[3];
  size_t i;
  size_t begin = 0;
  stemkit_text_options options = {sizeof(stemkit_text_options), STEMKIT_KEEP_CASE, NULL};
  stemkit_counter* counter = stemkit_counter_new();

  /* The order in which the arguments are evaluated does not matter: word passes only a pointer,
     and printf reads its bytes after stemkit_stem has returned. */
  printf("%d %s\n", stemkit_stem(word), word);
  if (stemkit_stem_word(NULL, "hoping", 6, stem, sizeof stem, &stem_size) == STEMKIT_OK) {
    printf("%.*s\n", (int)stem_size, stem);
  }
  if (stemkit_stem_word(NULL, "don't", 5, stem, sizeof stem, &stem_size) == STEMKIT_REJECTED) {
    printf("don't is not a word\n");
  }
  if (stemkit_stem_text(NULL, text, strlen(text), &out) == STEMKIT_OK) fputs(out.data, stdout);
  if (stemkit_stem_text_to(NULL, text, strlen(text), print_piece, NULL) != STEMKIT_OK) return 1;
  out.size = 0;
  if (stemkit_explain_json(NULL, "cats", 4, 0, &out) == STEMKIT_OK) fputs(out.data, stdout);

  /* Set back to 0 so that the stems start at the front of the buffer, as begin does. */
  out.size = 0;
  if (stemkit_stem_words(NULL, words, sizes, 3, &out, ends, accepted) != STEMKIT_OK) return 1;
  for (i = 0; i < 3; ++i) {
    if (accepted[i]) {
      printf("%s -> %.*s\n", words[i], (int)(ends[i] - begin), out.data + begin);
    } else {
      printf("%s is not a word\n", words[i]);
    }
    /* Moves on after a refused word as well, since ends has an entry for each word. */
    begin = ends[i];
  }
  out.size = 0;
  if (stemkit_stem_text_with(NULL, text, strlen(text), &options, &out) == STEMKIT_OK) {
    fputs(out.data, stdout);
  }
  /* The test for NULL comes first, so that neither call gets a missing counter. */
  if (counter == NULL || stemkit_counter_add_text(counter, text, strlen(text)) != STEMKIT_OK ||
      stemkit_counter_add_word(counter, "runs", 4, 2) != STEMKIT_OK) {
    return 1;
  }
  out.size = 0;
  /* 20 counts bytes, not characters: the accented letter takes two. The buffer is passed twice,
     once to receive the output and once as the context from which print_segment reads it. */
  if (stemkit_segment_text(NULL, "Mice, caf\xc3\xa9s running", 20, NULL, &out, print_segment,
                           &out) != STEMKIT_OK) {
    return 1;
  }
  out.size = 0;
  if (stemkit_counter_classes(counter, NULL, STEMKIT_CLASSES_TSV, &out) == STEMKIT_OK) {
    fputs(out.data, stdout);
  }
  stemkit_counter_free(counter);
  stemkit_buffer_free(&out);
  /* Prints 1 if the fingerprint begins with sk1-, as strncmp gives 0 for equal bytes. */
  printf("%d\n", strncmp(stemkit_fingerprint(NULL), "sk1-", 4) == 0);

  stemmer = stemkit_stemmer_new(NULL, "/nonexistent/overrides.txt", &error);
  if (stemmer == NULL) {
    /* The status and message are read from the error before it is freed. */
    printf("status %d: %s\n", (int)stemkit_error_status(error), stemkit_error_message(error));
    stemkit_error_free(error);
  }
  stemkit_stemmer_free(stemmer);
  return 0;
}
