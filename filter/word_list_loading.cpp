/*
 * Reads all protect lists before any override list, filling one shared lexicon; the first
 * ListError stops the loading, is reported and becomes false.
 */
#include "word_list_loading.hpp"

#include "failure.hpp"

namespace stemkit::batch {

bool load_word_lists(const Options& options, lexicon::Lexicon& lexicon) {
  try {
    for (const std::string& path : options.protect_files) lexicon.read_protect_file(path);
    for (const std::string& path : options.override_files) lexicon.read_override_file(path);
  } catch (const lexicon::ListError& error) {
    report(error.what());
    return false;
  }
  return true;
}

}  // namespace stemkit::batch
