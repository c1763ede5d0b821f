// stemkit-query's dialogue on arbitrary standard input, run in-process through the loop
// main runs, reading from memory and writing to memory. The output must be prompts and
// well-formed result lines only, one prompt for each line read and one before the end, and
// each word line must be answered exactly when stem_word accepts it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "query/query_loop.hpp"
#include "stemkit/stemmer.hpp"

namespace {

constexpr std::string_view prompt = "Query-> ";
constexpr std::string_view result_start = "Stemmed word: ";
constexpr std::size_t longest_word = 299;

struct LoopRun {
  int status = -1;
  std::string output;
};

LoopRun run_loop(std::string_view input, bool interactive) {
  // fmemopen reads the bytes as they are, NULs included; the spare byte keeps the buffer
  // non-null for empty input.
  std::vector<char> input_bytes(input.begin(), input.end());
  input_bytes.push_back('\0');
  std::FILE* in = fmemopen(input_bytes.data(), input.size(), "r");
  char* output_bytes = nullptr;
  std::size_t output_size = 0;
  std::FILE* out = open_memstream(&output_bytes, &output_size);
  STEMKIT_FUZZ_CHECK(in != nullptr && out != nullptr);
  LoopRun run;
  run.status = stemkit::console::run_query_loop(in, out, interactive);
  std::fclose(in);
  std::fclose(out);
  run.output.assign(output_bytes, output_size);
  std::free(output_bytes);  // open_memstream allocates with malloc
  return run;
}

// What the dialogue must print for `input`, and how many lines it must read.
std::string expected_dialogue(std::string_view input, std::size_t& lines_read) {
  std::string output;
  lines_read = 0;
  std::size_t position = 0;
  for (;;) {
    output += prompt;
    if (position == input.size()) break;  // the end of input
    const std::size_t line_feed = input.find('\n', position);
    const bool terminated = line_feed != std::string_view::npos;
    std::string_view line =
        input.substr(position, (terminated ? line_feed : input.size()) - position);
    position = terminated ? line_feed + 1 : input.size();
    if (terminated && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // an empty line ends the dialogue
    ++lines_read;
    if (line.size() > longest_word || line.find('\0') != std::string_view::npos) continue;
    std::string word(line);
    if (stemkit::stem_word(word.data()) == 1) {
      output += result_start;
      output += word.c_str();
      output += '\n';
    }
  }
  return output;
}

// Counts the prompts of an output made of prompts and "Stemmed word: <letters>\n" lines,
// each result right after a prompt; returns false for anything else.
bool count_prompts(std::string_view output, std::size_t& prompts) {
  prompts = 0;
  bool after_prompt = false;
  while (!output.empty()) {
    if (output.substr(0, prompt.size()) == prompt) {
      output.remove_prefix(prompt.size());
      ++prompts;
      after_prompt = true;
      continue;
    }
    if (!after_prompt || output.substr(0, result_start.size()) != result_start) return false;
    output.remove_prefix(result_start.size());
    std::size_t letters = 0;
    while (letters < output.size() && output[letters] >= 'a' && output[letters] <= 'z') ++letters;
    if (letters == output.size() || output[letters] != '\n') return false;
    output.remove_prefix(letters + 1);
    after_prompt = false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const LoopRun buffered = run_loop(input, false);
  STEMKIT_FUZZ_CHECK(buffered.status == EXIT_SUCCESS);

  std::size_t prompts = 0;
  STEMKIT_FUZZ_CHECK(count_prompts(buffered.output, prompts));
  std::size_t lines_read = 0;
  const std::string expected = expected_dialogue(input, lines_read);
  STEMKIT_FUZZ_CHECK(prompts == lines_read + 1);
  STEMKIT_FUZZ_CHECK(buffered.output == expected);

  // Flushing after every print changes when bytes leave, never which.
  const LoopRun interactive = run_loop(input, true);
  STEMKIT_FUZZ_CHECK(interactive.status == EXIT_SUCCESS);
  STEMKIT_FUZZ_CHECK(interactive.output == buffered.output);
  return 0;
}
