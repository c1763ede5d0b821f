// The C++ API from an installed or embedded stemkit: lists, text, explain and classes.
#include <stemkit/stemkit.hpp>

#include <iostream>
#include <string>
#include <vector>

int main() {
  const std::vector<std::string> protect{"news"};
  const std::vector<stemkit::OverridePair> overrides{{"mice", "mouse"}};
  const stemkit::Stemmer stemmer = stemkit::Stemmer::from_lists(protect, overrides);
  std::cout << stemmer.stem_text("News of mice, running ponies.\n");
  std::cout << stemmer.stem("Generalizations").value_or("(rejected)") << '\n';
  std::cout << stemmer.explain_json("cats");
  stemkit::ClassCounter counter;
  counter.add_text("Running runs; the runner ran.");
  std::cout << counter.classes_text(stemmer);
  try {
    (void)stemkit::Stemmer::from_list_texts("", "mice mouse\n", "overrides.txt");
  } catch (const stemkit::Error& error) {
    std::cout << "error: " << error.what() << '\n';
  }
  return 0;
}
