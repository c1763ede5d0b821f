// stemkit-stem-list: reads one word a line and writes "word<TAB>stem" for each, or
// "word<TAB><TAB>rejected" for a word that stem_word rejects. Builds the frozen stem list.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "stemkit/stemmer.hpp"

namespace {

constexpr const char* program = "stemkit-stem-list";

int fail(const std::string& what, const std::string& why) {
  std::cerr << program << ": " << what << ": " << why << '\n';
  return 1;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  std::string buffer;
  std::string out;
  long long line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    // A tab, NUL or carriage return cannot be written into the list unambiguously.
    if (line.find_first_of(std::string("\t\r\0", 3)) != std::string::npos) {
      return fail("standard input", "line " + std::to_string(line_number) +
                                        " holds a tab, carriage return or NUL byte");
    }
    buffer = line;
    out = line;
    out += '\t';
    if (stemkit::stem_word(buffer.data()) == 1) {
      out += buffer.c_str();
    } else {
      out += "\trejected";
    }
    out += '\n';
    std::cout << out;
  }
  if (std::cin.bad()) return fail("standard input", std::strerror(errno));
  std::cout.flush();
  if (!std::cout) return fail("standard output", std::strerror(errno));
  return 0;
}
