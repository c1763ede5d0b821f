/*
 * Checks the suffix tables held in passes, first as data and then by running them. One test walks
 * all the rows and requires distinct rule numbers and a fixed total. The other feeds example words
 * to one table at a time, without the tables before it, and compares the rewritten word, the
 * returned rule number and the updated last position with what is expected.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "stemmer/src/passes.hpp"
#include "stemmer/src/rule_engine.hpp"

namespace stemkit::detail {
namespace {

TEST(RuleTables, RuleNumbersAreUniqueAcrossAllTables) {
  std::set<std::int32_t> seen;
  std::size_t rows = 0;
  for (const RulePass& pass : passes) {
    for (const SuffixRule& row : pass.rows) {
      ++rows;
      // The number is all that apply_rule_table returns to identify a row, so two rows sharing one
      // could not be told apart by the result.
      EXPECT_TRUE(seen.insert(row.rule_number).second)
          << "rule " << row.rule_number << " appears twice (again in " << pass.name << ")";
    }
  }
  // Adding or removing a row fails here until the total is changed to match. The other test does
  // not notice a row that has no example.
  EXPECT_EQ(rows, 73u);
}

// A word as it enters one table, as it leaves it, and the table's result.
struct TableCase {
  const char* entering;
  const char* leaving;
  // 0 means that no row applied and the word stays as it was. Equal words do not imply 0, though:
  // row 103 applies to "grass" and changes nothing.
  std::int32_t result;
};

struct TableCases {
  const RulePass& pass;
  // The list only refers to its elements; their arrays live as long as table_cases because its
  // braces initialize them at namespace scope.
  std::initializer_list<TableCase> cases;
};

// Each word starts fresh in its own table, so later groups hold half-stemmed forms such as "locat"
// or "naturalli". Many results of 0 show a suffix that matches while the row is refused. In
// passes[6], "placement" ends in the suffixes of rows 410, 411 and 412: taking them off leaves
// "plac" and "place" with measure 1 and "placem" with 2, and 412 is the row applied. "segment"
// would leave "seg" or "segm", both of measure 1, and stays whole.
const TableCases table_cases[] = {
    {passes[0],
     {{"glasses", "glass", 101},
      {"berries", "berri", 102},
      {"grass", "grass", 103},
      {"dogs", "dog", 104},
      {"gas", "ga", 104},
      {"cat", "cat", 0},
      {"caresses", "caress", 101},
      {"sses", "ss", 101},
      {"ies", "i", 102}}},
    {passes[1],
     {{"guaranteed", "guarantee", 105},
      {"speed", "spe", 106},
      {"wandered", "wander", 106},
      {"fled", "fled", 0},
      {"taping", "tap", 107},
      {"crying", "cry", 107},
      {"bring", "bring", 0},
      {"need", "ne", 106},
      {"bleed", "ble", 106},
      {"ed", "ed", 0},
      {"ing", "ing", 0},
      {"ying", "ying", 0},
      {"spying", "spy", 107}}},
    {passes[2],
     {{"locat", "locate", 108},
      {"gambl", "gamble", 109},
      {"priz", "prize", 110},
      {"ebb", "eb", 111},
      {"padd", "pad", 112},
      {"add", "add", 0},
      {"egg", "eg", 114},
      {"stopp", "stop", 117},
      {"tap", "tape", 122},
      {"rid", "ride", 122},
      {"spill", "spill", 0},
      {"kiss", "kiss", 0},
      {"buzz", "buzz", 0},
      {"wander", "wander", 0},
      {"spe", "spe", 0},
      {"hurry", "hurry", 0}}},
    {passes[3],
     {{"jolly", "jolli", 123},
      {"hurry", "hurri", 123},
      {"ay", "ai", 123},
      {"fry", "fry", 0},
      {"by", "by", 0},
      {"cry", "cry", 0},
      {"sky", "sky", 0},
      {"y", "y", 0}}},
    {passes[4], {{"educational", "educate", 203},   {"additional", "addition", 204},
                 {"national", "national", 0},       {"emergenci", "emergence", 205},
                 {"vacanci", "vacance", 206},       {"organizer", "organize", 207},
                 {"reasonabli", "reasonable", 208}, {"naturalli", "natural", 209},
                 {"currentli", "current", 210},     {"fluentli", "fluentli", 0},
                 {"soleli", "sole", 211},           {"generousli", "generous", 213},
                 {"civilization", "civilize", 214}, {"information", "informate", 215},
                 {"ization", "izate", 215},         {"translator", "translate", 216},
                 {"formalism", "formal", 217},      {"effectiveness", "effective", 218},
                 {"carefulnes", "careful", 219},    {"carefulness", "carefulness", 0},
                 {"nervousness", "nervous", 220},   {"vitaliti", "vital", 221},
                 {"activiti", "active", 222},       {"probabiliti", "probable", 223}}},
    {passes[5],
     {{"authenticate", "authentic", 301},
      {"talkative", "talk", 302},
      {"normalize", "normal", 303},
      {"elasticiti", "elastic", 304},
      {"musical", "music", 305},
      {"thoughtful", "thought", 308},
      {"darkness", "dark", 309},
      {"carefulness", "careful", 309},
      {"shyness", "shyness", 0}}},
    {passes[6],
     {{"arrival", "arriv", 401},
      {"performance", "perform", 402},
      {"coherence", "coher", 403},
      {"computer", "comput", 405},
      {"photographic", "photograph", 406},
      {"comfortable", "comfort", 407},
      {"convertible", "convert", 408},
      {"assistant", "assist", 409},
      {"enlargement", "enlarg", 410},
      {"government", "govern", 411},
      {"different", "differ", 412},
      {"placement", "placem", 412},
      {"statement", "statem", 412},
      {"document", "docum", 412},
      {"segment", "segment", 0},
      {"moment", "moment", 0},
      {"expansion", "expans", 423},
      {"decision", "decision", 0},
      {"invasion", "invasion", 0},
      {"exception", "except", 424},
      {"condition", "condition", 0},
      {"addition", "addition", 0},
      {"region", "region", 0},
      {"opinion", "opinion", 0},
      {"union", "union", 0},
      {"dangerou", "danger", 415},
      {"criticism", "critic", 416},
      {"separate", "separ", 417},
      {"humiditi", "humid", 418},
      {"generous", "gener", 419},
      {"nervous", "nervous", 0},
      {"expensive", "expens", 420},
      {"modernize", "modern", 421},
      {"debate", "debate", 0}}},
    {passes[7],
     {{"debate", "debat", 501},
      {"guarantee", "guarante", 501},
      {"tease", "teas", 502},
      {"cease", "ceas", 502},
      {"trouble", "troubl", 502},
      {"bake", "bake", 0},
      {"tape", "tape", 0},
      {"free", "free", 0},
      {"rate", "rate", 0},
      {"hope", "hope", 0}}},
    {passes[8],
     {{"initiall", "initial", 503},
      {"vaudevill", "vaudevil", 503},
      {"patroll", "patroll", 0},
      {"spill", "spill", 0},
      {"controll", "controll", 0}}},
};

TEST(RuleTables, EachTableRewritesItsExamples) {
  for (const TableCases& group : table_cases) {
    for (const TableCase& c : group.cases) {
      // The buffer needs room beyond the word, since a row can lengthen it, as 122 turns "tap"
      // into "tape". strcpy checks no bound, so an example may have at most 63 letters.
      char word[64];
      std::strcpy(word, c.entering);
      // The call moves this position along with the end of the word: from 6 to 4 when "glasses"
      // becomes "glass", from 2 to 3 when "tap" becomes "tape".
      std::int32_t last = static_cast<std::int32_t>(std::strlen(word)) - 1;
      const std::int32_t result = apply_rule_table(word, last, group.pass.rows.data());
      EXPECT_EQ(result, c.result) << c.entering << " through " << group.pass.name;
      EXPECT_STREQ(word, c.leaving) << c.entering << " through " << group.pass.name;
      EXPECT_EQ(last, static_cast<std::int32_t>(std::strlen(word)) - 1)
          << c.entering << " through " << group.pass.name << ": the last byte's position";
    }
  }
}

}  // namespace
}  // namespace stemkit::detail
