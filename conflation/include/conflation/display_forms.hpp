// Readable forms of stems: for each stem, the word that had it most often ("poni" is shown
// as "ponies"), written by --display-forms and read back by --text --readable.
#ifndef STEMKIT_CONFLATION_DISPLAY_FORMS_HPP
#define STEMKIT_CONFLATION_DISPLAY_FORMS_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conflation/conflation_classes.hpp"

namespace stemkit::conflation {

struct DisplayForm {
  std::string stem;
  std::string form;         // the folded word that had the stem most often, ties by byte order
  std::uint64_t count = 0;  // the stem's occurrences
};

// The display form of each class, sorted by stem bytes.
std::vector<DisplayForm> display_forms(const std::vector<ConflationClass>& classes);

// "stem<TAB>form<TAB>count", then a line feed.
void append_display_form_tsv(std::string& out, const DisplayForm& form);

// A map from stems to their readable forms, in the lines --display-forms writes. Reading
// throws lexicon::ListError, "FILE:LINE: reason", for a line without its two tabs, an empty
// stem or form, a count that is not a number, or a stem listed twice.
class ReadableForms {
 public:
  static ReadableForms read_file(const std::string& path);
  static ReadableForms from_text(std::string_view text, std::string_view source);
  // From forms in memory: the same checks, `source` naming the list and entry i its line i+1.
  static ReadableForms from_forms(const std::vector<DisplayForm>& forms, std::string_view source);

  [[nodiscard]] bool empty() const noexcept { return forms_.empty(); }
  // The form of `stem`, or nullptr when the map has none.
  [[nodiscard]] const std::string* find(std::string_view stem) const;
  // The least n such that no form is longer than n times its stem.
  [[nodiscard]] std::size_t growth_factor() const noexcept { return growth_factor_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  void add(std::string stem, std::string form, std::string_view source, std::size_t line);

  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> forms_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> lines_;  // while reading
  std::size_t growth_factor_ = 1;
};

}  // namespace stemkit::conflation

#endif  // STEMKIT_CONFLATION_DISPLAY_FORMS_HPP
