// How good stems are against groups of words that belong together: error counting over word
// pairs against concept groups. Under-stemming (UI) is the share of pairs within a group that
// get different stems, over-stemming (OI) the share of pairs from different groups that get
// one stem; truncating words to a fixed length gives the line a stemmer is judged against.
#ifndef STEMKIT_EVALUATION_EVALUATION_HPP
#define STEMKIT_EVALUATION_EVALUATION_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lexicon/word_lists.hpp"

namespace stemkit::evaluation {

// A groups file that cannot be read or lists a word twice. what() reads "FILE:LINE: reason"
// (or "FILE: reason"), ready to follow "program: ".
class GroupsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The words of a groups file: one group a line, words separated by blanks, blank lines and
// lines starting with '#' skipped. Words are folded to lower case; a word that is not ASCII
// letters is skipped and counted.
struct Groups {
  std::vector<std::string> words;       // in file order
  std::vector<std::uint32_t> group_of;  // words[i] belongs to group group_of[i]
  std::vector<std::uint32_t> lines;     // the line of each group in the file
  std::uint64_t skipped = 0;            // words that were not ASCII letters

  [[nodiscard]] std::size_t group_count() const noexcept { return lines.size(); }
};

// Reads groups from `text`; `source` names it in errors. Throws GroupsError for a word
// listed twice, naming the word and both lines.
Groups read_groups(std::string_view text, std::string_view source);
Groups read_groups_file(const std::string& path);

// The pair counts, each a number of unordered pairs of words.
struct ErrorCounts {
  std::uint64_t desired_merges = 0;      // GDMT: pairs within a group
  std::uint64_t desired_non_merges = 0;  // GDNT: pairs from different groups
  std::uint64_t unachieved_merges = 0;   // GUMT: pairs within a group with different stems
  std::uint64_t wrong_merges = 0;        // GWMT: pairs from different groups with one stem

  [[nodiscard]] double understemming() const noexcept;  // UI = GUMT / GDMT (0 when no pairs)
  [[nodiscard]] double overstemming() const noexcept;   // OI = GWMT / GDNT (0 when no pairs)
};

// Counts the pairs when words[i] gets `stems[i]`, in time linear in the words.
ErrorCounts count_errors(const Groups& groups, std::span<const std::string_view> stems);

// A point of the (UI, OI) plane.
struct PlanePoint {
  double ui = 0;
  double oi = 0;
};

// SW = OI / UI, or nullopt when UI is 0.
std::optional<double> stemming_weight(PlanePoint point) noexcept;

// The shortest and longest truncation lengths of the truncation line.
inline constexpr std::size_t shortest_truncation = 3;
inline constexpr std::size_t longest_truncation = 8;

struct TruncationPoint {
  std::size_t length;
  PlanePoint point;
};

// The groups' words cut to each length from 3 to 8 (a shorter word kept whole).
std::vector<TruncationPoint> truncation_line(const Groups& groups);

// ERRT = |OP| / |OT|: T is where the ray from the origin through `stemmer` meets the line
// through `line`'s points in order (the first segment met, shortest lengths first); when the
// ray meets no segment, the end segment nearer to it is extended. 0 for a stemmer at the
// origin; nullopt when the ray meets no segment nor the extended one.
std::optional<double> error_rate_relative_to_truncation(
    PlanePoint stemmer, std::span<const TruncationPoint> line) noexcept;

// How one word got its stem, as --explain names it: the rows applied ("plural_rules", 104),
// or the list entry that decided.
struct StemOrigin {
  struct Row {
    std::string table;
    std::int32_t rule;
  };
  std::vector<Row> rows;
  const lexicon::Entry* entry = nullptr;  // the protect or override entry, owned by the lexicon
};

struct MemberWord {
  std::string word;
  StemOrigin origin;
};

// The words of one group that share a stem that also joins words of other groups.
struct MergedGroup {
  std::uint32_t line;  // the group's line in the groups file
  std::vector<MemberWord> words;
};

// A stem that joins words of different groups; `pairs` of them are wrong merges.
struct Merge {
  std::string stem;
  std::uint64_t pairs;
  std::vector<MergedGroup> groups;  // in file order
};

// The words of a group that got one stem.
struct StemShare {
  std::string stem;
  std::vector<std::string> words;  // in file order
};

// A group whose words got different stems; `pairs` of its pairs are split.
struct Split {
  std::uint32_t line;
  std::uint64_t pairs;
  std::vector<StemShare> stems;  // largest share first, ties by stem bytes
};

struct Evaluation {
  std::size_t words = 0;
  std::size_t groups = 0;
  std::uint64_t skipped = 0;
  ErrorCounts counts;
  PlanePoint point;
  std::optional<double> weight;  // SW
  std::optional<double> errt;
  std::vector<TruncationPoint> truncation;
  std::vector<Merge> worst_merges;  // the most pairs first, ties by stem bytes
  std::vector<Split> worst_splits;  // the most pairs first, ties by line
};

// How many merges and splits an evaluation keeps.
inline constexpr std::size_t worst_shown = 10;

// Evaluates stemkit's stems of `groups`, an entry of `lexicon` (may be null) deciding first.
Evaluation evaluate(const Groups& groups, const lexicon::Lexicon* lexicon);

// The evaluation for a person: figures, truncation rows, worst merges and splits. With
// `without_lists`, the stemmer's figures without the lists follow its own.
void append_evaluation_text(std::string& out, const Evaluation& evaluation,
                            const Evaluation* without_lists);

// One JSON object and a line feed: words, groups, skipped, gdmt, gdnt, gumt, gwmt, ui, oi,
// sw, errt, truncation, merges, splits, and "without_lists" when given.
void append_evaluation_json(std::string& out, const Evaluation& evaluation,
                            const Evaluation* without_lists);

// An SVG picture of the (UI, OI) plane: the truncation line with its points labelled by length,
// the stemmer's point, and the point without the lists when given. `title` names the groups.
std::string plane_plot_svg(const Evaluation& evaluation, const Evaluation* without_lists,
                           std::string_view title);

}  // namespace stemkit::evaluation

#endif  // STEMKIT_EVALUATION_EVALUATION_HPP
