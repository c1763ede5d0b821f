/*
 * Counts words in a hash map, groups them by shared stem on request, and renders each group as one
 * line. Words come in through add, merge or absorb, which also keep the tally of rejected words.
 * The classes method then walks the finished counts, and each group it returns can go to either
 * append function.
 */
#include "conflation_classes.hpp"

#include <algorithm>
#include <utility>

#include "json_string.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit::explain {

bool WordCounter::add(std::string_view word, std::uint64_t times) {
  if (word.empty()) return false;
  folded_.assign(word);
  for (char& byte : folded_) {
    if (byte >= 'A' && byte <= 'Z') {
      byte = static_cast<char>(byte - 'A' + 'a');
    } else if (byte < 'a' || byte > 'z') {
      // A rejected word adds one here, whatever `times` is, and counts_ stays untouched because
      // the lookup waits until the last byte has passed.
      ++rejected_;
      return false;
    }
  }
  const auto found = counts_.find(folded_);
  if (found != counts_.end()) {
    found->second += times;
  } else {
    counts_.emplace(folded_, times);
  }
  return true;
}

void WordCounter::merge(const WordCounter& other) {
  for (const auto& [word, count] : other.counts_) counts_[word] += count;
  rejected_ += other.rejected_;
}

void WordCounter::absorb(WordCounter& other) {
  if (counts_.empty()) {
    // An empty counter takes over the whole map by a swap, copying no word, and `other` gets the
    // empty one.
    counts_.swap(other.counts_);
  } else {
    for (const auto& [word, count] : other.counts_) counts_[word] += count;
    other.counts_.clear();
  }
  rejected_ += other.rejected_;
  other.rejected_ = 0;
}

std::vector<ConflationClass> WordCounter::classes(const lexicon::Lexicon* lexicon) const {
  std::vector<ConflationClass> groups;
  std::unordered_map<std::string, std::size_t> group_of_stem;
  std::string buffer;
  for (const auto& [word, count] : counts_) {
    const lexicon::Entry* entry = lexicon != nullptr ? lexicon->find(word) : nullptr;
    if (entry != nullptr) {
      buffer = entry->stem;
    } else {
      buffer = word;
      stem_word(buffer.data());  // counted words are letters only, so always accepted
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    }
    // Indices are kept because growing `groups` may move its elements. groups.size() is the slot
    // the push_back below fills.
    const auto [at, is_new] = group_of_stem.try_emplace(buffer, groups.size());
    if (is_new) groups.push_back({buffer, 0, {}});
    ConflationClass& group = groups[at->second];
    group.total += count;
    group.members.push_back({word, count});
  }
  // The map's order is unspecified, but words are distinct, so the tie-break settles the order. If
  // runs (5) and run (3) share a stem, the total is 8 and runs comes first.
  const auto by_count_then_word = [](const ClassMember& a, const ClassMember& b) {
    return a.count != b.count ? a.count > b.count : a.word < b.word;
  };
  for (ConflationClass& group : groups) {
    std::sort(group.members.begin(), group.members.end(), by_count_then_word);
  }
  std::sort(groups.begin(), groups.end(), [](const ConflationClass& a, const ConflationClass& b) {
    return a.total != b.total ? a.total > b.total : a.stem < b.stem;
  });
  return groups;
}

void append_class_tsv(std::string& out, const ConflationClass& group) {
  out += group.stem;
  out += '\t';
  out += std::to_string(group.total);
  out += '\t';
  for (std::size_t i = 0; i < group.members.size(); ++i) {
    // Counted words are letters only, so the comma and colon need no escaping.
    if (i != 0) out += ',';
    out += group.members[i].word;
    out += ':';
    out += std::to_string(group.members[i].count);
  }
  out += '\n';
}

void append_class_json(std::string& out, const ConflationClass& group) {
  out += "{\"stem\": ";
  append_json_string(out, group.stem);
  out += ", \"total\": " + std::to_string(group.total) + ", \"words\": [";
  for (std::size_t i = 0; i < group.members.size(); ++i) {
    if (i != 0) out += ", ";
    out += "{\"word\": ";
    append_json_string(out, group.members[i].word);
    out += ", \"count\": " + std::to_string(group.members[i].count) + "}";
  }
  out += "]}\n";
}

}  // namespace stemkit::explain
