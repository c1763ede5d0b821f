/*
 * Checks how the explanation of one word is rendered: as lines of text, as one line of JSON, and
 * as a stream of pieces. The helpers as_text and as_json pass a word through explain_word and an
 * append function, and the tests compare the outcome with literal text, parsed JSON or the steps
 * of inspect::trace_word. Where a lexicon is given, a matching entry decides the stem and no rule
 * rows are shown. The last test holds the piecewise writers to the output of the append functions.
 */
#include "explain/trace_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace stemkit::explain {
namespace {

std::string as_text(std::string_view word, bool with_refusals,
                    const lexicon::Lexicon* lexicon = nullptr) {
  std::string out;
  append_explanation_text(out, explain_word(word, lexicon, with_refusals));
  return out;
}

nlohmann::json as_json(std::string_view word, bool with_refusals,
                       const lexicon::Lexicon* lexicon = nullptr) {
  std::string out;
  append_explanation_json(out, explain_word(word, lexicon, with_refusals));
  // The first newline must also be the last byte. This catches a missing line end as well as a raw
  // newline inside the record, which would break a reader that takes one record a line.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line a word: " << out;
  return nlohmann::json::parse(out);
}

struct TextCase {
  std::string word;
  bool with_refusals;
  std::string expected;
};

// Rejections count bytes from 1, so the quote at index 3 of "don't" is byte 4; it is shown as a
// character, but a space as 0x20. A floor refusal needs a measure that is not above the floor:
// "rat" has measure 1, so row 501 with floor 1 refuses it and row 502 is tried next. "patrolling"
// stands here twice to show that the same trace prints its refused rows only when they are asked
// for.
const TextCase text_cases[] = {
    {"generalizations", false,
     "generalizations -> gener\n"
     "  plural_rules 104 \"s\" -> \"\": generalization\n"
     "  compound_suffix_rules 214 \"ization\" -> \"ize\": generalize\n"
     "  derivational_suffix_rules 303 \"alize\" -> \"al\": general\n"
     "  residual_suffix_rules 401 \"al\" -> \"\": gener\n"},
    {"Grass", false, "Grass -> grass\n  plural_rules 103 \"ss\" -> \"ss\": grass\n"},
    {"ran", false, "ran -> ran\n"},
    {"", false, "\"\" -> \"\"\n"},
    {"don't", false,
     "don't: rejected (holds a byte that is not an ASCII letter: byte 4 is \"'\")\n"},
    {"caf\xc3\xa9", false,
     "caf\xc3\xa9: rejected (holds a byte that is not an ASCII letter: byte 4 is 0xC3)\n"},
    {"two words", false,
     "two words: rejected (holds a byte that is not an ASCII letter: byte 4 is 0x20)\n"},
    {std::string("ca\0ts\n", 6), false,
     "ca\\x00ts\\x0A: rejected (holds a byte that is not an ASCII letter: byte 3 is 0x00)\n"},
    // A refused row is listed where it was tried, among the applied ones.
    {"agreed", true,
     "agreed -> agre\n"
     "  inflection_rules 105 \"eed\" -> \"ee\": agree\n"
     "  final_e_rules 501 \"e\" -> \"\": refused (floor): stem agre has measure 1, not above "
     "floor 1\n"
     "  final_e_rules 502 \"e\" -> \"\": agre\n"},
    {"patrolling", true,
     "patrolling -> patroll\n"
     "  inflection_rules 107 \"ing\" -> \"\": patroll\n"
     "  inflection_repair_rules 122 \"\" -> \"e\": refused (guard): needs_final_e refused stem "
     "patroll\n"
     "  double_l_rules 503 \"ll\" -> \"l\": refused (floor): stem patro has measure 1, not above "
     "floor 1\n"},
    {"rate", true,
     "rate -> rate\n"
     "  residual_suffix_rules 417 \"ate\" -> \"\": refused (floor): stem r has measure 0, not "
     "above floor 1\n"
     "  final_e_rules 501 \"e\" -> \"\": refused (floor): stem rat has measure 1, not above "
     "floor 1\n"
     "  final_e_rules 502 \"e\" -> \"\": refused (guard): may_drop_final_e refused stem rat\n"},
    {"patrolling", false,
     "patrolling -> patroll\n  inflection_rules 107 \"ing\" -> \"\": patroll\n"},
};

TEST(ExplanationText, ShowsTheStemAndEveryRowInOrder) {
  for (const TextCase& c : text_cases) {
    EXPECT_EQ(as_text(c.word, c.with_refusals), c.expected)
        << "word \"" << c.word << "\", refusals " << c.with_refusals;
  }
}

TEST(ExplanationText, NamesTheListEntryThatDecided) {
  lexicon::Lexicon lexicon;
  lexicon.add_protect_list("news\nrunning\n", "protect.txt");
  lexicon.add_override_list("\nmice => mouse\nrunning => run\n", "override.txt");
  EXPECT_EQ(as_text("News", true, &lexicon), "News -> news (protected at protect.txt:1)\n");
  EXPECT_EQ(as_text("MICE", false, &lexicon), "MICE -> mouse (overridden at override.txt:2)\n");
  EXPECT_EQ(as_text("running", false, &lexicon), "running -> run (overridden at override.txt:3)\n");
  EXPECT_EQ(as_text("cats", false, &lexicon),
            "cats -> cat\n  plural_rules 104 \"s\" -> \"\": cat\n");
}

TEST(ExplanationJson, HoldsTheAppliedRowsOfTheTrace) {
  const char* const words[] = {"cats",   "caresses", "ponies", "plastered",       "running",
                               "hoping", "agreed",   "happy",  "generalizations", "RATE"};
  for (const char* word : words) {
    const inspect::Trace trace = inspect::trace_word(word);
    const nlohmann::json json = as_json(word, false);
    EXPECT_EQ(json.at("word"), word);
    EXPECT_EQ(json.at("accepted"), true) << word;
    EXPECT_EQ(json.at("stem"), trace.stem) << word;
    EXPECT_FALSE(json.contains("refused")) << word;
    // An assertion that stops the test, because the loop below indexes the JSON steps by the
    // trace's count. It is also the whole check of the steps for "RATE", which has no applied row.
    ASSERT_EQ(json.at("steps").size(), trace.steps.size()) << word;
    for (std::size_t i = 0; i < trace.steps.size(); ++i) {
      const nlohmann::json& step = json.at("steps").at(i);
      const inspect::AppliedStep& expected = trace.steps[i];
      EXPECT_EQ(step.at("table"), expected.table) << word << " step " << i;
      EXPECT_EQ(step.at("rule"), expected.rule) << word << " step " << i;
      EXPECT_EQ(step.at("suffix"), expected.suffix) << word << " step " << i;
      EXPECT_EQ(step.at("replacement"), expected.replacement) << word << " step " << i;
      EXPECT_EQ(step.at("word"), expected.word) << word << " step " << i;
      // Exactly the five keys compared above, so a field added to a step must be added here too.
      EXPECT_EQ(step.size(), 5u) << word << " step " << i;
    }
  }
}

TEST(ExplanationJson, ListsRefusedRowsApartFromTheAppliedOnes) {
  const nlohmann::json json = as_json("patrolling", true);
  ASSERT_EQ(json.at("steps").size(), 1u);
  EXPECT_EQ(json.at("steps").at(0).at("rule"), 107);
  // Both refusals have steps_before 1, because row 107 was applied before either was tried; with
  // that number a reader can put refused rows back among the applied ones. The reason decides
  // which fields carry meaning: the guard refusal has floor -1, and the floor refusal has a null
  // guard.
  const nlohmann::json expected_refused = nlohmann::json::parse(R"([
    {"table": "inflection_repair_rules", "rule": 122, "suffix": "", "replacement": "e",
     "reason": "guard", "stem": "patroll", "stem_measure": 2, "floor": -1,
     "guard": "needs_final_e", "steps_before": 1},
    {"table": "double_l_rules", "rule": 503, "suffix": "ll", "replacement": "l",
     "reason": "floor", "stem": "patro", "stem_measure": 1, "floor": 1, "guard": null,
     "steps_before": 1}])");
  EXPECT_EQ(json.at("refused"), expected_refused);
  // Asking for refusals when there are none gives an empty array, whereas not asking leaves the
  // key out.
  EXPECT_EQ(as_json("cats", true).at("refused"), nlohmann::json::array());
}

