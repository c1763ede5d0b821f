// The C++ API from an installed or embedded stemkit: lists, words, text with its options,
// explain, conflation classes, display and readable forms, and list errors.
#include <stemkit/stemkit.hpp>

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

int main() {
  const std::vector<std::string> protect{"news"};
  const std::vector<stemkit::OverridePair> overrides{{"mice", "mouse"}};
  const stemkit::Stemmer stemmer = stemkit::Stemmer::from_lists(protect, overrides);
  std::cout << stemmer.stem_text("News of mice, running ponies.\n");
  std::cout << stemmer.stem("Generalizations").value_or("(rejected)") << '\n';
  std::cout << stemmer.explain_json("cats");
  stemkit::ClassCounter counter;
  // Words are counted without a stemmer, which comes in only when classes or forms are asked for.
  // The counts stay, so the forms further down cover this text and the one added there.
  counter.add_text("Running runs; the runner ran.");
  std::cout << counter.classes_text(stemmer);

  const std::array<std::string_view, 3> words{"ponies", "don't", "Connected"};
  stemkit::StemmedWords stems;
  stemmer.stem_words_into(words, stems);
  for (std::size_t i = 0; i < stems.size(); ++i) {
    // Whether a word was accepted is asked before its stem is used; don't is here for the refused
    // case.
    std::cout << words[i] << " -> " << (stems.accepted(i) ? stems[i] : "(rejected)") << '\n';
  }
  // Each distinct stem once, and each word the number of its stem ("ran" is its own).
  const std::array<std::string_view, 4> tokens{"Ponies", "pony", "ran", "ponies"};
  std::array<std::uint32_t, 4> numbers{};
  stemkit::Stemmer::DistinctStems distinct = stemmer.distinct_stems();
  distinct.stem_words(tokens, numbers);
  for (const std::uint32_t number : numbers) {
    // A number carries the unchanged flag besides the index, so the flag is masked off before
    // indexing.
    const bool itself = (number & stemkit::Stemmer::DistinctStems::unchanged) != 0;
    std::cout << distinct[number & ~stemkit::Stemmer::DistinctStems::unchanged]
              << (itself ? " (itself) " : " ");
  }
  std::cout << "from " << distinct.size() << " stems\n";
  std::array<char, 16> room{};
  // The size returned may exceed the room, so it is checked before the bytes are viewed.
  if (const auto size = stemmer.stem_to("hoping", room); size && *size <= room.size()) {
    std::cout << std::string_view(room.data(), *size) << ' ';
  }
  std::cout << stemkit::with_case_of("Hoping", stemmer.stem("Hoping").value_or("")) << '\n';
  std::cout << stemmer.stem_text("RUNNING Ponies ran.\n", {.keep_case = true});

  counter.add_text("Ponies, ponies and a pony.");
  // run was counted once as running and once as runs; the tie goes to running, first in byte
  // order, and the readable text below shows that form.
  const std::vector<stemkit::DisplayForm> forms = counter.display_forms(stemmer);
  std::cout << counter.display_forms_text(stemmer);
  const stemkit::ReadableForms readable = stemkit::ReadableForms::from_forms(forms);
  std::cout << stemmer.stem_text("The runner was running with ponies.\n",
                                 {.keep_case = false, .readable = readable});
  // Indexed by run.kind, so the order must follow the values of that enumeration.
  const char* const kinds[] = {"other", "word", "kept"};
  const stemkit::SegmentedText segmented = stemmer.segment_text("Mice, caf\xc3\xa9s running");
  const std::string_view output = segmented.output;
  for (const stemkit::TextSegment& run : segmented.segments) {
    // The output has offsets of its own, since a stem may differ in length from its word.
    const std::string_view became =
        output.substr(run.output_begin, run.output_end - run.output_begin);
    std::cout << kinds[static_cast<int>(run.kind)] << ' ' << run.text_begin << '-' << run.text_end
              << ' ' << stemkit::json_string(became) << '\n';
  }
  // The line lacks the => that stands between the two words of an override, so an error is
  // expected.
  try {
    (void)stemkit::Stemmer::from_list_texts("", "", "mice mouse\n", "overrides.txt");
  } catch (const stemkit::Error& error) {
    std::cout << "error: " << error.what() << '\n';
  }
  return 0;
}
