/*
 * Turns the command line into an Options value and writes the usage and help texts, with one table
 * of flags behind them all. parse_options() goes through the arguments from left to right, finds
 * each flag's row by its long or short name and calls the row's apply function, which stores the
 * value or returns a message. After the last argument check_combination() judges the result as a
 * whole. The first message from either ends parsing and goes back in ParseResult. A new flag needs
 * a row, and a rule in check_combination() if it does not go with the others.
 */
#include "filter/options.hpp"

#include <algorithm>
#include <charconv>

namespace stemkit::batch {
namespace {

// One row of the table. A lambda without captures converts to the plain pointer in apply, which
// lets the table be constexpr; a row can therefore act only through the Options it is handed.
struct Flag {
  char short_name;  // '\0' when there is none
  std::string_view long_name;
  std::string_view value_name;  // empty for a flag that takes no value
  std::string_view help;
  // Applies the flag; returns an error message for a bad value, or an empty string.
  std::string (*apply)(Options& options, std::string_view value);
};

// from_chars() takes no sign or leading blank, so '-1', ' 4' and an empty value fail, as does a
// number too large for unsigned. The test of end refuses '4x', where reading stops after the 4. 0
// is refused because options.threads == 0 already stands for one thread per online processor.
std::string parse_threads(Options& options, std::string_view value) {
  unsigned threads = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
  if (error != std::errc{} || end != value.data() + value.size() || threads == 0 ||
      threads > 1024) {
    return "invalid thread count '" + std::string(value) + "' (give 1 to 1024)";
  }
  options.threads = threads;
  return {};
}

// View::filter counts as no choice made. Repeating a view is fine, so '--explain --explain' passes
// while '--explain --classes' does not.
std::string choose_view(Options& options, View view) {
  if (options.view != View::filter && options.view != view) {
    return "--explain, --classes and --evaluate cannot be combined";
  }
  options.view = view;
  return {};
}

// Flags that only make sense together; an empty string when the combination is fine.
std::string check_combination(const Options& options) {
  // The first broken rule gives the message: '--fingerprint --json' is told about --fingerprint,
  // not that --json needs a view.
  if (options.show_fingerprint && (options.view != View::filter || options.json ||
                                   options.refused || !options.inputs.empty())) {
    return "--fingerprint reads no input; only --protect and --override apply";
  }
  if (options.refused && options.view != View::explain) return "--refused needs --explain";
  if (options.json && options.view == View::filter) {
    return "--json needs --explain, --classes or --evaluate";
  }
  // An empty path means that --plot was not given; its row refuses an empty name, so the two
  // cannot be confused.
  if (!options.plot_path.empty() && options.view != View::evaluate)
    return "--plot needs --evaluate";
  // Only settings that differ from the defaults show here: '--words --evaluate' passes, since
  // words is the default mode.
  if (options.view == View::evaluate &&
      (options.mode != Mode::words || !options.inputs.empty() || options.stats ||
       options.progress != Progress::when_terminal)) {
    return "--evaluate reads its GROUPS file alone; --pairs, --text, --stats, --progress, "
           "--no-progress and input files do not apply";
  }
  if (options.keep_case && options.view != View::filter) {
    return "--keep-case applies to --words, --pairs and --text alone";
  }
  if (options.view == View::explain && options.mode != Mode::words) {
    return "--explain reads words; --pairs and --text do not apply";
  }
  if (options.view == View::explain &&
      (options.stats || options.progress != Progress::when_terminal)) {
    return "--explain answers word by word; --stats, --progress and --no-progress do not apply";
  }
  if (options.view == View::classes && options.mode == Mode::pairs) {
    return "--classes reads --words or --text, not --pairs";
  }
  return {};
}

// The one table of flags. Rows are listed in --help in this order.
constexpr Flag flags[] = {
    {'\0', "words", "", "Read one word a line, write its stem a line (the default).",
     [](Options& o, std::string_view) {
       // Of --words, --pairs and --text the last one given wins without an error: '--pairs --text'
       // reads text.
       o.mode = Mode::words;
       // Written out because the lambda's return type is deduced from it and must be that of
       // apply; a bare {} would give nothing to deduce from.
       return std::string();
     }},
    {'\0', "pairs", "", "Read one word a line, write 'word<TAB>stem' a line.",
     [](Options& o, std::string_view) {
       o.mode = Mode::pairs;
       return std::string();
     }},
    {'\0', "text", "", "Read running UTF-8 text, replace each word by its stem.",
     [](Options& o, std::string_view) {
       o.mode = Mode::text;
       return std::string();
     }},
    {'\0', "keep-case", "",
     "Write each stem in its word's case: Running RUNNING running -> Run RUN run.",
     [](Options& o, std::string_view) {
       o.keep_case = true;
       return std::string();
     }},
    {'\0', "explain", "",
     "Explain each WORD (none: each input line): its stem and the rules applied.",
     [](Options& o, std::string_view) { return choose_view(o, View::explain); }},
    {'\0', "refused", "",
     "With --explain, also list the rules that matched but were refused, and why.",
     [](Options& o, std::string_view) {
       o.refused = true;
       return std::string();
     }},
    {'\0', "classes", "", "Write each stem, its count and its words, largest first (see below).",
     [](Options& o, std::string_view) { return choose_view(o, View::classes); }},
    {'\0', "evaluate", "GROUPS",
     "Judge the stems against GROUPS, a file of word groups, one a line (see below).",
     [](Options& o, std::string_view value) {
       // '--evaluate=' gets here with an empty value, as does an empty argument after the flag.
       if (value.empty()) return std::string("the groups file name is empty");
       o.groups_path = value;
       return choose_view(o, View::evaluate);
     }},
    {'\0', "plot", "FILE",
     "With --evaluate, also draw the under- and over-stemming plane into FILE (SVG).",
     [](Options& o, std::string_view value) {
       if (value.empty()) return std::string("the plot file name is empty");
       o.plot_path = value;
       return std::string();
     }},
    {'\0', "json", "", "With --explain, --classes or --evaluate, write JSON.",
     [](Options& o, std::string_view) {
       o.json = true;
       return std::string();
     }},
    {'\0', "protect", "FILE",
     "Fold but never stem the words listed in FILE, one a line (may be repeated).",
     [](Options& o, std::string_view value) {
       o.protect_files.emplace_back(value);
       return std::string();
     }},
    {'\0', "override", "FILE",
     "Give words the stems in FILE, lines 'word, word => stem' (may be repeated).",
     [](Options& o, std::string_view value) {
       o.override_files.emplace_back(value);
       return std::string();
     }},
    {'\0', "fingerprint", "",
     "Print the fingerprint of the stemmer with these lists, which changes with its stems.",
     [](Options& o, std::string_view) {
       o.show_fingerprint = true;
       return std::string();
     }},
    {'o', "output", "FILE",
     "Write to FILE instead of standard output; FILE is replaced only once all is written.",
     [](Options& o, std::string_view value) {
       if (value.empty()) return std::string("the output file name is empty");
       // An empty path means none chosen yet, which holds because an empty name was turned away
       // just before. '-o a -o b' fails and names both files.
       if (!o.output_path.empty()) {
         return "more than one output file: '" + o.output_path + "' and '" + std::string(value) +
                "'";
       }
       o.output_path = value;
       return std::string();
     }},
    {'j', "threads", "N", "Use N worker threads (default: one per online processor).",
     parse_threads},
    {'\0', "stats", "", "Report words, distinct words, seconds and rate on standard error.",
     [](Options& o, std::string_view) {
       o.stats = true;
       return std::string();
     }},
    {'\0', "progress", "", "Show progress on standard error even when it is not a terminal.",
     [](Options& o, std::string_view) {
       // --progress and --no-progress set the same field, so the later one wins. Even always gives
       // way in show_progress() when standard error is the terminal that shows the output or takes
       // the input.
       o.progress = Progress::always;
       return std::string();
     }},
    {'\0', "no-progress", "",
     "Never show progress (default: on a terminal, unless the output is shown there).",
     [](Options& o, std::string_view) {
       o.progress = Progress::never;
       return std::string();
     }},
    {'h', "help", "", "Print this help and exit.",
     [](Options& o, std::string_view) {
       // Parsing goes on after --help, and main() looks at the error first: '--help --json' ends
       // as a usage error with status 2, not with the help text.
       o.show_help = true;
       return std::string();
     }},
    {'V', "version", "", "Print the version and exit.",
     [](Options& o, std::string_view) {
       o.show_version = true;
       return std::string();
     }},
};

// Names must match whole: '--stat' is unknown, not short for --stats. The pointer is into the
// static table and stays valid; nullptr means no such flag.
const Flag* find_long(std::string_view name) {
  for (const Flag& flag : flags) {
    if (flag.long_name == name) return &flag;
  }
  return nullptr;
}

const Flag* find_short(char name) {
  for (const Flag& flag : flags) {
    if (flag.short_name != '\0' && flag.short_name == name) return &flag;
  }
  return nullptr;
}

std::string flag_label(const Flag& flag) {
  // The braces make a string of two characters; in parentheses '-' would be taken as a count and
  // give 45 copies of the short name. The four blanks are as wide as '-o, ', so that the long
  // names line up.
  std::string label = flag.short_name != '\0' ? std::string{'-', flag.short_name} + ", " : "    ";
  label += "--";
  label += flag.long_name;
  if (!flag.value_name.empty()) {
    label += ' ';
    label += flag.value_name;
  }
  return label;
}

}  // namespace

// Each turn of the loop takes one argument, or two when a flag's value stands by itself. On
// failure the options set so far come back along with the error, so a caller must test error
// before using them.
ParseResult parse_options(const std::vector<std::string_view>& arguments) {
  ParseResult result;
  Options& options = result.options;
  auto fail = [&result](std::string message) {
    result.error = std::move(message);
    return result;
  };
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone '-' is an input name, for standard input, and an empty argument counts as an input
    // too. Testing for empty first keeps argument[0] in range.
    if (only_files || argument == "-" || argument.empty() || argument[0] != '-') {
      options.inputs.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      only_files = true;
      continue;
    }
    const Flag* flag = nullptr;
    std::string spelled;  // the option as written, for messages
    std::string_view value;
    bool has_value = false;
    if (argument.starts_with("--")) {
      std::string_view name = argument.substr(2);
      // Splits at the first '=', so '--output=a=b' has the value 'a=b'. has_value tells
      // '--output=', with an empty value, from '--output', whose value is the next argument.
      if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        has_value = true;
      }
      spelled = "--" + std::string(name);
      flag = find_long(name);
      if (flag == nullptr) return fail("unknown option '--" + std::string(name) + "'");
      if (has_value && flag->value_name.empty()) {
        return fail("option '--" + std::string(name) + "' takes no value");
      }
    } else {
      // One short flag, possibly with its value attached (-j4) or bundled flags (-hV).
      for (std::size_t k = 1; k < argument.size(); ++k) {
        flag = find_short(argument[k]);
        spelled = std::string{'-', argument[k]};
        if (flag == nullptr) return fail("unknown option '" + spelled + "'");
        if (!flag->value_name.empty()) {
          // The rest of the argument is the value as it stands: '-j4' gives '4', but '-j=4' gives
          // '=4', which parse_threads() refuses.
          if (k + 1 < argument.size()) {
            value = argument.substr(k + 1);
            has_value = true;
          }
          break;
        }
        // The last flag of a bundle is left to the call after the loop: in '-hV', h is applied
        // here and V there. Without this test V would be applied twice.
        if (k + 1 < argument.size()) {
          if (std::string error = flag->apply(options, {}); !error.empty()) return fail(error);
        }
      }
    }
    if (!flag->value_name.empty() && !has_value) {
      if (i + 1 == arguments.size()) {
        return fail("option '" + spelled + "' needs a value");
      }
      // Taken whatever it looks like: '--output --stats' names a file '--stats'. Stepping i keeps
      // the value from being read again as an option or input.
      value = arguments[++i];
    }
    if (std::string error = flag->apply(options, value); !error.empty()) return fail(error);
  }
  // Waits for the last argument because a later flag may supply what an earlier one needs, as in
  // '--json --explain'.
  if (std::string error = check_combination(options); !error.empty()) return fail(error);
  return result;
}