TEST(ExplanationJson, ARejectedWordKeepsEveryByte) {
  // The length 7 keeps the final NUL: quote, c, a, f, 0xE9, backslash, NUL. Four of these are not
  // letters, yet the reason names just the first, byte 1.
  const std::string word = std::string("\"caf\xe9\\\0", 7);
  const nlohmann::json json = as_json(word, true);
  EXPECT_EQ(json.at("word"), "\"caf\xc3\xa9\\" + std::string(1, '\0'));
  EXPECT_EQ(json.at("accepted"), false);
  EXPECT_TRUE(json.at("stem").is_null());
  EXPECT_EQ(json.at("reason"), "holds a byte that is not an ASCII letter: byte 1 is \"\"\"");
  EXPECT_EQ(json.at("steps"), nlohmann::json::array());
  EXPECT_EQ(json.at("refused"), nlohmann::json::array());
}

TEST(ExplanationJson, NamesTheListEntryThatDecided) {
  lexicon::Lexicon lexicon;
  lexicon.add_override_list("mice => mouse\n", "over\"ride.txt");
  const nlohmann::json json = as_json("Mice", false, &lexicon);
  // Comparing the whole object also proves that no other key is present, such as "refused" or
  // "reason". The quote in the file name must come out escaped for the line to parse at all.
  EXPECT_EQ(json, nlohmann::json::parse(R"({"word": "Mice", "accepted": true, "stem": "mouse",
      "list": {"kind": "override", "file": "over\"ride.txt", "line": 1}, "steps": []})"));
}

