#include "query_loop.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "stemkit/stemmer.hpp"

namespace stemkit::console {
namespace {

constexpr const char* program_name = "stemkit-query";
constexpr const char* prompt = "Query-> ";
constexpr std::size_t line_buffer_size = 300;  // a word of up to 299 bytes and its NUL
constexpr std::size_t output_buffer_size = std::size_t{1} << 16;

enum class LineKind {
  word,          // the buffer holds a NUL-terminated line of 1 to 299 bytes, NUL-free
  rejected,      // too long, or holding a NUL byte: not a word, but not the end either
  empty,         // ends the dialogue
  end_of_input,  // nothing was left to read
  read_error,
};

// Reads one line into `buffer`, dropping its line feed and a carriage return right before
// it. A longer line is read to its end but never stored past the buffer.
LineKind read_line(std::FILE* in, char (&buffer)[line_buffer_size]) {
  std::size_t length = 0;
  bool holds_nul = false;
  int previous = EOF;
  int byte = 0;
  while ((byte = getc_unlocked(in)) != EOF && byte != '\n') {
    if (length < line_buffer_size) buffer[length] = static_cast<char>(byte);
    holds_nul = holds_nul || byte == '\0';
    ++length;
    previous = byte;
  }
  if (byte == EOF) {
    if (std::ferror(in) != 0) return LineKind::read_error;
    if (length == 0) return LineKind::end_of_input;
  } else if (previous == '\r') {
    --length;
  }
  if (length == 0) return LineKind::empty;
  if (length >= line_buffer_size || holds_nul) return LineKind::rejected;
  buffer[length] = '\0';
  return LineKind::word;
}

// Says what failed on standard error and gives the exit status for it. A reader that has
// gone away is not an error worth a message.
int report_failure(const char* what, int error) {
  if (error == EPIPE) return EXIT_FAILURE;
  std::fprintf(stderr, "%s: %s: %s\n", program_name, what, std::strerror(error));
  return EXIT_FAILURE;
}

}  // namespace

int run_query_loop(std::FILE* in, std::FILE* out, bool interactive) {
  char line[line_buffer_size];
  for (;;) {
    if (std::fputs(prompt, out) == EOF || (interactive && std::fflush(out) == EOF)) break;
    const LineKind kind = read_line(in, line);
    if (kind == LineKind::read_error) {
      const int error = errno;
      std::fflush(out);
      return report_failure("standard input", error);
    }
    if (kind == LineKind::empty || kind == LineKind::end_of_input) break;
    if (kind == LineKind::word && stem_word(line) == 1) {
      if (std::fprintf(out, "Stemmed word: %s\n", line) < 0 ||
          (interactive && std::fflush(out) == EOF)) {
        break;
      }
    }
  }
  if (std::fflush(out) == EOF || std::ferror(out) != 0) {
    return report_failure("standard output", errno);
  }
  return EXIT_SUCCESS;
}

void query_loop() {
  // Die quietly of a closed pipe even if our parent ignored the signal.
  std::signal(SIGPIPE, SIG_DFL);
  const bool interactive = isatty(STDOUT_FILENO) == 1;
  if (!interactive) std::setvbuf(stdout, nullptr, _IOFBF, output_buffer_size);
  std::exit(run_query_loop(stdin, stdout, interactive));
}

}  // namespace stemkit::console
