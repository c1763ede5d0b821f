/*
 * Scores stems against groups of words that ought to share one. Pairs of words wrongly kept apart
 * or wrongly joined are counted and turned into a point of two rates, which is then measured
 * against the points reached by cutting words to fixed lengths. evaluate stems the words first and
 * builds one Tally, from which the counts, the worst merges and the worst splits are all read. The
 * truncation line goes through count_errors instead, with a new Tally for each length. A Tally
 * keeps views of the stems, so their strings must outlive it.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "evaluation/evaluation.hpp"
#include "explain/trace_render.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit::evaluation {
namespace {

// How the words of each group fall among the stems: each stem's and each group's size, and
// for every stem and group that share words, how many. The doubled pair counts below are
// sums of c (size - c) over these cells, so that nothing loops over pairs.
struct Tally {
  std::vector<std::uint32_t> stem_of;  // the stem number of each word
  std::vector<std::string_view> stems;
  std::vector<std::uint64_t> stem_size;
  std::vector<std::uint64_t> group_size;
  std::unordered_map<std::uint64_t, std::uint64_t> cells;  // stem << 32 | group -> words

  // word_stems[i] must be the stem of the word whose group is groups.group_of[i]: the two are
  // matched by index alone.
  Tally(const Groups& groups, std::span<const std::string_view> word_stems) {
    std::unordered_map<std::string_view, std::uint32_t> number_of;
    number_of.reserve(word_stems.size());
    cells.reserve(word_stems.size());
    stem_of.reserve(word_stems.size());
    group_size.assign(groups.group_count(), 0);
    for (std::size_t i = 0; i < word_stems.size(); ++i) {
      // A new stem's number is the current size of stems, the very index that the push_back below
      // fills. stem_size grows in step, so one number serves both.
      const auto [found, added] =
          number_of.try_emplace(word_stems[i], static_cast<std::uint32_t>(stems.size()));
      if (added) {
        stems.push_back(word_stems[i]);
        stem_size.push_back(0);
      }
      const std::uint32_t stem = found->second;
      const std::uint32_t group = groups.group_of[i];
      stem_of.push_back(stem);
      ++stem_size[stem];
      ++group_size[group];
      // Stem 2 and group 5 share the key 2 << 32 | 5; stem_in and group_in take it apart again.
      ++cells[std::uint64_t{stem} << 32 | group];
    }
  }

  static std::uint32_t stem_in(std::uint64_t cell) {
    return static_cast<std::uint32_t>(cell >> 32);
  }
  static std::uint32_t group_in(std::uint64_t cell) { return static_cast<std::uint32_t>(cell); }

  // Take groups {a, b, c} and {d} with stems x, x, y, y. Doubled, within is 3 * 2 = 6 and across
  // is 3 * 1 + 1 * 3 = 6. The cells hold 2, 1 and 1 words: unachieved is 2 * 1 + 1 * 2 + 0 = 4,
  // and wrong is 0 + 1 + 1 = 2. The result is 3, 3, 2 and 1 pairs.
  [[nodiscard]] ErrorCounts counts() const {
    std::uint64_t words = 0;
    std::uint64_t within = 0;  // doubled, as are the others
    for (const std::uint64_t size : group_size) {
      words += size;
      // For an empty group size - 1 wraps round, but the product is still 0.
      within += size * (size - 1);
    }
    std::uint64_t across = 0;
    // This needs a second pass, since words is complete only after the first.
    for (const std::uint64_t size : group_size) across += size * (words - size);
    std::uint64_t unachieved = 0;
    std::uint64_t wrong = 0;
    for (const auto& [cell, shared] : cells) {
      unachieved += shared * (group_size[group_in(cell)] - shared);
      wrong += shared * (stem_size[stem_in(cell)] - shared);
    }
    // Each pair was counted once from either word, so the sums are even and the halving is exact.
    return {within / 2, across / 2, unachieved / 2, wrong / 2};
  }
};

// With no pairs to get wrong, as when every group has one word, the rate is 0 rather than a
// division by zero.
double ratio(std::uint64_t part, std::uint64_t whole) noexcept {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

PlanePoint point_of(const ErrorCounts& counts) noexcept {
  return {counts.understemming(), counts.overstemming()};
}

// Positive when b lies anticlockwise of a, with ui as the horizontal axis, and 0 when the two are
// parallel.
double cross(PlanePoint a, PlanePoint b) noexcept {
  return a.ui * b.oi - a.oi * b.ui;
}

PlanePoint minus(PlanePoint a, PlanePoint b) noexcept {
  return {a.ui - b.ui, a.oi - b.oi};
}

// Where the ray from the origin along `direction` meets the line from `from` to `to`: the
// multiple t of `direction` and the place s along the line (0 at `from`, 1 at `to`).
struct Crossing {
  double t;
  double s;
};

// Solves t * direction = from + s * along. Crossing both sides with along removes s, and crossing
// them with direction removes t. For direction (0.2, 0.2) and the line from (0.5, 0) to (0, 0.5),
// the denominator is 0.2, t is 0.25 / 0.2 = 1.25 and s is 0.1 / 0.2 = 0.5.
std::optional<Crossing> cross_ray(PlanePoint direction, PlanePoint from, PlanePoint to) noexcept {
  const PlanePoint along = minus(to, from);
  const double denominator = cross(direction, along);
  // Parallel lines, a line of no length and a zero direction all end here.
  if (denominator == 0) return std::nullopt;
  return Crossing{cross(from, along) / denominator, cross(from, direction) / denominator};
}

double angle_between(PlanePoint a, PlanePoint b) noexcept {
  return std::abs(std::atan2(cross(a, b), a.ui * b.ui + a.oi * b.oi));
}

// The origin (explain) of each word of a merge or a split, as --explain finds it.
StemOrigin origin_of(std::string_view word, const lexicon::Lexicon* lexicon) {
  const explain::Explanation explanation = explain::explain_word(word, lexicon, false);
  StemOrigin origin;
  origin.entry = explanation.decided_by;
  for (const inspect::AppliedStep& step : explanation.trace.steps) {
    origin.rows.push_back({step.table, step.rule});
  }
  return origin;
}

std::string stem_of(const std::string& word, const lexicon::Lexicon* lexicon) {
  if (lexicon != nullptr) {
    // A listed word takes its entry's stem and never reaches stem_word, so the scores include the
    // lexicon's effect.
    if (const lexicon::Entry* entry = lexicon->find(word)) return entry->stem;
  }
  std::string stem = word;
  stem_word(stem.data());  // the groups' words are letters only, so always accepted
  // stem_word shortens the word in place and ends it with a NUL, while the string keeps its old
  // size until this resize.
  stem.resize(std::char_traits<char>::length(stem.c_str()));
  return stem;
}

// Only the kept items are put in order. Callers break ties in `before`, so that the choice is the
// same on each run.
template <class Item, class Before>
void keep_worst(std::vector<Item>& items, Before before) {
  const std::size_t kept = std::min(items.size(), worst_shown);
  std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(kept), items.end(),
                    before);
  items.resize(kept);
}

std::vector<Merge> worst_merges(const Groups& groups, const Tally& tally,
                                const lexicon::Lexicon* lexicon) {
  // A stem with two words of one group and one of another gets 2 * (3 - 2) + 1 * (3 - 1) = 4, that
  // is, two wrong pairs.
  std::vector<std::uint64_t> pairs(tally.stems.size(), 0);  // doubled
  for (const auto& [cell, shared] : tally.cells) {
    pairs[Tally::stem_in(cell)] += shared * (tally.stem_size[Tally::stem_in(cell)] - shared);
  }
  std::vector<std::uint32_t> chosen;
  for (std::uint32_t stem = 0; stem < pairs.size(); ++stem) {
    // A stem whose words all come from one group has no wrong pair and is not listed.
    if (pairs[stem] != 0) chosen.push_back(stem);
  }
  keep_worst(chosen, [&](std::uint32_t a, std::uint32_t b) {
    return pairs[a] != pairs[b] ? pairs[a] > pairs[b] : tally.stems[a] < tally.stems[b];
  });
  std::unordered_map<std::uint32_t, std::size_t> place_of;
  std::vector<Merge> merges;
  for (const std::uint32_t stem : chosen) {
    place_of.emplace(stem, merges.size());
    merges.push_back({std::string(tally.stems[stem]), pairs[stem] / 2, {}});
  }
  // The words are walked once, in their own order, and place_of leads to the merge. Only words of
  // the chosen stems are explained by origin_of.
  for (std::size_t i = 0; i < groups.words.size(); ++i) {
    const auto found = place_of.find(tally.stem_of[i]);
    if (found == place_of.end()) continue;
    Merge& merge = merges[found->second];
    const std::uint32_t line = groups.lines[groups.group_of[i]];
    if (merge.groups.empty() || merge.groups.back().line != line) {
      // A group's words stand together in the file, so a new line is a new group.
      merge.groups.push_back({line, {}});
    }
    merge.groups.back().words.push_back({groups.words[i], origin_of(groups.words[i], lexicon)});
  }
  return merges;
}

std::vector<Split> worst_splits(const Groups& groups, const Tally& tally) {
  std::vector<std::uint64_t> pairs(groups.group_count(), 0);  // doubled
  for (const auto& [cell, shared] : tally.cells) {
    // The same sum as in worst_merges, but taken against the group's size: it counts the pairs
    // within a group that got different stems.
    pairs[Tally::group_in(cell)] += shared * (tally.group_size[Tally::group_in(cell)] - shared);
  }
  std::vector<std::uint32_t> chosen;
  for (std::uint32_t group = 0; group < pairs.size(); ++group) {
    if (pairs[group] != 0) chosen.push_back(group);
  }
  keep_worst(chosen, [&](std::uint32_t a, std::uint32_t b) {
    return pairs[a] != pairs[b] ? pairs[a] > pairs[b] : a < b;
  });
  std::unordered_map<std::uint32_t, std::size_t> place_of;
  std::vector<Split> splits;
  for (const std::uint32_t group : chosen) {
    place_of.emplace(group, splits.size());
    splits.push_back({groups.lines[group], pairs[group] / 2, {}});
  }
  for (std::size_t i = 0; i < groups.words.size(); ++i) {
    const auto found = place_of.find(groups.group_of[i]);
    if (found == place_of.end()) continue;
    std::vector<StemShare>& shares = splits[found->second].stems;
    const std::string_view stem = tally.stems[tally.stem_of[i]];
    auto share = std::find_if(shares.begin(), shares.end(),
                              [stem](const StemShare& each) { return each.stem == stem; });
    // insert may move the shares, so the iterator it returns replaces the old one.
    if (share == shares.end()) share = shares.insert(shares.end(), {std::string(stem), {}});
    share->words.push_back(groups.words[i]);
  }
  for (Split& split : splits) {
    std::stable_sort(split.stems.begin(), split.stems.end(),
                     [](const StemShare& a, const StemShare& b) {
                       return a.words.size() != b.words.size() ? a.words.size() > b.words.size()
                                                               : a.stem < b.stem;
                     });
  }
  return splits;
}

}  // namespace

double ErrorCounts::understemming() const noexcept {
  return ratio(unachieved_merges, desired_merges);
}

double ErrorCounts::overstemming() const noexcept {
  return ratio(wrong_merges, desired_non_merges);
}

ErrorCounts count_errors(const Groups& groups, std::span<const std::string_view> stems) {
  return Tally(groups, stems).counts();
}

// Without understemming the quotient has no value, so none is returned.
std::optional<double> stemming_weight(PlanePoint point) noexcept {
  if (point.ui == 0) return std::nullopt;
  return point.oi / point.ui;
}

std::vector<TruncationPoint> truncation_line(const Groups& groups) {
  std::vector<TruncationPoint> line;
  std::vector<std::string_view> cut(groups.words.size());
  for (std::size_t length = shortest_truncation; length <= longest_truncation; ++length) {
    for (std::size_t i = 0; i < cut.size(); ++i) {
      // The view is made before substr, as a string's own substr would return a temporary and
      // leave the view dangling. A word shorter than length stays whole.
      cut[i] = std::string_view(groups.words[i]).substr(0, length);
    }
    line.push_back({length, point_of(count_errors(groups, cut))});
  }
  return line;
}

// The ray from the origin through the stemmer's point meets the line at t times that point, so 1 /
// t is the stemmer's distance from the origin over the line's. A crossing at t = 2 gives 0.5;
// values above 1 lie beyond the line.
std::optional<double> error_rate_relative_to_truncation(
    PlanePoint stemmer, std::span<const TruncationPoint> line) noexcept {
  if (stemmer.ui == 0 && stemmer.oi == 0) return 0.0;
  // The line's corners, a point that repeats the one before it dropped.
  std::vector<PlanePoint> corners;
  for (const TruncationPoint& each : line) {
    // Repeats would make segments of no length, which have no direction to extend below.
    if (corners.empty() || corners.back().ui != each.point.ui ||
        corners.back().oi != each.point.oi) {
      corners.push_back(each.point);
    }
  }
  if (corners.size() < 2) return std::nullopt;
  for (std::size_t i = 1; i < corners.size(); ++i) {
    const std::optional<Crossing> met = cross_ray(stemmer, corners[i - 1], corners[i]);
    if (met && met->t > 0 && met->s >= 0 && met->s <= 1) return 1 / met->t;
  }
  // The end whose outer corner lies nearer the ray, in angle, is extended.
  const std::size_t last = corners.size() - 1;
  const bool first_end =
      angle_between(stemmer, corners.front()) <= angle_between(stemmer, corners.back());
  // s goes unchecked here, because the crossing is expected outside the end segment. A t of 0 or
  // less would lie behind the origin, and gives no rate.
  const std::optional<Crossing> met = first_end
                                          ? cross_ray(stemmer, corners[0], corners[1])
                                          : cross_ray(stemmer, corners[last - 1], corners[last]);
  if (!met || met->t <= 0) return std::nullopt;
  return 1 / met->t;
}

Evaluation evaluate(const Groups& groups, const lexicon::Lexicon* lexicon) {
  Evaluation evaluation;
  evaluation.words = groups.words.size();
  evaluation.groups = groups.group_count();
  evaluation.skipped = groups.skipped;
  std::vector<std::string> stems;
  stems.reserve(groups.words.size());
  for (const std::string& word : groups.words) stems.push_back(stem_of(word, lexicon));
  // Views are taken only once stems is full, since growth could move the strings they point into.
  const std::vector<std::string_view> views(stems.begin(), stems.end());
  const Tally tally(groups, views);
  evaluation.counts = tally.counts();
  evaluation.point = point_of(evaluation.counts);
  evaluation.weight = stemming_weight(evaluation.point);
  evaluation.truncation = truncation_line(groups);
  evaluation.errt = error_rate_relative_to_truncation(evaluation.point, evaluation.truncation);
  evaluation.worst_merges = worst_merges(groups, tally, lexicon);
  evaluation.worst_splits = worst_splits(groups, tally);
  return evaluation;
}

}  // namespace stemkit::evaluation
