/*
 * Builds the three completion scripts as strings, each by walking flag_descriptions(), so a flag
 * added to that table shows up in every shell without a change here. A flag's value_name decides
 * what is offered after it: file names for "FILE", nothing for another value. The functions share
 * no state and can be called in any order.
 */
#include "filter/completions.hpp"

#include <string_view>
#include <vector>

#include "filter/options.hpp"

namespace stemkit::batch {
namespace {

// The test is on the exact text "FILE"; a flag whose value has another name gets no file names in
// any of the scripts.
bool takes_file(const FlagDescription& flag) {
  return flag.value_name == "FILE";
}

// The ways of writing a flag: "--long" and, when it has one, "-s".
std::vector<std::string> spellings(const FlagDescription& flag) {
  std::vector<std::string> names{"--" + std::string(flag.long_name)};
  if (flag.short_name != '\0') names.push_back(std::string{'-', flag.short_name});
  return names;
}

// `text` inside single quotes, for any of the three shells.
std::string single_quoted(std::string_view text) {
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string joined(const std::vector<std::string>& words, std::string_view between) {
  std::string text;
  for (const std::string& word : words) {
    // The separator goes in front of every word but the first: "--long" and "-s" with "|" give
    // "--long|-s", a pattern for a bash case arm.
    if (!text.empty()) text += between;
    text += word;
  }
  return text;
}

}  // namespace

std::string bash_completion() {
  std::vector<std::string> all;
  std::vector<std::string> file_flags;
  std::vector<std::string> other_value_flags;
  for (const FlagDescription& flag : flag_descriptions()) {
    for (const std::string& name : spellings(flag)) {
      all.push_back(name);
      if (!flag.value_name.empty())
        (takes_file(flag) ? file_flags : other_value_flags).push_back(name);
    }
  }
  // For "--flag=ab" bash passes "--flag", "=" and "ab": with the cursor on "ab", prev is "=", so
  // the flag is two words back. With the cursor just after "=", the flag is one word back and
  // nothing of the value is typed yet.
  std::string script =
      "# bash completion for stemkit, made from its flag table by the build.\n"
      "_stemkit() {\n"
      "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\"\n"
      "  ((COMP_CWORD > 0)) && prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "  # --flag=VALUE comes as three words: the flag, '=' and what is typed of the value.\n"
      "  if [[ \"$cur\" == \"=\" ]]; then\n"
      "    prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "    cur=\"\"\n"
      "  elif [[ \"$prev\" == \"=\" ]] && ((COMP_CWORD > 1)); then\n"
      "    prev=\"${COMP_WORDS[COMP_CWORD - 2]}\"\n"
      "  fi\n"
      "  case \"$prev\" in\n";
  // An arm is written only when it has flags, as a case arm with an empty pattern is a syntax
  // error in bash.
  if (!file_flags.empty()) {
    script += "    " + joined(file_flags, "|") +
              ")\n      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n      return 0 ;;\n";
  }
  if (!other_value_flags.empty()) {
    script +=
        "    " + joined(other_value_flags, "|") + ")\n      COMPREPLY=()\n      return 0 ;;\n";
  }
  // After the flags that take a value, a word starting with a dash is matched against every
  // spelling, and any other word against file names.
  script +=
      "  esac\n"
      "  if [[ \"$cur\" == -* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W " +
      single_quoted(joined(all, " ")) +
      " -- \"$cur\")\n"
      "  else\n"
      "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "  fi\n"
      "  return 0\n"
      "}\n"
      "complete -o filenames -F _stemkit stemkit\n";
  return script;
}

std::string zsh_completion() {
  std::string script =
      "#compdef stemkit\n"
      "# zsh completion for stemkit, made from its flag table by the build.\n"
      "_arguments -s -S \\\n";
  for (const FlagDescription& flag : flag_descriptions()) {
    std::string help(flag.help);
    // In a description, brackets and colons would end it early.
    for (char& c : help) {
      if (c == '[') c = '(';
      if (c == ']') c = ')';
      if (c == ':') c = ',';
    }
    // A single space as the action makes zsh show the value's name but complete nothing.
    std::string value;
    if (!flag.value_name.empty()) {
      value = ":" + std::string(flag.value_name) + ":" + (takes_file(flag) ? "_files" : " ");
    }
    // A flag that may be repeated (a list FILE) has a '*' so that zsh offers it again.
    const std::string repeat = help.find("may be repeated") != std::string::npos ? "*" : "";
    // The "=" lets zsh accept the value in the same word or in the next one.
    const std::string long_spec =
        "--" + std::string(flag.long_name) + (flag.value_name.empty() ? "" : "=");
    if (flag.short_name != '\0') {
      const std::string short_spec = std::string{'-', flag.short_name};
      // The parenthesised list stops zsh from offering one spelling once the other is typed. The
      // braces stay outside the quotes so that the shell expands them into two specs, one for each
      // spelling.
      script += "  " + repeat +
                single_quoted("(" + short_spec + " --" + std::string(flag.long_name) + ")") + "{" +
                short_spec + "," + long_spec + "}" + single_quoted("[" + help + "]" + value) +
                " \\\n";
    } else {
      script += "  " + single_quoted(repeat + long_spec + "[" + help + "]" + value) + " \\\n";
    }
  }
  // This last spec covers the plain arguments and has no trailing backslash, which ends the
  // _arguments command.
  script += "  '*:file:_files'\n";
  return script;
}

std::string fish_completion() {
  std::string script = "# fish completion for stemkit, made from its flag table by the build.\n";
  for (const FlagDescription& flag : flag_descriptions()) {
    script += "complete -c stemkit";
    if (flag.short_name != '\0') script += " -s " + std::string(1, flag.short_name);
    script += " -l " + std::string(flag.long_name);
    // -r requires a value and -F offers files for it; -x requires a value and offers no files.
    if (!flag.value_name.empty()) script += takes_file(flag) ? " -r -F" : " -x";
    script += " -d " + single_quoted(flag.help) + "\n";
  }
  return script;
}

}  // namespace stemkit::batch
