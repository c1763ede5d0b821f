/*
 * Explains words one by one, from the arguments or from standard input, and writes the results to
 * the chosen output. Both reading functions hand words to one Explainer, which gathers text in
 * memory until flush() passes it to the destination. Failures travel back as an optional Failure
 * to run_explain, which alone reports them and then commits or discards the output.
 */
#include "explain_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_destination.hpp"
#include "bytes/bytes.hpp"
#include "explain/trace_render.hpp"
#include "failure.hpp"

namespace stemkit::batch {
namespace {

// Both the size of a read from standard input and the amount of pending text at which
// explain_words writes.
constexpr std::size_t flush_bytes = std::size_t{64} << 10;

// Keeps references to the options and the output and a pointer to the lexicon, so all three must
// outlive it. An empty lexicon becomes a null pointer.
class Explainer {
 public:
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

  // Writes what is pending; says what failed when writing did.
  std::optional<Failure> flush() {
    const bool written = output_.write_all(text_.data(), text_.size());
    // The text is dropped even when writing failed, so a later flush() would not write it again.
    text_.clear();
    if (written) return std::nullopt;
    return failure_of(output_.name(), errno);
  }

  [[nodiscard]] std::size_t pending() const { return text_.size(); }

 private:
  const Options& options_;
  const lexicon::Lexicon* lexicon_;
  AtomicDestination& output_;
  std::string text_;
};

// Explains each line of standard input as it arrives, so that answers to a person typing
// come at once. A carriage return before a line feed is dropped, as in --words. Returns what
// failed, reading or writing, if anything did.
std::optional<Failure> explain_input_lines(Explainer& explainer) {
  // Holds the start of a line whose line feed has not been read yet.
  std::string carry;
  char block[flush_bytes];
  while (true) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure_of("standard input", errno);
    }
    if (got == 0) break;
    std::string_view rest(block, static_cast<std::size_t>(got));
    for (std::size_t newline = rest.find('\n'); newline != std::string_view::npos;
         newline = rest.find('\n')) {
      std::string_view line = rest.substr(0, newline);
      // A line split between reads is put together here: "wal" carried over and "king" before the
      // line feed give "walking". The view then points into carry, so carry is cleared only after
      // explain().
      if (!carry.empty()) {
        carry.append(line);
        line = carry;
      }
      // Done after the joining, so that a carriage return ending one block is still dropped when
      // its line feed opens the next.
      line = byte_rules::without_carriage_return(line);
      explainer.explain(line);
      carry.clear();
      rest.remove_prefix(newline + 1);
    }
    carry.append(rest);
    if (auto failure = explainer.flush()) return failure;
  }
  // A last line without a line feed is explained too; nothing is stripped from it, as no line feed
  // follows.
  if (!carry.empty()) explainer.explain(carry);
  return explainer.flush();
}

// Explains the words given on the command line.
std::optional<Failure> explain_words(Explainer& explainer, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    explainer.explain(word);
    // Checked after each word, so a long argument list does not pile up all its text in memory.
    if (explainer.pending() >= flush_bytes) {
      if (auto failure = explainer.flush()) return failure;
    }
  }
  return explainer.flush();
}

}  // namespace

int run_explain(const Options& options, const lexicon::Lexicon& lexicon) {
  AtomicDestination output;
  Failure failure;
  // The output is opened before any input is read, so a bad path is reported at once.
  if (!output.open(options.output_path, failure)) {
    report(failure);
    return 1;
  }
  Explainer explainer(options, lexicon, output);
  const std::optional<Failure> failed = options.inputs.empty()
                                            ? explain_input_lines(explainer)
                                            : explain_words(explainer, options.inputs);
  if (failed) {
    report(*failed);
    output.discard();
    return 1;
  }
  if (!output.commit(failure)) {
    report(failure);
    return 1;
  }
  return 0;
}

}  // namespace stemkit::batch
