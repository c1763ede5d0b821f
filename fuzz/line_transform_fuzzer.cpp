// What `stemkit --words` and `--pairs` make of arbitrary bytes: the filter's per-chunk
// transform, run on the whole input and on the input cut after line feeds chosen by the
// first byte. Each line in gives one line out, its stem (or the line itself when rejected;
// --pairs: the line, a tab and the stem, empty when rejected), with a carriage return before
// the line feed dropped; cut into chunks, the output is the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_buffer.hpp"
#include "engine/transform.hpp"
#include "filter/input.hpp"
#include "filter/options.hpp"
#include "fuzz_check.hpp"
#include "stemkit/stemmer.hpp"

namespace {

using stemkit::batch::ChunkTransformer;
using stemkit::batch::Mode;

// The stem of `line`, or false when the stemmer rejects it (a NUL byte included).
bool stem_of(std::string_view line, std::string& stem) {
  if (line.find('\0') != std::string_view::npos) return false;
  std::string buffer(line);
  if (stemkit::stem_word(buffer.data()) != 1) return false;
  stem.assign(buffer.data(), std::string::traits_type::length(buffer.data()));
  return true;
}

std::string expected_output(std::string_view input, Mode mode) {
  std::string output;
  while (!input.empty()) {
    const std::size_t line_feed = input.find('\n');
    std::string_view line = input.substr(0, line_feed);
    input.remove_prefix(line_feed == std::string_view::npos ? input.size() : line_feed + 1);
    if (line_feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    std::string stem;
    const bool accepted = stem_of(line, stem);
    if (mode == Mode::words) {
      output += accepted ? stem : std::string(line);
    } else {
      output += line;
      output += '\t';
      output += stem;
    }
    output += '\n';
  }
  return output;
}

std::string transform(std::string_view chunk, bool ends_file, bool continues_line,
                      ChunkTransformer& transformer) {
  std::vector<char> data(chunk.begin(), chunk.end());
  data.push_back('\0');  // keeps data() non-null for an empty chunk
  stemkit::batch::ByteBuffer out;
  transformer.transform(data.data(), chunk.size(), {ends_file, continues_line}, out, nullptr);
  return {out.data(), out.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t seed = data[0];
  const Mode mode = (seed & 1U) != 0 ? Mode::pairs : Mode::words;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // One transformer a mode for the whole run, as a worker keeps one for all its chunks; the
  // expected output never comes from its cache.
  static ChunkTransformer words(Mode::words, false);
  static ChunkTransformer pairs(Mode::pairs, false);
  ChunkTransformer& transformer = mode == Mode::words ? words : pairs;

  const std::string expected = expected_output(input, mode);
  STEMKIT_FUZZ_CHECK(transform(input, true, false, transformer) == expected);

  // Cut where a chunk may end, as stemkit cuts its input in these modes: after line feeds
  // and after bytes that make a line rejected, so also inside lines.
  std::string joined;
  std::uint32_t state = seed;
  std::size_t start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const bool last = i + 1 == input.size();
    state = state * 1103515245U + 12345U;
    if (last ||
        (stemkit::batch::chunk_may_end_after(mode, input[i]) && ((state >> 16U) & 3U) == 0)) {
      const bool continues_line = start != 0 && input[start - 1] != '\n';
      joined += transform(input.substr(start, i + 1 - start), last, continues_line, transformer);
      start = i + 1;
    }
  }
  STEMKIT_FUZZ_CHECK(joined == expected);
  return 0;
}
