// stemkit's explaining views and word lists, run as a user runs them: --explain (text and
// JSON, read back by a JSON parser), --classes, --protect and --override.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"
#include "tests/support/whole_call_examples.hpp"

namespace stemkit::testing {
namespace {

// Runs the stemkit program at STEMKIT_PATH with chosen arguments and input, then compares its
// output, error text and exit status with expected values written out here. Text output is
// compared as literal strings, while JSON output is parsed first, so its spacing and key order do
// not matter. Tests that need word lists take them from a fixture that writes the list files
// before the test body runs. The expected strings pin rule numbers, table names and message
// wording, so a change to any of these in the program has to be made here too.
const std::string stemkit_program = STEMKIT_PATH;

// The program's path goes in front as argv[0], so tests list only the arguments that follow it.
// Input defaults to empty for runs that get their words from the arguments.
ProgramResult run_stemkit(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{stemkit_program};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, input);
}

// Expects one complete JSON value on each line. A blank or malformed line makes parse throw, which
// fails the calling test, and empty output gives an empty vector, so callers assert the size
// before they index.
std::vector<nlohmann::json> json_lines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

// The rows form a chain, each one working on the word the row before it left: generalizations,
// generalization, generalize, general, gener. Row 103 turns "ss" into "ss", so a row that matches
// is listed even when it changes nothing. The byte position in the rejection counts from 1, which
// makes the apostrophe of "don't" byte 4. A rejected word is reported on standard output and
// leaves the exit status at 0.
TEST(StemkitExplain, ShowsTheStemAndEveryRowOfEachWordGiven) {
  const ProgramResult result = run_stemkit({"--explain", "generalizations", "don't", "Grass"});
  EXPECT_EQ(result.out,
            "generalizations -> gener\n"
            "  plural_rules 104 \"s\" -> \"\": generalization\n"
            "  compound_suffix_rules 214 \"ization\" -> \"ize\": generalize\n"
            "  derivational_suffix_rules 303 \"alize\" -> \"al\": general\n"
            "  residual_suffix_rules 401 \"al\" -> \"\": gener\n"
            "don't: rejected (holds a byte that is not an ASCII letter: byte 4 is \"'\")\n"
            "Grass -> grass\n"
            "  plural_rules 103 \"ss\" -> \"ss\": grass\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
}

// The input mixes line forms: a carriage return before the newline is dropped, an empty line is
// answered with a pair of empty quotes, and the last word counts although no newline ends it.
// "ran" matches no row, so its heading stands alone.
TEST(StemkitExplain, ReadsOneWordALineWithoutWords) {
  const ProgramResult result = run_stemkit({"--explain"}, "cats\r\n\nran\nhappy");
  EXPECT_EQ(result.out,
            "cats -> cat\n  plural_rules 104 \"s\" -> \"\": cat\n"
            "\"\" -> \"\"\n"
            "ran -> ran\n"
            "happy -> happi\n  terminal_y_rules 123 \"y\" -> \"i\": happi\n");
  EXPECT_EQ(result.exit_status, 0);
}

// Refused rows appear between the applied ones in the order they were tried. Row 503 would leave
// "patro", whose only vowel-consonant sequence is "atr", so its measure is 1. The floor has to be
// exceeded, not just reached, so 1 against floor 1 is refused and the stem keeps its double l.
TEST(StemkitExplain, ListsRefusedRowsWhereTheyWereTried) {
  const ProgramResult result = run_stemkit({"--explain", "--refused", "patrolling"});
  EXPECT_EQ(result.out,
            "patrolling -> patroll\n"
            "  inflection_rules 107 \"ing\" -> \"\": patroll\n"
            "  inflection_repair_rules 122 \"\" -> \"e\": refused (guard): needs_final_e refused "
            "stem patroll\n"
            "  double_l_rules 503 \"ll\" -> \"l\": refused (floor): stem patro has measure 1, "
            "not above floor 1\n");
}

// Sends all the example words in one run, one to a line, and pairs object i with example i, so the
// output has to keep the input order.
TEST(StemkitExplain, JsonHoldsExactlyTheRulesOfEachWholeCall) {
  std::string input;
  for (const WholeCallExample& call : whole_call_examples) input += std::string(call.word) + "\n";
  const ProgramResult result = run_stemkit({"--explain", "--json"}, input);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<nlohmann::json> objects = json_lines(result.out);
  // Has to be an ASSERT: the loop below indexes the examples by the number of objects, so it must
  // not start when the two counts differ.
  ASSERT_EQ(objects.size(), whole_call_examples.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const WholeCallExample& call = whole_call_examples[i];
    const nlohmann::json& object = objects[i];
    EXPECT_EQ(object.at("word"), call.word);
    EXPECT_EQ(object.at("accepted"), true) << call.word;
    EXPECT_EQ(object.at("stem"), call.stem) << call.word;
    std::vector<std::int32_t> rules;
    for (const nlohmann::json& step : object.at("steps")) rules.push_back(step.at("rule"));
    EXPECT_EQ(rules, call.rules) << call.word;
    // The word after the last step has to be the stem itself. Calling back() needs a non-empty
    // array, so each example must have at least one rule.
    EXPECT_EQ(object.at("steps").back().at("word"), call.stem) << call.word;
    // Without --refused the key is left out altogether, not written as an empty array.
    EXPECT_FALSE(object.contains("refused")) << call.word;
  }
}

// The same word as in the text test, but here the one applied row, 107, stays in "steps" and
// refused rows go to an array of their own. They keep the order in which they were tried, so the
// floor refusal by row 503 is the last entry.
TEST(StemkitExplain, JsonListsRefusedRowsApart) {
  const ProgramResult result = run_stemkit({"--explain", "--json", "--refused", "patrolling"});
  const std::vector<nlohmann::json> objects = json_lines(result.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].at("steps").size(), 1u);
  const nlohmann::json& refused = objects[0].at("refused").back();
  EXPECT_EQ(refused.at("rule"), 503);
  EXPECT_EQ(refused.at("reason"), "floor");
  EXPECT_EQ(refused.at("stem"), "patro");
  EXPECT_EQ(refused.at("stem_measure"), 1);
  EXPECT_EQ(refused.at("floor"), 1);
}

// The quotes, the tab and the backslash need escaping in JSON, and a lone 0xE9 byte is not valid
// UTF-8, so copying the word unchanged would make the parse throw. A rejected word has a null
// stem, which sets it apart from the empty stem of an empty word.
TEST(StemkitExplain, JsonKeepsEveryByteOfARejectedWord) {
  const std::string word = "say \"caf\xe9\"\t\\";
  const ProgramResult result = run_stemkit({"--explain", "--json", word});
  const std::vector<nlohmann::json> objects = json_lines(result.out);
  ASSERT_EQ(objects.size(), 1u) << result.out;
  EXPECT_EQ(objects[0].at("word"), "say \"caf\xc3\xa9\"\t\\");  // 0xE9 read as Latin-1
  EXPECT_EQ(objects[0].at("accepted"), false);
  EXPECT_TRUE(objects[0].at("stem").is_null());
}

TEST(StemkitExplain, WritesToAnOutputFile) {
  const TemporaryDirectory directory;
  const std::string target = directory.path("explained.txt");
  const ProgramResult result = run_stemkit({"--explain", "-o", target, "cats"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(target), "cats -> cat\n  plural_rules 104 \"s\" -> \"\": cat\n");
}

// Holds 14 countable words. "cat's" splits into "cat" and "s", while "caf" is not counted at all
// because it touches the non-ASCII bytes of the accented letter. Three tests rely on these counts,
// so a change to the text means new totals in each of them.
const std::string classes_fixture =
    "The cats ran; a Cat was running.\n"
    "RUNNING runs, the cat's hopes -- caf\xc3\xa9 cats!\n";

// Classes are sorted by falling total, and equal totals by stem, hence a, hope, ran, s, wa. Words
// inside a class follow the same order, by count and then by spelling. Case is folded before
// counting: "cats" twice, "Cat" and the "cat" of "cat's" give cat:2,cats:2.
TEST(StemkitClasses, GroupsTheWordsOfTextByStemLargestFirst) {
  const ProgramResult result = run_stemkit({"--classes", "--text"}, classes_fixture);
  EXPECT_EQ(result.out,
            "cat\t4\tcat:2,cats:2\n"
            "run\t3\trunning:2,runs:1\n"
            "the\t2\tthe:2\n"
            "a\t1\ta:1\n"
            "hope\t1\thopes:1\n"
            "ran\t1\tran:1\n"
            "s\t1\ts:1\n"
            "wa\t1\twas:1\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
}

// Here a line is one word, so "don't" is rejected whole and skipped, where --text would split it
// at the apostrophe. The empty line is not counted either. "cats:2" precedes "cat:1" because count
// ranks above spelling.
TEST(StemkitClasses, ReadsOneWordALineByDefault) {
  const ProgramResult result = run_stemkit({"--classes"}, "Cats\ncat\r\ndon't\n\nponies\ncats");
  EXPECT_EQ(result.out, "cat\t3\tcats:2,cat:1\nponi\t1\tponies:1\n");
}

TEST(StemkitClasses, GivesTheSameClassesWhateverTheThreads) {
  // Several chunks' worth, so that the workers really share the counting.
  const TemporaryDirectory directory;
  std::string corpus;
  for (int i = 0; i < 4000; ++i) {
    corpus += classes_fixture;
    // Adds 26 further words, "wordas" to "wordzs", in rotation. The trailing space matters:
    // without it the word would run into the "The" that opens the next copy and change the counts.
    corpus += "word" + std::string(1, static_cast<char>('a' + i % 26)) + "s ";
  }
  const std::string path = directory.file("corpus.txt", corpus);
  const ProgramResult one = run_stemkit({"--classes", "--text", "-j", "1", path});
  ASSERT_EQ(one.exit_status, 0) << one.err;
  // Ties the single-threaded run to known figures, 4000 copies with four cat words each, before it
  // serves as the reference. Otherwise runs that were all wrong in the same way would still agree.
  EXPECT_EQ(one.out.substr(0, one.out.find('\n')), "cat\t16000\tcat:8000,cats:8000");
  for (const char* threads : {"2", "7", "16"}) {
    const ProgramResult many = run_stemkit({"--classes", "--text", "-j", threads, path});
    EXPECT_EQ(many.out, one.out) << threads << " threads";
  }
}

// Of four lines three are counted, since "don't" is rejected. Only the start of the statistics
// line is compared, which leaves the rest of it free to vary.
TEST(StemkitClasses, StatsCountTheWordsCounted) {
  const ProgramResult result = run_stemkit({"--classes", "--stats"}, "cats\nCats\ndogs\ndon't\n");
  EXPECT_EQ(result.out, "cat\t2\tcats:2\ndog\t1\tdogs:1\n");
  EXPECT_TRUE(result.err.starts_with("stemkit: 3 words stemmed, about 3 distinct")) << result.err;
}

// The objects come in the same order as the text rows, with "cat" first and "wa" last of eight.
// The line break inside the raw string is plain JSON whitespace.
TEST(StemkitClasses, WritesJsonLines) {
  const ProgramResult result = run_stemkit({"--classes", "--text", "--json"}, classes_fixture);
  const std::vector<nlohmann::json> objects = json_lines(result.out);
  ASSERT_EQ(objects.size(), 8u);
  EXPECT_EQ(objects[0], nlohmann::json::parse(R"({"stem": "cat", "total": 4, "words":
      [{"word": "cat", "count": 2}, {"word": "cats", "count": 2}]})"));
  EXPECT_EQ(objects[7].at("stem"), "wa");
}

// GoogleTest builds a new fixture object for each test, so each one starts with freshly written
// lists.
class StemkitWordLists : public ::testing::Test {
 protected:
  // Must stay declared before the two list paths: members are initialized in declaration order,
  // and both initializers call this object.
  TemporaryDirectory directory_;
  const std::string protect_ = directory_.file("protect.txt", "# names\nNews\n\n  Hoping \n");
  const std::string override_ = directory_.file(
      "override.txt", "# irregular\r\nmice, mouse => mouse\r\nran => run\nox => oxygenate\n");
};

struct ListCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected_output;
};

// Listed words match in any case and come out in lower case, so "HOPING" gives "hoping", while the
// unlisted "hoped" still goes through the stemmer to "hope". In the classes case the overridden
// "ran" joins "running" under "run", so listed and computed stems share one class.
TEST_F(StemkitWordLists, DecideBeforeTheStemmerInEveryMode) {
  const std::vector<std::string> lists{"--protect", protect_, "--override", override_};
  // Takes the arguments by value so that it can append the list flags to its own copy and return
  // it.
  const auto with_lists = [&lists](std::vector<std::string> args) {
    args.insert(args.end(), lists.begin(), lists.end());
    return args;
  };
  const ListCase cases[] = {
      {"words", with_lists({}), "news\nHOPING\nhoped\nMice\nran\nox\ncats\n",
       "news\nhoping\nhope\nmouse\nrun\noxygenate\ncat\n"},
      {"pairs", with_lists({"--pairs"}), "News\nmice\nox\n",
       "News\tnews\nmice\tmouse\nox\toxygenate\n"},
      {"text", with_lists({"--text"}), "News: ox and mice ran, hoping.\n",
       "news: oxygenate and mouse run, hoping.\n"},
      {"classes", with_lists({"--classes"}), "mice\nmouse\nmice\nran\nrunning\nnews\n",
       "mouse\t3\tmice:2,mouse:1\nrun\t2\tran:1,running:1\nnews\t1\tnews:1\n"},
      {"explain", with_lists({"--explain"}), "news\nMice\n",
       "news -> news (protected at " + protect_ + ":2)\n" + "Mice -> mouse (overridden at " +
           override_ + ":2)\n"},
      {"an override wins over protection",
       {"--override", override_, "--protect", directory_.file("ran.txt", "ran\n")},
       "ran\n",
       "run\n"},
  };
  for (const ListCase& c : cases) {
    const ProgramResult result = run_stemkit(c.args, c.input);
    EXPECT_EQ(result.out, c.expected_output) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.exit_status, 0) << c.name;
  }
}

// Each line grows from 30 to 43 bytes, so 3,000,000 bytes of input become 4,300,000 of output.
// Space sized by the input alone would be too small.
TEST_F(StemkitWordLists, HoldWhenAStemIsLongerThanItsWordAcrossThreads) {
  std::string corpus;
  std::string expected;
  // Listed words again and again, so that the stem cache serves them: "mouse" and "hoping"
  // fit its slots, "oxygenate" does not.
  for (int i = 0; i < 100000; ++i) {
    corpus += "ox ox, cats Mice hoping hoped\n";
    expected += "oxygenate oxygenate, cat mouse hoping hope\n";
  }
  const std::string path = directory_.file("oxen.txt", corpus);
  for (const char* threads : {"1", "4"}) {
    const ProgramResult result = run_stemkit(
        {"--text", "--override", override_, "--protect", protect_, "-j", threads, path});
    // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte
    // strings on failure. The sizes are reported instead.
    EXPECT_TRUE(result.out == expected)
        << threads << " threads: " << result.out.size() << " bytes, expected " << expected.size();
    EXPECT_EQ(result.exit_status, 0) << result.err;
  }
}

// One faulty list and the message it must cause. The reason starts with the number of the bad
// line, and in the conflict case it stops before the place of the earlier entry.
struct BadListCase {
  const char* name;
  const char* flag;
  std::string contents;
  std::string expected_reason;  // after "stemkit: PATH"
};

TEST_F(StemkitWordLists, AMalformedLineStopsTheRunBeforeAnyOutput) {
  const BadListCase cases[] = {
      {"two words", "--protect", "news\nbig cats\n",
       ":2: expected one word a line, found \"big cats\""},
      {"no arrow", "--override", "# c\nmice mouse\n",
       ":2: expected \"word, word => stem\", found \"mice mouse\""},
      {"no stem", "--override", "mice =>\n", ":1: no stem after \"=>\""},
      {"a conflict", "--override", "mice => mouse\nmice => rodent\n",
       ":2: \"mice\" is already overridden to \"mouse\" at "},
  };
  for (const BadListCase& c : cases) {
    const std::string list = directory_.file("bad.txt", c.contents);
    // Given old contents in each round, so that a run which opens or empties the output file
    // before checking the list is noticed.
    const std::string target = directory_.file("out.txt", "old\n");
    const ProgramResult result = run_stemkit({c.flag, list, "-o", target}, "cats\n");
    EXPECT_EQ(result.exit_status, 2) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    const std::string expected = "stemkit: " + list + c.expected_reason;
    EXPECT_EQ(result.err.substr(0, expected.size()), expected) << c.name;
    EXPECT_EQ(result.err.back(), '\n') << c.name;
    EXPECT_EQ(read_file(target), "old\n") << c.name << ": the output file was touched";

    // Repeats the run in text mode without -o, to show that nothing reaches standard output before
    // the list is rejected.
    const ProgramResult to_stdout = run_stemkit({"--text", c.flag, list}, "cats\n");
    EXPECT_EQ(to_stdout.out, "") << c.name;
    EXPECT_EQ(to_stdout.exit_status, 2) << c.name;
  }
}

TEST_F(StemkitWordLists, AListThatCannotBeReadStopsTheRun) {
  // path() only names the file and nothing creates it, so opening the list fails. The run then
  // ends with status 2 before "cats" is explained.
  const std::string missing = directory_.path("missing.txt");
  const ProgramResult result = run_stemkit({"--explain", "--override", missing, "cats"});
  EXPECT_EQ(result.err, "stemkit: " + missing + ": No such file or directory\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exit_status, 2);
}

// The arguments must not be empty, since args[0] labels the failures.
struct ViewUsageCase {
  std::vector<std::string> args;
  std::string expected_error;
};

// A usage error ends with status 2 and no output, even though a word is waiting on the input. Only
// the start of the error text is compared, so more may follow it. "--protect" stands last, which
// leaves no argument to serve as its value.
TEST(StemkitViews, RejectFlagsThatDoNotGoTogether) {
  const ViewUsageCase cases[] = {
      {{"--refused"}, "stemkit: --refused needs --explain\n"},
      {{"--classes", "--refused"}, "stemkit: --refused needs --explain\n"},
      {{"--json"}, "stemkit: --json needs --explain, --classes or --evaluate\n"},
      {{"--explain", "--text"},
       "stemkit: --explain reads words; --pairs and --text do not apply\n"},
      {{"--classes", "--pairs"}, "stemkit: --classes reads --words or --text, not --pairs\n"},
      {{"--explain", "--classes"},
       "stemkit: --explain, --classes and --evaluate cannot be combined\n"},
      {{"--protect"}, "stemkit: option '--protect' needs a value\n"},
  };
  for (const ViewUsageCase& c : cases) {
    const ProgramResult result = run_stemkit(c.args, "cats\n");
    EXPECT_EQ(result.exit_status, 2) << c.args[0];
    EXPECT_EQ(result.out, "") << c.args[0];
    EXPECT_EQ(result.err.substr(0, c.expected_error.size()), c.expected_error) << c.args[0];
  }
}

// On Linux each write to /dev/full fails for lack of space. Output this short may sit in a buffer
// until the final flush, so an error that shows up only there has to be reported as well. The
// status is 1, unlike the 2 for bad flags and lists.
TEST(StemkitViews, ReportAnOutputThatCannotBeWritten) {
  ProgramOptions to_full_disk;
  to_full_disk.stdout_path = "/dev/full";
  const std::vector<std::string> views[] = {
      {"--explain", "cats"}, {"--explain"}, {"--classes", "--text"}, {"--classes", "--json"}};
  for (const std::vector<std::string>& args : views) {
    std::vector<std::string> argv{stemkit_program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult result = run_program(argv, "cats\ndogs\n", to_full_disk);
    // Two of the views begin with --explain, so the number of arguments tells them apart.
    EXPECT_EQ(result.exit_status, 1) << args[0] << " " << args.size();
    EXPECT_EQ(result.err, "stemkit: standard output: No space left on device\n") << args[0];
  }
}

// Searches for each flag as a substring, so the layout and wording around it may change. The two
// list flags must be shown together with their FILE value.
TEST(StemkitViews, HelpListsTheFlags) {
  const ProgramResult help = run_stemkit({"--help"});
  for (const char* flag :
       {"--explain", "--refused", "--json", "--classes", "--protect FILE", "--override FILE"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace stemkit::testing
