// Writes stemkit's shell completions into a directory, for the build to install:
//   stemkit-completions DIRECTORY  ->  DIRECTORY/stemkit.bash, _stemkit, stemkit.fish
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "filter/completions.hpp"

// Returns 2 for a wrong number of arguments and 1 at the first file that cannot be written,
// leaving those written before it in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: stemkit-completions DIRECTORY\n", stderr);
    return 2;
  }
  const std::string directory = argv[1];
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"stemkit.bash", stemkit::batch::bash_completion()},
      {"_stemkit", stemkit::batch::zsh_completion()},
      {"stemkit.fish", stemkit::batch::fish_completion()},
  };
  for (const auto& file : files) {
    const std::string path = directory + "/" + file.name;
    std::ofstream out(path, std::ios::binary);
    out << file.text;
    // Closing flushes what is still buffered, so the one check after it catches a failed open, a
    // failed write and a full disk alike.
    out.close();
    if (!out) {
      std::fprintf(stderr, "stemkit-completions: %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
