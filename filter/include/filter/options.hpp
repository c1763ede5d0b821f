// The command line of stemkit: one table of flags, from which both parsing and --help come.
#ifndef STEMKIT_BATCH_OPTIONS_HPP
#define STEMKIT_BATCH_OPTIONS_HPP

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mode.hpp"

namespace stemkit::batch {

enum class Progress { when_terminal, always, never };

// What the run makes: the filtered input, or one of the explaining views.
enum class View {
  filter,    // the input with its words stemmed, as the mode says
  explain,   // each word's stem and the rows that made it (--explain)
  classes,   // the words of the input grouped by stem, with counts (--classes)
  evaluate,  // the stems judged against groups of words that belong together (--evaluate)
};

struct Options {
  Mode mode = Mode::words;
  unsigned threads = 0;  // 0: one per online processor
  bool stats = false;
  Progress progress = Progress::when_terminal;
  std::string output_path;          // empty: standard output
  std::vector<std::string> inputs;  // empty: standard input; with --explain, the words
  View view = View::filter;
  bool refused = false;  // --explain lists refused rows too
  bool json = false;     // --explain and --classes write JSON lines
  bool keep_case = false;  // stems in their words' case (--keep-case)
  std::vector<std::string> protect_files;
  std::vector<std::string> override_files;
  bool show_fingerprint = false;  // --fingerprint: print the stemmer's, with its lists
  std::string groups_path;        // --evaluate's groups file
  std::string plot_path;          // --evaluate --plot: where the SVG goes
  bool show_help = false;
  bool show_version = false;
};

struct ParseResult {
  Options options;
  std::optional<std::string> error;  // set for a usage error, with what was wrong
};

ParseResult parse_options(const std::vector<std::string_view>& arguments);

// The full --help text, and the short usage printed after a usage error.
std::string help_text();
std::string usage_text();

// A row of the one flag table, as --help and the shell completions show it.
struct FlagDescription {
  char short_name;              // '\0' when there is none
  std::string_view long_name;   // without its dashes
  std::string_view value_name;  // empty for a flag that takes no value
  std::string_view help;
};
std::vector<FlagDescription> flag_descriptions();

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_OPTIONS_HPP
