// Stems each word given on the command line.
#include <stemkit/stemmer.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];  // stem_word rewrites its buffer in place
    if (stemkit::stem_word(word.data()) == 1) {
      std::printf("%s -> %s\n", argv[i], word.c_str());
    } else {
      std::printf("%s is not a word\n", argv[i]);
    }
  }
}
