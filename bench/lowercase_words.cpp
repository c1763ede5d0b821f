// The baseline for stemkit's benchmark: tokenises, lower-cases and writes, with no stemming.
// Reads standard input and writes each maximal run of ASCII letters, lower-cased, one a line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t block_bytes = std::size_t{1} << 20;

bool write_all(const char* data, std::size_t size) {
  while (size != 0) {
    const ssize_t put = write(STDOUT_FILENO, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool is_letter(unsigned char byte) {
  return static_cast<unsigned>((byte | 0x20) - 'a') < 26u;
}

}  // namespace

int main() {
  std::vector<char> in(block_bytes);
  // A word is at most a block long plus what was carried over, and each byte of input gives
  // at most two of output.
  std::vector<char> out(2 * block_bytes + 2);
  std::vector<char> word;  // a word cut by the end of a block
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, in.data(), in.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      std::perror("lowercase_words: standard input");
      return EXIT_FAILURE;
    }
    const auto size = static_cast<std::size_t>(got);
    char* to = out.data();
    std::size_t i = 0;
    if (!word.empty()) {  // finish the word the last block ended in
      for (; i < size && is_letter(static_cast<unsigned char>(in[i])); ++i) {
        word.push_back(static_cast<char>(in[i] | 0x20));
      }
      if (i < size || size == 0) {
        word.push_back('\n');
        if (!write_all(word.data(), word.size())) return EXIT_FAILURE;
        word.clear();
      }
    }
    while (i < size) {
      while (i < size && !is_letter(static_cast<unsigned char>(in[i]))) ++i;
      const std::size_t start = i;
      while (i < size && is_letter(static_cast<unsigned char>(in[i]))) {
        *to++ = static_cast<char>(in[i++] | 0x20);
      }
      if (i == size && start != i) {  // may go on in the next block
        to -= i - start;
        word.assign(in.data() + start, in.data() + i);
        for (char& byte : word) byte = static_cast<char>(byte | 0x20);
      } else if (start != i) {
        *to++ = '\n';
      }
    }
    if (!write_all(out.data(), static_cast<std::size_t>(to - out.data()))) {
      std::perror("lowercase_words: standard output");
      return EXIT_FAILURE;
    }
    if (size == 0) return EXIT_SUCCESS;
  }
}
