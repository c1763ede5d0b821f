#include "explain_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atomic_destination.hpp"
#include "bytes/bytes.hpp"
#include "explain/trace_render.hpp"
#include "failure.hpp"

namespace stemkit::filter {
namespace {

constexpr std::size_t flush_bytes = std::size_t{64} << 10;

class Explainer {
 public:
  Explainer(const Options& options, const lexicon::Lexicon& lexicon, AtomicDestination& output)
      : options_(options), lexicon_(lexicon.empty() ? nullptr : &lexicon), output_(output) {}

  void explain(std::string_view word) {
    const explain::Explanation explanation =
        explain::explain_word(word, lexicon_, options_.refused);
    // A long word's explanation comes in pieces, written out as they come.
    const explain::ExplanationSink take = [this](std::string_view piece) {
      if (failure_) return;  // what is left of it is lost with the output
      text_.append(piece);
      if (text_.size() >= flush_bytes) failure_ = flush();
    };
    if (options_.json) {
      explain::write_explanation_json(explanation, take);
    } else {
      explain::write_explanation_text(explanation, take);
    }
  }

  // The failure of a write made while explaining, if one failed.
  std::optional<Failure> take_failure() { return std::exchange(failure_, std::nullopt); }

  // Writes what is pending; says what failed when writing did.
  std::optional<Failure> flush() {
    const bool written = output_.write_all(text_.data(), text_.size());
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
  std::optional<Failure> failure_;
};

// Explains each line of standard input as it arrives, so that answers to a person typing
// come at once. A carriage return before a line feed is dropped, as in --words. Returns what
// failed, reading or writing, if anything did.
std::optional<Failure> explain_input_lines(Explainer& explainer) {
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
      if (!carry.empty()) {
        carry.append(line);
        line = carry;
      }
      line = byte_rules::without_carriage_return(line);
      explainer.explain(line);
      if (auto failure = explainer.take_failure()) return failure;
      carry.clear();
      rest.remove_prefix(newline + 1);
    }
    carry.append(rest);
    if (auto failure = explainer.flush()) return failure;
  }
  if (!carry.empty()) explainer.explain(carry);
  if (auto failure = explainer.take_failure()) return failure;
  return explainer.flush();
}

// Explains the words given on the command line.
std::optional<Failure> explain_words(Explainer& explainer, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    explainer.explain(word);
    if (auto failure = explainer.take_failure()) return failure;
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

}  // namespace stemkit::filter
