// stemkit-query: the interactive dialogue, or its help or version.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "query_loop.hpp"

#ifndef STEMKIT_VERSION
#error "STEMKIT_VERSION must be defined by the build"
#endif

namespace {

constexpr std::string_view help_text =
    "stemkit-query: stem English words typed one a line.\n"
    "\n"
    "usage: stemkit-query [--help | --version]\n"
    "\n"
    "Prompts with 'Query-> ', reads one word a line from standard input and answers each\n"
    "word the stemmer accepts with 'Stemmed word: ' and its stem. An empty line, or the end\n"
    "of input, ends the dialogue. Words are ASCII letters, at most 299 bytes a line.\n"
    "\n"
    "  --help     Print this help and exit.\n"
    "  --version  Print the version and exit.\n"
    "\n"
    "For a whole file or running text, use stemkit.\n";

// Prints `text` and gives the exit status: 1 when standard output cannot take it.
int print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "stemkit-query: standard output: %s\n", std::strerror(errno));
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version, wherever they stand, answer and end; other arguments are ignored.
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return print(help_text);
    version = version || argument == "--version";
  }
  if (version) return print(std::string("stemkit-query ") + STEMKIT_VERSION + "\n");
  stemkit::console::query_loop();
}
