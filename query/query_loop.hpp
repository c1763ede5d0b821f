// The interactive dialogue of stemkit-query: a prompt, one word a line, one stem a line.
#ifndef STEMKIT_QUERY_LOOP_HPP
#define STEMKIT_QUERY_LOOP_HPP

#include <cstdio>

namespace stemkit::console {

// Prompts on `out`, reads one word a line from `in` and writes the stem of each accepted
// word, until an empty line or the end of input. `interactive` hands every print to `out`
// at once. Read and write failures are reported on standard error. Returns the exit status.
int run_query_loop(std::FILE* in, std::FILE* out, bool interactive);

// Runs the dialogue on standard input and output and ends the process with its status.
[[noreturn]] void query_loop();

}  // namespace stemkit::console

#endif  // STEMKIT_QUERY_LOOP_HPP
