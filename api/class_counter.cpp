#include <cstddef>
#include <string>

#include "conflation/conflation_classes.hpp"
#include "conflation/display_forms.hpp"
#include "engine/chunk_counter.hpp"
#include "engine/transform.hpp"
#include "lexicon/word_lists.hpp"
#include "stemkit/stemkit.hpp"
#include "stemmer_state.hpp"

namespace stemkit {

namespace detail {

struct ClassCounterState {
  conflation::WordCounter counts;
  std::string open_text;  // the piece of the open text after the last place it may be cut

  // The program's counter for a chunk of --text, over bytes it may fold in place.
  void count(char* data, std::size_t size, bool ends_text) {
    engine::ChunkCounter counter(engine::Mode::text, false);
    counter.count(data, size, engine::ChunkPlace{ends_text, false});
    counts.absorb(counter.word_counts());
  }
};

}  // namespace detail

ClassCounter::ClassCounter() : state_(std::make_unique<detail::ClassCounterState>()) {}
ClassCounter::ClassCounter(ClassCounter&&) noexcept = default;
ClassCounter& ClassCounter::operator=(ClassCounter&&) noexcept = default;
ClassCounter::~ClassCounter() = default;

void ClassCounter::add_text(std::string_view text) {
  std::string copy(text);
  state_->count(copy.data(), copy.size(), true);
}

void ClassCounter::add_text_piece(std::string_view piece) {
  std::string& open = state_->open_text;
  const std::size_t before = open.size();  // open[0, before) holds no place to cut
  open.append(piece);
  std::size_t cut = open.size();
  while (cut > before && !engine::chunk_may_end_after(engine::Mode::text, open[cut - 1])) --cut;
  if (cut == before) return;
  state_->count(open.data(), cut, false);
  open.erase(0, cut);
}

void ClassCounter::finish_text() {
  std::string& open = state_->open_text;
  state_->count(open.data(), open.size(), true);
  open.clear();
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
  for (conflation::ConflationClass& group : state_->counts.classes(stemmer.state_->lists())) {
    ConflationClass& made = result.emplace_back();
    made.stem = std::move(group.stem);
    made.total = group.total;
    made.members.reserve(group.members.size());
    for (const conflation::ClassMember& member : group.members) {
      made.members.push_back(ClassMember{std::string(member.word), member.count});
    }
  }
  return result;
}

std::string ClassCounter::classes_text(const Stemmer& stemmer, bool json) const {
  std::string text;
  for (const conflation::ConflationClass& group : state_->counts.classes(stemmer.state_->lists())) {
    if (json) {
      conflation::append_class_json(text, group);
    } else {
      conflation::append_class_tsv(text, group);
    }
  }
  return text;
}

std::vector<DisplayForm> ClassCounter::display_forms(const Stemmer& stemmer) const {
  std::vector<DisplayForm> result;
  for (conflation::DisplayForm& form :
       conflation::display_forms(state_->counts.classes(stemmer.state_->lists()))) {
    result.push_back(DisplayForm{std::move(form.stem), std::move(form.form), form.count});
  }
  return result;
}

std::string ClassCounter::display_forms_text(const Stemmer& stemmer) const {
  std::string text;
  for (const conflation::DisplayForm& form :
       conflation::display_forms(state_->counts.classes(stemmer.state_->lists()))) {
    conflation::append_display_form_tsv(text, form);
  }
  return text;
}

namespace {

template <class Make>
std::shared_ptr<const detail::ReadableFormsState> readable_state(Make make) {
  auto state = std::make_shared<detail::ReadableFormsState>();
  try {
    state->forms = make();
  } catch (const lexicon::ListError& error) {
    throw Error(error.what());
  }
  return state;
}

}  // namespace

ReadableForms::ReadableForms() = default;

ReadableForms ReadableForms::from_file(std::string_view path) {
  ReadableForms made;
  made.state_ =
      readable_state([&] { return conflation::ReadableForms::read_file(std::string(path)); });
  return made;
}

ReadableForms ReadableForms::from_text(std::string_view text, std::string_view source) {
  ReadableForms made;
  made.state_ = readable_state([&] { return conflation::ReadableForms::from_text(text, source); });
  return made;
}

ReadableForms ReadableForms::from_forms(std::span<const DisplayForm> forms,
                                        std::string_view source) {
  std::vector<conflation::DisplayForm> inner;
  inner.reserve(forms.size());
  for (const DisplayForm& form : forms) inner.push_back({form.stem, form.form, form.count});
  ReadableForms made;
  made.state_ =
      readable_state([&] { return conflation::ReadableForms::from_forms(inner, source); });
  return made;
}

std::optional<std::string_view> ReadableForms::form_of(std::string_view stem) const {
  if (!state_) return std::nullopt;
  const std::string* form = state_->forms.find(stem);
  if (form == nullptr) return std::nullopt;
  return std::string_view(*form);
}

}  // namespace stemkit