TEST(ExplanationPieces, AddUpToTheWholeRenderingAndStaySmall) {
  // Long words whose pieces must be cut: letters with rows to show, bytes shown escaped, and
  // UTF-8 sequences of two and four bytes that a careless cut would split.
  const std::string long_words[] = {
      std::string(300000, 'b') + "generalizations",
      std::string(200000, 'a'),
      std::string(100000, 'a') + std::string(100000, '\x01'),
      [] {
        std::string word;
        for (int i = 0; i < 70000; ++i) word += "\xc3\xa9";
        return word;
      }(),
      [] {
        // The leading letter puts the four-byte sequences at offsets 1, 5, 9 and so on, so a cut
        // of the word at a multiple of four would land inside one.
        std::string word = "x";
        for (int i = 0; i < 40000; ++i) word += "\xf0\x9f\x98\x80";
        return word;
      }(),
      std::string(150000, '\xff'),
  };
  for (const std::string& word : long_words) {
    for (const bool with_refusals : {false, true}) {
      const Explanation explanation = explain_word(word, nullptr, with_refusals);
      for (const bool json : {false, true}) {
        std::string whole;
        (json ? append_explanation_json : append_explanation_text)(whole, explanation);
        std::string joined;
        std::size_t largest = 0;
        const ExplanationSink sink = [&](std::string_view piece) {
          joined.append(piece);
          largest = std::max(largest, piece.size());
        };
        (json ? write_explanation_json : write_explanation_text)(explanation, sink);
        const std::string shown = std::to_string(word.size()) + " bytes from " +
                                  std::to_string(static_cast<unsigned char>(word[0])) +
                                  (json ? ", JSON" : ", text");
        // Compared inside EXPECT_TRUE so that a failure prints the short description and not two
        // strings of well over 100,000 bytes.
        EXPECT_TRUE(joined == whole) << shown;
        // The limit is 131072 bytes and the shortest word above has 140000, so a writer that hands
        // over any of these words in one piece fails.
        EXPECT_LE(largest, std::size_t{128} << 10) << shown << ": a piece held too much";
        if (json) {
          // Equality alone would still hold if both renderings were broken in the same way, so the
          // joined pieces must parse as well.
          EXPECT_TRUE(nlohmann::json::accept(joined)) << shown;
        }
      }
    }
  }
}

}  // namespace
}  // namespace stemkit::explain
