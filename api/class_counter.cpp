/*
 * Counts words and reports them grouped by stem. Texts and single words go into the one
 * WordCounter behind `state_`, and merge adds another counter's counts to it. A Stemmer comes in
 * only when classes or classes_text is called, and its lists are used for the grouping, so one
 * counter can be reported with different stemmers.
 */
#include <string>

#include "conflation/conflation_classes.hpp"
#include "engine/chunk_counter.hpp"
#include "stemkit/stemkit.hpp"
#include "stemmer_state.hpp"

namespace stemkit {

namespace detail {

struct ClassCounterState {
  classes::WordCounter counts;
};

}  // namespace detail

ClassCounter::ClassCounter() : state_(std::make_unique<detail::ClassCounterState>()) {}
ClassCounter::ClassCounter(ClassCounter&&) noexcept = default;
ClassCounter& ClassCounter::operator=(ClassCounter&&) noexcept = default;
ClassCounter::~ClassCounter() = default;

void ClassCounter::add_text(std::string_view text) {
  // The program's counter for a chunk of --text, over a copy it may fold in place.
  std::string copy(text);
  batch::ChunkCounter counter(batch::Mode::text, false);
  counter.count(copy.data(), copy.size(), batch::ChunkPlace{true, false});
  // The chunk's counts are taken over before `counter` and `copy` go out of scope.
  state_->counts.absorb(counter.word_counts());
}

bool ClassCounter::add_word(std::string_view word, std::uint64_t times) {
  return state_->counts.add(word, times);
}

void ClassCounter::merge(const ClassCounter& other) {
  state_->counts.merge(other.state_->counts);
}

std::size_t ClassCounter::distinct_words() const noexcept {
  return state_->counts.distinct_words();
}

std::vector<ConflationClass> ClassCounter::classes(const Stemmer& stemmer) const {
  std::vector<ConflationClass> result;
  // The groups are temporaries made for this call, so each stem can be moved out, while member
  // words are copied into strings the result owns.
  for (classes::ConflationClass& group : state_->counts.classes(stemmer.state_->lists())) {
    ConflationClass& made = result.emplace_back();
    made.stem = std::move(group.stem);
    made.total = group.total;
    made.members.reserve(group.members.size());
    for (const classes::ClassMember& member : group.members) {
      made.members.push_back(ClassMember{std::string(member.word), member.count});
    }
  }
  return result;
}

std::string ClassCounter::classes_text(const Stemmer& stemmer, bool json) const {
  std::string text;
  // Groups are appended in the order the counter gives them, and no groups give an empty string.
  for (const classes::ConflationClass& group : state_->counts.classes(stemmer.state_->lists())) {
    if (json) {
      classes::append_class_json(text, group);
    } else {
      classes::append_class_tsv(text, group);
    }
  }
  return text;
}

}  // namespace stemkit
