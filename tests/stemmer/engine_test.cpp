/*
 * Checks apply_rule_table, which tries the rows of a suffix table on a word held in place,
 * rewrites it by the first row that passes and returns that row's number, or 0 when none applies.
 * The tests put a word in a Buffer, hand over its bytes with the index of its last letter, and
 * compare the number, the text and the moved index. Refused rows must leave the whole buffer
 * untouched. An optional fourth argument, here a Recorder, is told of refused and applied rows in
 * the order they were tried.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "stemmer/src/rule_engine.hpp"
#include "stemmer/src/rule_tables.hpp"

namespace stemkit::detail {
namespace {

// A word in a buffer with room to spare, the spare bytes set to a marker so that a write
// past the word shows.
struct Buffer {
  static constexpr char marker = '#';
  std::array<char, 64> bytes{};

  // The position of the word's last byte, as apply_rule_table takes and moves it.
  std::int32_t last;

  // An empty word gives last = -1, the same value the engine leaves after cutting a whole word.
  explicit Buffer(const char* word) : last(static_cast<std::int32_t>(std::strlen(word)) - 1) {
    bytes.fill(marker);
    // The + 1 copies the terminating NUL over a marker, so a word may have at most 63 letters.
    std::memcpy(bytes.data(), word, std::strlen(word) + 1);
  }
  char* word() { return bytes.data(); }
};

struct EngineCase {
  const char* word;
  const SuffixRule* table;
  // A pointer cannot name its table in a failure message, so the name is kept beside it.
  const char* table_name;
  const char* expected_word;
  std::int32_t expected_cursor;
  std::int32_t expected_result;
};

// The cursor is the index of the last letter after the rewrite: "caresses" ends at 7, and "caress"
// at 5. A row may also lengthen the word, as 122 does, moving "hop" from 2 to 3.
const EngineCase engine_cases[] = {
    {"caresses", plural_rules, "plural_rules", "caress", 5, 101},
    {"feed", inflection_rules, "inflection_rules", "fe", 1, 106},
    {"rate", final_e_rules, "final_e_rules", "rate", 3, 0},
    {"cease", final_e_rules, "final_e_rules", "ceas", 3, 502},
    {"ies", plural_rules, "plural_rules", "i", 0, 102},
    {"sses", plural_rules, "plural_rules", "ss", 1, 101},
    {"hop", inflection_repair_rules, "inflection_repair_rules", "hope", 3, 122},
    {"controll", double_l_rules, "double_l_rules", "controll", 7, 0},
    {"s", plural_rules, "plural_rules", "", -1, 104},  // whole word cut, nothing put back
    {"", plural_rules, "plural_rules", "", -1, 0},
    {"", inflection_repair_rules, "inflection_repair_rules", "", -1, 0},
    {"", double_l_rules, "double_l_rules", "", -1, 0},
};

TEST(ApplyRuleTable, RewritesByTheFirstRowThatPasses) {
  for (const EngineCase& c : engine_cases) {
    Buffer buffer(c.word);
    const std::int32_t result = apply_rule_table(buffer.word(), buffer.last, c.table);
    const std::string context = std::string("\"") + c.word + "\" through " + c.table_name;
    EXPECT_EQ(result, c.expected_result) << context;
    EXPECT_STREQ(buffer.word(), c.expected_word) << context;
    EXPECT_EQ(buffer.last, c.expected_cursor) << context;
  }
}

TEST(ApplyRuleTable, RefusedRowsLeaveEveryByteAsItWas) {
  // Each word matches at least one row that is refused, and no row that applies.
  const std::pair<const char*, const SuffixRule*> refusals[] = {
      {"rate", final_e_rules},                // 501 by its floor, 502 by its guard
      {"add", inflection_repair_rules},       // 112 by its guard, 122 (empty suffix) too
      {"wander", inflection_repair_rules},    // 122 only
      {"controll", double_l_rules},           // the floor judges "contro", not "control"
      {"ization", derivational_suffix_rules}  // nothing matches at all
  };
  for (const auto& [word, table] : refusals) {
    Buffer buffer(word);
    // The copy keeps all 64 bytes, so the comparison below also covers the NUL and the markers
    // after it, which a string comparison would not see.
    const Buffer before = buffer;
    EXPECT_EQ(apply_rule_table(buffer.word(), buffer.last, table), 0) << word;
    EXPECT_EQ(buffer.bytes, before.bytes) << word;
    EXPECT_EQ(buffer.last, static_cast<std::int32_t>(std::strlen(word)) - 1) << word;
  }
}

TEST(ApplyRuleTable, AddsAnEndingWithinTheRoomItWasGiven) {
  Buffer buffer("hop");
  apply_rule_table(buffer.word(), buffer.last, inflection_repair_rules);
  EXPECT_STREQ(buffer.word(), "hope");
  // "hope" fills bytes 0 to 3 and its NUL byte 4, so byte 5 is the first that must still hold the
  // marker.
  EXPECT_EQ(buffer.bytes[5], Buffer::marker);
}

TEST(ApplyRuleTable, SkipsASuffixLongerThanTheWordAndTriesTheNextRow) {
  // The word "bc" agrees with the end of "abc", so only the length rules out row 901; comparing a
  // third letter would read before the word. Row 902 then turns "c" into "x", and the cursor stays
  // at 1.
  constexpr SuffixRule rows[] = {
      {901, "abc", "", -1, nullptr},
      {902, "c", "x", -1, nullptr},
      end_row,
  };
  Buffer buffer("bc");
  EXPECT_EQ(apply_rule_table(buffer.word(), buffer.last, rows), 902);
  EXPECT_STREQ(buffer.word(), "bx");
  EXPECT_EQ(buffer.last, 1);
}

TEST(ApplyRuleTable, ATableOfOnlyTheEndRowChangesNothing) {
  // With no row to try, the result is 0, the same as when every matching row is refused.
  constexpr SuffixRule rows[] = {end_row};
  Buffer buffer("cats");
  EXPECT_EQ(apply_rule_table(buffer.word(), buffer.last, rows), 0);
  EXPECT_STREQ(buffer.word(), "cats");
  EXPECT_EQ(buffer.last, 3);
}

// Writes down what the engine reports.
struct Recorder {
  std::vector<std::string> events;
  // The stem is what stands before the matched suffix, as "rat" for "rate", whereas row_applied
  // gets the word already rewritten.
  void row_refused(const SuffixRule& row, const char* stem, Refusal why) {
    events.push_back(std::to_string(row.rule_number) + " refused (" +
                     (why == Refusal::measure_floor ? "floor" : "guard") + ") on " + stem);
  }
  void row_applied(const SuffixRule& row, const char* word) {
    events.push_back(std::to_string(row.rule_number) + " applied: " + word);
  }
};

TEST(ApplyRuleTable, TellsItsObserverWhatEachMatchingRowDid) {
  Buffer feed("feed");
  Recorder recorder;
  // "feed" matches two rows. The refusal of 105 does not end the search, so 106 still gets its
  // turn and cuts "ed".
  apply_rule_table(feed.word(), feed.last, inflection_rules, recorder);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"105 refused (floor) on f", "106 applied: fe"}));

  Buffer rate("rate");
  // The recorder is used again, and without this the two events from "feed" would come first in
  // the list.
  recorder.events.clear();
  apply_rule_table(rate.word(), rate.last, final_e_rules, recorder);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"501 refused (floor) on rat", "502 refused (guard) on rat"}));
}

}  // namespace
}  // namespace stemkit::detail
