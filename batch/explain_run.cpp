/*
 * Explains how words are stemmed, as JSON or text, taking them from the command's inputs or, when
 * there are none, from the lines of standard input. Explanations gather in the Explainer's buffer
 * and are flushed to the destination, which is committed only after everything is written. On a
 * failed read or write the output is discarded, so a regular file that was to be replaced stays as
 * it was.
 */
#include "explain_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "atomic_destination.hpp"
#include "trace_render.hpp"

namespace stemkit::batch {
namespace {

constexpr std::size_t flush_bytes = std::size_t{64} << 10;

class Explainer {
 public:
  // Keeps references to all three arguments, which must outlive it. Empty lists become null, so
  // explain_word is told there are none.
  Explainer(const Options& options, const lexicon::Lexicon& lexicon, AtomicDestination& output)
      : options_(options), lexicon_(lexicon.empty() ? nullptr : &lexicon), output_(output) {}

  void explain(std::string_view word) {
    const explain::Explanation explanation =
        explain::explain_word(word, lexicon_, options_.refused);
    if (options_.json) {
      explain::append_explanation_json(text_, explanation);
    } else {
      explain::append_explanation_text(text_, explanation);
    }
  }

  // Writes what is pending; false (errno set) when writing failed.
  bool flush() {
    const bool written = output_.write_all(text_.data(), text_.size());
    text_.clear();
    return written;
  }

  [[nodiscard]] std::size_t pending() const { return text_.size(); }

 private:
  const Options& options_;
  const lexicon::Lexicon* lexicon_;
  AtomicDestination& output_;
  std::string text_;
};

// Explains each line of standard input as it arrives, so that answers to a person typing
// come at once. A carriage return before a line feed is dropped, as in --words. Returns 0,
// or the errno value of a failed read (-1 when a write failed, errno set).
int explain_input_lines(Explainer& explainer) {
  std::string carry;
  char block[flush_bytes];
  while (true) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    std::string_view rest(block, static_cast<std::size_t>(got));
    for (std::size_t newline = rest.find('\n'); newline != std::string_view::npos;
         newline = rest.find('\n')) {
      std::string_view line = rest.substr(0, newline);
      // A line split between two reads is joined here: "run" carried over and "ning" from this
      // block give "running". `line` then points into `carry`, which may be cleared only after
      // explain().
      if (!carry.empty()) {
        carry.append(line);
        line = carry;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      explainer.explain(line);
      carry.clear();
      rest.remove_prefix(newline + 1);
    }
    carry.append(rest);
    // Flushed after every read, however little is pending, so that answers do not wait for more
    // input.
    if (!explainer.flush()) return -1;
  }
  // The last line may lack its line feed. A carriage return at its end is then kept.
  if (!carry.empty()) explainer.explain(carry);
  return explainer.flush() ? 0 : -1;
}

void report(const std::string& what, int error) {
  std::fprintf(stderr, "stemkit: %s: %s\n", lexicon::printable(what).c_str(), std::strerror(error));
}

}  // namespace

int run_explain(const Options& options, const lexicon::Lexicon& lexicon) {
  AtomicDestination output;
  std::string error;
  if (!output.open(options.output_path, error)) {
    std::fprintf(stderr, "stemkit: %s\n", error.c_str());
    return 1;
  }
  Explainer explainer(options, lexicon, output);
  if (options.inputs.empty()) {
    const int failure = explain_input_lines(explainer);
    if (failure != 0) {
      // The sign tells the sides apart: positive is the read's own errno value, while -1 leaves
      // the write's error in errno.
      if (failure > 0) {
        report("standard input", failure);
      } else {
        report(output.name(), errno);
      }
      output.discard();
      return 1;
    }
  } else {
    for (const std::string& word : options.inputs) {
      explainer.explain(word);
      // Bounds the memory used for many words by writing whenever 65536 bytes or more are pending.
      if (explainer.pending() >= flush_bytes && !explainer.flush()) {
        report(output.name(), errno);
        output.discard();
        return 1;
      }
    }
    if (!explainer.flush()) {
      report(output.name(), errno);
      output.discard();
      return 1;
    }
  }
  if (!output.commit(error)) {
    std::fprintf(stderr, "stemkit: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace stemkit::batch