std::string usage_text() {
  // Every option, from the table, then the arguments; wrapped at 80 columns.
  std::vector<std::string> items;
  for (const Flag& flag : flags) {
    std::string item = "[";
    if (flag.short_name != '\0') {
      item += std::string{'-', flag.short_name};
      if (!flag.value_name.empty()) {
        item += ' ';
        item += flag.value_name;
      }
      item += " | ";
    }
    item += "--";
    item += flag.long_name;
    if (!flag.value_name.empty()) {
      item += ' ';
      item += flag.value_name;
    }
    items.push_back(item + ']');
  }
  items.emplace_back("[FILE... | WORD...]");
  constexpr std::size_t width = 80;
  std::string text = "usage: stemkit";
  const std::string indent(text.size(), ' ');
  std::size_t line_length = text.size();
  for (const std::string& item : items) {
    // The 1 is the blank before the item. The first line starts at 14 columns and stands at 69
    // after [--explain]; [--refused] would make it 81, so it opens the next line under the indent.
    // Items are never split, and exactly 80 columns still fit.
    if (line_length + 1 + item.size() > width) {
      text += "\n" + indent;
      line_length = indent.size();
    }
    text += ' ' + item;
    line_length += 1 + item.size();
  }
  return text + "\nTry 'stemkit --help' for more.\n";
}

