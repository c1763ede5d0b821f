// Runs a program on a stream too big to hold: standard input is produced piece by piece and
// standard output handed over as it arrives. For soak tests, which also read the program's
// peak resident size.
#ifndef STEMKIT_TESTS_STREAM_PROGRAM_HPP
#define STEMKIT_TESTS_STREAM_PROGRAM_HPP

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stemkit::testing {

// Fills `buffer` with up to `capacity` bytes of input and returns how many; 0 ends the input.
using InputSource = std::function<std::size_t(char* buffer, std::size_t capacity)>;
// Takes the next bytes of standard output.
using OutputSink = std::function<void(std::string_view bytes)>;

struct StreamResult {
  std::string err;  // standard error, whole unless it passed a megabyte
  int exit_status = -1;
  int signal = 0;
  long peak_rss_kib = 0;  // the program's peak resident size, from wait4
  // Its resident size as the last of the input was handed over (the input it has not yet
  // read is in the pipe, a mebibyte at most), from /proc.
  long rss_when_input_ended_kib = 0;
};

// Runs `argv` with `source` on standard input and `sink` on standard output. Input stops
// quietly when the program closes its standard input early.
StreamResult stream_program(const std::vector<std::string>& argv, const InputSource& source,
                            const OutputSink& sink);

}  // namespace stemkit::testing

#endif  // STEMKIT_TESTS_STREAM_PROGRAM_HPP
