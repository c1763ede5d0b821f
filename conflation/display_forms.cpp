/*
 * Picks a readable form for each stem and reads such lists back into a map. Both from_text and
 * from_forms go through add, which holds the checks they share and keeps growth_factor_ current.
 * While a map is built, lines_ remembers where each stem first stood, for the duplicate message. A
 * bad entry throws before the map is returned, so no caller sees a partly filled one.
 */
#include "conflation/display_forms.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "bytes/bytes.hpp"
#include "lexicon/word_lists.hpp"

namespace stemkit::conflation {
namespace {

[[noreturn]] void fail(std::string_view source, std::size_t line, const std::string& reason) {
  throw lexicon::ListError(lexicon::printable(source) + ":" + std::to_string(line) + ": " + reason);
}

std::string quoted(std::string_view text) {
  return "\"" + lexicon::printable(text) + "\"";
}

}  // namespace

// Every class needs at least one member, since front() is undefined on an empty vector;
// WordCounter::classes adds a member to each group it opens.
std::vector<DisplayForm> display_forms(const std::vector<ConflationClass>& classes) {
  std::vector<DisplayForm> forms;
  forms.reserve(classes.size());
  for (const ConflationClass& group : classes) {
    // Members come most frequent first, ties by word bytes.
    forms.push_back({group.stem, std::string(group.members.front().word), group.total});
  }
  std::sort(forms.begin(), forms.end(),
            [](const DisplayForm& a, const DisplayForm& b) { return a.stem < b.stem; });
  return forms;
}

void append_display_form_tsv(std::string& out, const DisplayForm& form) {
  out += form.stem;
  out += '\t';
  out += form.form;
  out += '\t';
  out += std::to_string(form.count);
  out += '\n';
}

ReadableForms ReadableForms::read_file(const std::string& path) {
  return from_text(lexicon::read_list_file(path), path);
}

ReadableForms ReadableForms::from_text(std::string_view text, std::string_view source) {
  ReadableForms map;
  std::size_t number = 0;
  while (!text.empty()) {
    // A carriage return left on the line would end up in the count and make it fail the check
    // below.
    const std::string_view line = byte_rules::without_carriage_return(byte_rules::next_line(text));
    ++number;
    const std::size_t first_tab = line.find('\t');
    // Without a first tab, npos is passed on, so one test covers both missing tabs.
    const std::size_t second_tab =
        first_tab == std::string_view::npos ? first_tab : line.find('\t', first_tab + 1);
    if (second_tab == std::string_view::npos) {
      fail(source, number, "expected \"stem<TAB>form<TAB>count\", found " + quoted(line));
    }
    const std::string_view count = line.substr(second_tab + 1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
    // The number must fill the whole field, so "12x" and a third tab are refused, as is a value
    // too large for 64 bits. It is checked but not kept.
    if (count.empty() || error != std::errc{} || end != count.data() + count.size()) {
      fail(source, number, "the count " + quoted(count) + " is not a number");
    }
    map.add(std::string(line.substr(0, first_tab)),
            std::string(line.substr(first_tab + 1, second_tab - first_tab - 1)), source, number);
  }
  map.lines_.clear();
  return map;
}

ReadableForms ReadableForms::from_forms(const std::vector<DisplayForm>& forms,
                                        std::string_view source) {
  ReadableForms map;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    map.add(forms[i].stem, forms[i].form, source, i + 1);
  }
  map.lines_.clear();
  return map;
}

void ReadableForms::add(std::string stem, std::string form, std::string_view source,
                        std::size_t line) {
  if (stem.empty()) fail(source, line, "the stem is empty");
  if (form.empty()) fail(source, line, "the form of " + quoted(stem) + " is empty");
  // The stem is copied here because the message and forms_ still need it.
  if (const auto [at, added] = lines_.try_emplace(stem, line); !added) {
    fail(source, line,
         "the stem " + quoted(stem) + " is listed twice (first at line " +
             std::to_string(at->second) + ")");
  }
  // Division rounded up: "ponies" for "poni" gives (6 + 4 - 1) / 4 = 2. The empty-stem check above
  // rules out dividing by zero.
  growth_factor_ = std::max(growth_factor_, (form.size() + stem.size() - 1) / stem.size());
  forms_.emplace(std::move(stem), std::move(form));
}

// The transparent hash lets a view be looked up without building a string. The pointer is valid as
// long as the map keeps the entry.
const std::string* ReadableForms::find(std::string_view stem) const {
  const auto found = forms_.find(stem);
  return found == forms_.end() ? nullptr : &found->second;
}

}  // namespace stemkit::conflation
