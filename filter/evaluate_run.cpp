/*
 * Judges the stems against a groups file and writes the results. The groups are read first, so a
 * bad file ends the run before any output is opened. The evaluation is done once, or twice when
 * there are lists, and both results feed the report and the plot. Each output goes through
 * write_whole, which opens, writes and commits its own destination.
 */
#include "evaluate_run.hpp"

#include <cerrno>
#include <optional>
#include <string>

#include "atomic_destination.hpp"
#include "evaluation/evaluation.hpp"
#include "failure.hpp"

namespace stemkit::batch {
namespace {

// Exit status for a groups file that cannot be read or lists a word twice, as for a list.
constexpr int bad_groups_status = 2;

// Writes `text` whole to `path` (standard output when empty); false once reported.
bool write_whole(const std::string& path, const std::string& text) {
  AtomicDestination output;
  Failure failure;
  if (!output.open(path, failure)) {
    report(failure);
    return false;
  }
  if (!output.write_all(text.data(), text.size())) {
    // errno is used before discard(), whose own system calls could change it.
    report(failure_of(output.name(), errno));
    output.discard();
    return false;
  }
  if (!output.commit(failure)) {
    report(failure);
    return false;
  }
  return true;
}

// What follows the last slash: "data/groups.txt" gives "groups.txt", and a path without a slash is
// returned as it is.
std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int run_evaluate(const Options& options, const lexicon::Lexicon& lexicon) {
  evaluation::Groups groups;
  try {
    groups = evaluation::read_groups_file(options.groups_path);
  } catch (const evaluation::GroupsError& error) {
    report(error.what());
    return bad_groups_status;
  }
  const evaluation::Evaluation judged =
      evaluation::evaluate(groups, lexicon.empty() ? nullptr : &lexicon);
  // Stays unset without lists, since the second evaluation would repeat the first; the writers
  // then get a null pointer.
  std::optional<evaluation::Evaluation> without_lists;
  if (!lexicon.empty()) without_lists = evaluation::evaluate(groups, nullptr);
  const evaluation::Evaluation* without = without_lists ? &*without_lists : nullptr;

  std::string text;
  if (options.json) {
    evaluation::append_evaluation_json(text, judged, without);
  } else {
    evaluation::append_evaluation_text(text, judged, without);
  }
  // The plot is written before the report, so when it fails the report is not written at all.
  if (!options.plot_path.empty() &&
      !write_whole(options.plot_path,
                   evaluation::plane_plot_svg(judged, without, base_name(options.groups_path)))) {
    return 1;
  }
  return write_whole(options.output_path, text) ? 0 : 1;
}

}  // namespace stemkit::batch