// Hands out the rows in table order without their apply functions, so Flag itself stays private to
// this source file.
std::vector<FlagDescription> flag_descriptions() {
  std::vector<FlagDescription> rows;
  for (const Flag& flag : flags) {
    rows.push_back({flag.short_name, flag.long_name, flag.value_name, flag.help});
  }
  return rows;
}

std::string help_text() {
  std::string text =
      "stemkit: reduce English words to their stems, a whole corpus at a time.\n"
      "\n"
      "usage: stemkit [OPTIONS] [FILE...]\n"
      "       stemkit --explain [OPTIONS] [WORD...]\n"
      "\n"
      "Reads each FILE in turn, or standard input when there is none or for '-'.\n"
      "\n"
      "Examples:\n"
      "  printf 'running\\nponies\\n' | stemkit              # run, poni\n"
      "  printf 'running\\n' | stemkit --pairs              # running<TAB>run\n"
      "  echo 'The ponies were running.' | stemkit --text  # the poni were run.\n"
      "  stemkit --explain running                         # running -> run, and rules 107, 116\n"
      "  stemkit --classes --text book.txt                 # run<TAB>5<TAB>running:3,run:1,runs:1\n"
      "\n"
      "Options:\n";
  std::size_t width = 0;
  // The widest label has to be known before any row is written, or width - label.size() below
  // could wrap round. It is '--evaluate GROUPS' with its four blanks, 21 columns; '-h, --help'
  // takes 10 and so gets 13 blanks after it.
  for (const Flag& flag : flags) width = std::max(width, flag_label(flag).size());
  for (const Flag& flag : flags) {
    const std::string label = flag_label(flag);
    text += "  " + label + std::string(width - label.size() + 2, ' ');
    text += flag.help;
    text += '\n';
  }
  text +=
      "\n"
      "A word the stemmer rejects (anything but ASCII letters, or 2^31 letters or more) is\n"
      "written unchanged in --words and with an empty stem in --pairs. In --text, such words\n"
      "(cafe with an accent, bytes that are not UTF-8) are copied as they are.\n"
      "\n"
      "--keep-case writes a word in capitals with its stem in capitals and a capital followed\n"
      "by small letters with a capitalised stem; any other word's stem is in small letters\n"
      "(Running RUNNING running RuNNing -> Run RUN run run). A listed stem is cased alike.\n"
      "\n"
      "--classes writes one line a stem, largest total first (ties by stem): the stem, its\n"
      "total and its words with their counts, 'stem<TAB>total<TAB>word:count,word:count'.\n"
      "Words are folded to lower case; words the stemmer rejects are left out.\n"
      "\n"
      "--protect and --override lists match words whatever their case. Blank lines and lines\n"
      "starting with '#' are skipped; words and stems are ASCII letters. An override wins over\n"
      "protection. Both apply in every mode, --explain and --classes too.\n"
      "\n"
      "--evaluate counts, over word pairs, how the stems agree with GROUPS: one group of words\n"
      "that belong together a line, words separated by blanks, blank lines and lines starting\n"
      "with '#' skipped, words folded to lower case, words that are not ASCII letters skipped\n"
      "and counted, a word listed twice a usage error. It reports UI (pairs within a group\n"
      "given different stems), OI (pairs from different groups given one stem), SW = OI / UI,\n"
      "the same for truncation to 3 to 8 letters, ERRT (the stemmer's distance from the origin\n"
      "over that of the truncation line along the same ray; lower is better), and the worst\n"
      "merges and splits with the rules that made them.\n"
      "\n"
      "Exit status: 0 on success, 1 if a file could not be read or written, 2 on a usage error\n"
      "or a --protect, --override or --evaluate file that cannot be read or holds a malformed\n"
      "line (then nothing is read or written).\n";
  return text;
}

}  // namespace stemkit::batch
