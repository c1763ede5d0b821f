// Runs a program the way a user would, through pipes or a pseudo-terminal, for end-to-end
// tests.
#ifndef STEMKIT_TESTS_RUN_PROGRAM_HPP
#define STEMKIT_TESTS_RUN_PROGRAM_HPP

#include <string>
#include <vector>

namespace stemkit::testing {

struct ProgramResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // set when the program exited
  int signal = 0;        // set when a signal ended it
};

struct ProgramOptions {
  // Standard input comes from this file instead of `input` when set ("/dev/null", ...).
  std::string stdin_path;
  // Standard output goes to this file instead of a pipe when set ("/dev/full", ...).
  std::string stdout_path;
  // Standard input is closed instead of connected.
  bool close_stdin = false;
};

// Runs `argv` with `input` on standard input and collects both outputs.
ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input,
                          const ProgramOptions& options = {});

// Runs `argv` on a pseudo-terminal (standard input, output and error), waits until the
// terminal shows `wait_for`, then types `keystrokes`. Returns everything the terminal showed.
ProgramResult run_on_terminal(const std::vector<std::string>& argv, const std::string& wait_for,
                              const std::string& keystrokes);

// Runs `argv` with standard output and error on a pseudo-terminal and standard input a pipe
// kept open, with nothing in it, until the terminal shows `wait_for` or `patience` seconds
// pass; then `input` is sent and the pipe closed. `shown_before_input` says whether the
// terminal showed `wait_for` before any input was sent.
struct PipedInputTerminalRun {
  ProgramResult result;
  bool shown_before_input = false;
};
PipedInputTerminalRun run_on_terminal_with_piped_input(const std::vector<std::string>& argv,
                                                       const std::string& wait_for,
                                                       const std::string& input, int patience = 5);

// What a terminal shows after receiving `shown`: its lines, each without trailing blanks, and
// no empty lines at the end. Carriage returns, line feeds, backspaces and the erasing of the
// rest of a line (ESC [ K) act as on a terminal; other escape sequences show nothing.
std::string screen_of(const std::string& shown);

}  // namespace stemkit::testing

#endif  // STEMKIT_TESTS_RUN_PROGRAM_HPP
