// The C++ API against the stemkit program: the same lists give the same stems, text,
// explanations and classes, byte for byte. Everything here includes <stemkit/stemkit.hpp>
// alone of the library, as a user's program does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "stemkit/stemkit.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temporary_directory.hpp"

namespace stemkit::testing {
namespace {

// STEMKIT_PATH has to be defined as a string when this file is compiled; it names the executable
// that the tests compare the library with.
const std::string stemkit_program = STEMKIT_PATH;

// Puts the program's path ahead of the arguments, as run_program expects the whole command line in
// one vector. Tests that need no input leave it empty.
ProgramResult run_stemkit(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{stemkit_program};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, input);
}

// Texts that reach each path of the text rule: words cut by chunk ends, carriage returns,
// letters and marks beyond ASCII, bytes that are not UTF-8, listed words, a word of more than
// a mebibyte (written from where it lies).
std::vector<std::pair<std::string, std::string>> text_fixtures() {
  // Grows past 300,000 bytes, longer than the largest piece size used below (200,000), so that
  // every piece size there cuts this text at least once.
  std::string long_text;
  for (int k = 0; long_text.size() < 300'000; ++k) {
    long_text += k % 7 == 0 ? "Mice ran,\r\n" : "the ponies were running connectedly; ";
    if (k % 101 == 0) long_text += "caf\xc3\xa9s na\xc3\xafvet\xc3\xa9 \xce\xb1\xce\xb2 ";
  }
  // Words and gaps past ASCII with no ASCII byte between them, some words with ASCII
  // letters inside: the stream may cut it only between two bytes past ASCII.
  std::string wide_text;
  for (int k = 0; wide_text.size() < 300'000; ++k) {
    // The euro sign and the em dash form a gap, while the accented letter, "running" and the
    // combining accent form a word that must be kept as it is. Two pieces of the second kind in a
    // row run together into one longer word.
    wide_text += k % 3 == 0 ? "\xe2\x82\xac\xe2\x80\x94" : "\xc3\xa9running\xcc\x81";
    // One byte that can't occur in UTF-8, then the first two bytes of a three-byte character. The
    // next piece starts with a lead byte, so the cut character is not completed by accident.
    if (k % 11 == 0) wide_text += "\xff\xe2\x82";
  }
  // The literal is split after "running\xff" because the c of "cats" is a hex digit and would be
  // read as part of the escape. The last fixture's word has 3 << 19 = 1,572,864 letters before its
  // "ings", one and a half mebibytes.
  return {
      {"empty", ""},
      {"no ASCII byte between words", wide_text},
      {"a sentence", "The ponies were running, generalizations aside.\n"},
      {"carriage returns", "cats\r\ndogs\r\rhoping\r"},
      {"non-ASCII letters and marks join words",
       "caf\xc3\xa9s cafe\xcc\x81s na\xc3\xafve running\xe2\x80\x94walking "
       "\xe6\xbc\xa2\xe5\xad\x97"},
      {"bytes that are not UTF-8",
       "running\xff"
       "cats \xc3 hopping\xe2\x82"},
      {"a byte-order mark", "\xef\xbb\xbfponies ran"},
      {"listed words", "News of mice and an OX: hoping, ran.\n"},
      {"long text", long_text},
      {"a word of more than a mebibyte",
       "before " + std::string(std::size_t{3} << 19, 'a') + "ings after"},
  };
}

// Gives a test the same lists in two shapes: loaded into a stemmer and as options for the program.
// The order of the members matters, since the files are written into the directory and then loaded
// by their paths; each initialiser reads members declared above it.
class WithLists : public ::testing::Test {
 protected:
  TemporaryDirectory directory_;
  // Has a comment, a blank line, capitals and blanks around a word, none of which may change what
  // is protected: "news" and "hoping".
  const std::string protect_ = directory_.file("protect.txt", "# names\nNews\n\n  Hoping \n");
  // The first lines end in a carriage return and line feed and the last in a line feed alone. One
  // entry lists two words for a single stem, and the stem for "ox" is longer than its word, so
  // code that assumes stems only shrink fails on it.
  const std::string override_ = directory_.file(
      "override.txt", "# irregular\r\nmice, mouse => mouse\r\nran => run\nox => oxygenate\n");
  const std::vector<std::string> list_options_{"--protect", protect_, "--override", override_};
  const Stemmer listed_ = Stemmer::from_files(protect_, override_);

  // The stemmer and the program's options, with and without the lists.
  struct Setup {
    const char* name;
    // A reference to a member of the fixture, so a Setup is only usable while the test that asked
    // for it runs.
    const Stemmer& stemmer;
    std::vector<std::string> options;
  };
  const Stemmer plain_;
  // Each pair must describe the same lists on both sides, or the comparisons with the program mean
  // nothing. The name goes into failure messages.
  std::vector<Setup> setups() const {
    return {{"no lists", plain_, {}}, {"lists", listed_, list_options_}};
  }
};

TEST_F(WithLists, StemTextIsTheProgramsText) {
  for (const Setup& setup : setups()) {
    for (const auto& [name, text] : text_fixtures()) {
      std::vector<std::string> args{"--text"};
      args.insert(args.end(), setup.options.begin(), setup.options.end());
      const ProgramResult program = run_stemkit(args, text);
      // Stops at a failed run and shows what the program wrote to its error output, since
      // comparing its text would only hide the cause.
      ASSERT_EQ(program.exit_status, 0) << program.err;
      EXPECT_EQ(setup.stemmer.stem_text(text), program.out) << setup.name << ": " << name;
    }
  }
}

TEST_F(WithLists, TextKeepingCaseIsTheProgramsKeepCaseText) {
  std::vector<std::pair<std::string, std::string>> fixtures = text_fixtures();
  fixtures.emplace_back("cases", "Running RUNNING running RuNNing, NEWS News MICE Ox I\n");
  // The very long word again, now wholly in capitals between lower-case words, so the case rule
  // also has to deal with a word of 1,572,868 letters.
  fixtures.emplace_back("a capitalised word of more than a mebibyte",
                        "Before " + std::string(std::size_t{3} << 19, 'A') + "INGS after");
  for (const Setup& setup : setups()) {
    for (const auto& [name, text] : fixtures) {
      std::vector<std::string> args{"--text", "--keep-case"};
      args.insert(args.end(), setup.options.begin(), setup.options.end());
      const ProgramResult program = run_stemkit(args, text);
      ASSERT_EQ(program.exit_status, 0) << program.err;
      EXPECT_EQ(setup.stemmer.stem_text(text, TextOptions{.keep_case = true}), program.out)
          << setup.name << ": " << name;
    }
  }
  // Three shapes of case: a capital first letter is carried over, a word in capitals gives a stem
  // in capitals, and any other mixture such as "RuNNing" gives lower case. Overridden words follow
  // the same rule, so "MICE" becomes "MOUSE".
  EXPECT_EQ(listed_.stem_text("Running RUNNING running RuNNing MICE Mice\n", {.keep_case = true}),
            "Run RUN run run MOUSE Mouse\n");
  EXPECT_EQ(listed_.stem_text("Running MICE\n"), "run mouse\n");
}

// The runs of a text: their text ranges cover it and their output ranges the output, in
// order, each run's output being what the text rule makes of its bytes.
void expect_runs_cover(const SegmentedText& segmented, std::string_view text,
                       const std::string& name) {
  // Where the next run has to begin in the text and in the output. Comparing each run with these
  // finds gaps, overlaps and runs out of order in one pass.
  std::size_t text_at = 0;
  std::size_t output_at = 0;
  for (const TextSegment& run : segmented.segments) {
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
    // with its next fixture.
    ASSERT_EQ(run.text_begin, text_at) << name;
    ASSERT_EQ(run.output_begin, output_at) << name;
    // A run must take up some text. Nothing is demanded here about the length of its output.
    ASSERT_LT(run.text_begin, run.text_end) << name;
    text_at = run.text_end;
    output_at = run.output_end;
  }
  // The last run has to reach the end of both strings. For an empty text there are no runs, and
  // both positions are still 0.
  EXPECT_EQ(text_at, text.size()) << name;
  EXPECT_EQ(output_at, segmented.output.size()) << name;
}

TEST_F(WithLists, SegmentedTextIsTheProgramsTextRunByRun) {
  for (const Setup& setup : setups()) {
    for (const bool keep_case : {false, true}) {
      for (const auto& [name, text] : text_fixtures()) {
        std::vector<std::string> args{"--text"};
        if (keep_case) args.emplace_back("--keep-case");
        args.insert(args.end(), setup.options.begin(), setup.options.end());
        const ProgramResult program = run_stemkit(args, text);
        ASSERT_EQ(program.exit_status, 0) << program.err;
        const std::string label = std::string(setup.name) + ": " + name;
        const SegmentedText segmented =
            setup.stemmer.segment_text(text, TextOptions{.keep_case = keep_case});
        // Compares the whole output with the program's first; the ranges are then checked against
        // that same output, so together they show that cutting it by runs loses nothing.
        EXPECT_EQ(segmented.output, program.out) << label;
        expect_runs_cover(segmented, text, label);
      }
    }
  }
}

TEST_F(WithLists, SegmentsTellWhatBecameOfEachRun) {
  using Kind = TextSegment::Kind;
  // The views point at string literals, which last for the whole program, so the table can hold
  // them without copies.
  struct Run {
    Kind kind;
    std::string_view text;
    std::string_view output;
  };
  // Kind::word marks a run replaced by its stem, Kind::kept a word written unchanged because of
  // bytes past ASCII, and Kind::other what lies between words. In the first case "Ponies" covers
  // text 0 to 6 and output 0 to 4, so from there on the two ranges drift apart.
  const struct {
    const char* name;
    std::string_view text;
    std::vector<Run> runs;
  } cases[] = {
      {"words and gaps",
       "Ponies ran, mice!",
       {{Kind::word, "Ponies", "poni"},
        {Kind::other, " ", " "},
        {Kind::word, "ran", "run"},
        {Kind::other, ", ", ", "},
        {Kind::word, "mice", "mouse"},
        {Kind::other, "!", "!"}}},
      {"a carriage return before a line feed goes, others stay",
       "\r\ncats\r\r\n",
       {{Kind::other, "\r\n", "\n"}, {Kind::word, "cats", "cat"}, {Kind::other, "\r\r\n", "\r\n"}}},
      {"letters beyond ASCII and bytes that are not UTF-8 keep a word",
       "caf\xc3\xa9s \xe2\x80\x9crunning\xe2\x80\x9d hop\xff",
       {{Kind::kept, "caf\xc3\xa9s", "caf\xc3\xa9s"},
        {Kind::other, " \xe2\x80\x9c", " \xe2\x80\x9c"},
        {Kind::word, "running", "run"},
        {Kind::other, "\xe2\x80\x9d ", "\xe2\x80\x9d "},
        {Kind::kept, "hop\xff", "hop\xff"}}},
      {"a protected word is its own stem", "News", {{Kind::word, "News", "news"}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    const SegmentedText segmented = listed_.segment_text(c.text);
    // Must stop on a mismatch: the loop below indexes both lists by the expected count.
    ASSERT_EQ(segmented.segments.size(), c.runs.size()) << c.name;
    for (std::size_t k = 0; k < c.runs.size(); ++k) {
      const TextSegment& run = segmented.segments[k];
      EXPECT_EQ(run.kind, c.runs[k].kind) << c.name << ", run " << k;
      // Ranges are in bytes, not characters, and their end is exclusive, so the length is the end
      // less the begin. "café" followed by an s takes up six bytes.
      EXPECT_EQ(c.text.substr(run.text_begin, run.text_end - run.text_begin), c.runs[k].text)
          << c.name << ", run " << k;
      EXPECT_EQ(std::string_view(segmented.output)
                    .substr(run.output_begin, run.output_end - run.output_begin),
                c.runs[k].output)
          << c.name << ", run " << k;
    }
  }
}

TEST(JsonString, EscapesWhatJsonMustAndKeepsEveryByte) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plural_rules", "\"plural_rules\""}, {"a \"quote\" and \\", "\"a \\\"quote\\\" and \\\\\""},
      {"tab\tline\n", "\"tab\\tline\\n\""}, {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", "\"bad\\u00ff\""},
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(json_string(bytes), json) << json;
}

TEST(WithCaseOf, GivesAStemItsWordsCase) {
  // The case is taken from the word's pattern, not letter by letter: "OX" has two letters, yet all
  // nine of "oxygenate" become capitals.
  EXPECT_EQ(with_case_of("Running", "run"), "Run");
  EXPECT_EQ(with_case_of("RUNNING", "run"), "RUN");
  EXPECT_EQ(with_case_of("RuNNing", "run"), "run");
  EXPECT_EQ(with_case_of("OX", "oxygenate"), "OXYGENATE");
}

TEST_F(WithLists, StreamedTextInPiecesOfAnySizeIsTheWholeText) {
  for (const auto& [name, text] : text_fixtures()) {
    // The reference is the text stemmed in one call, which another test compares with the program;
    // here only the cutting into pieces is in question.
    const std::string whole = listed_.stem_text(text);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{200'000}}) {
      // Of the piece sizes only 1 is below 7, so this drops the byte-by-byte run of the long
      // fixtures alone.
      if (piece < 7 && text.size() > 100'000) continue;  // byte by byte takes long: covered short
      std::string streamed;
      std::size_t pieces_out = 0;
      // The sink copies what it gets at once and does not hold on to the view after it returns.
      Stemmer::TextStream stream = listed_.stream_text([&](std::string_view out) {
        streamed.append(out);
        ++pieces_out;
      });
      for (std::size_t at = 0; at < text.size(); at += piece) {
        // substr shortens the last piece to what is left, so the pieces add up to exactly the
        // text.
        stream.write(std::string_view(text).substr(at, piece));
      }
      // Needed for the end of the text: a word that reaches the end of the last piece might have
      // gone on in another, so it can only be settled once the stream is told that no more will
      // come.
      stream.finish();
      EXPECT_EQ(streamed, whole) << name << " in pieces of " << piece;
      // The stream may take a second text once finished.
      streamed.clear();
      stream.write(text);
      stream.finish();
      EXPECT_EQ(streamed, whole) << name << ", a second text";
    }
  }
}

TEST_F(WithLists, StreamedTextWithNoASCIIGapComesOutAsItGoesIn) {
  // A megabyte of symbols past ASCII, then words of letters past ASCII: output comes out
  // before the end, so the stream's memory follows its chunks, not the text.
  std::string symbols;
  while (symbols.size() < (std::size_t{1} << 20)) symbols += "\xe2\x82\xac";
  std::string letters;
  while (letters.size() < (std::size_t{1} << 20)) letters += "\xc3\xa9\xc3\xb1";
  for (const std::string& text : {symbols, letters}) {
    std::size_t out_before_finish = 0;
    std::string streamed;
    Stemmer::TextStream stream =
        listed_.stream_text([&](std::string_view out) { streamed.append(out); });
    // 4096 is not a multiple of 3, so most pieces of the symbols end inside a three-byte
    // character. The letters take two bytes each and are cut between characters.
    for (std::size_t at = 0; at < text.size(); at += 4096) {
      stream.write(std::string_view(text).substr(at, 4096));
    }
    // Has to be read before finish(), which writes whatever the stream still holds and would hide
    // a stream that kept everything to the end.
    out_before_finish = streamed.size();
    stream.finish();
    // Nothing here is stemmed: the symbols are all gap, and the letters form one word past ASCII
    // that is kept, so the output equals the input.
    EXPECT_EQ(streamed, text);
    EXPECT_GE(out_before_finish, text.size() / 2);
  }
}

TEST_F(WithLists, StemsAWordAsTheProgramDoes) {
  // No value means that the word is rejected, which differs from an empty stem: the empty word is
  // accepted and its stem is empty.
  struct Case {
    std::string word;
    std::optional<std::string> plain;
    std::optional<std::string> listed;
  };
  const std::vector<Case> cases{
      {"ponies", "poni", "poni"},
      {"Generalizations", "gener", "gener"},
      {"news", "new", "news"},    // protected
      {"MICE", "mice", "mouse"},  // overridden, in any case
      {"ox", "ox", "oxygenate"},  // an override longer than its word
      {"", "", ""},               // the empty word is its own stem
      {"don't", std::nullopt, std::nullopt},
      {"x9", std::nullopt, std::nullopt},
      {std::string("cat\0s", 5), std::nullopt, std::nullopt},
      {"caf\xc3\xa9", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_.stem(c.word), c.plain) << c.word;
    EXPECT_EQ(listed_.stem(c.word), c.listed) << c.word;
    // The same word three times in one call, so that a repeated word is also seen to get the same
    // answer at each of its places.
    std::vector<std::string_view> words(3, c.word);
    const std::vector<std::optional<std::string>> stems = listed_.stem_words(words);
    EXPECT_EQ(stems, std::vector<std::optional<std::string>>(3, c.listed)) << c.word;
  }
  // The program, for the words it can take one a line.
  std::string lines;
  std::vector<std::string_view> words;
  for (const Case& c : cases) {
    // The program reads one word a line, so a word holding a line feed or a zero byte is left out.
    // The length is given because the set of characters itself contains a zero byte.
    if (c.word.find_first_of(std::string("\0\n", 2)) != std::string::npos) continue;
    lines += c.word + "\n";
    words.push_back(c.word);
  }
  for (const Setup& setup : setups()) {
    std::vector<std::string> args{"--pairs"};
    args.insert(args.end(), setup.options.begin(), setup.options.end());
    std::string expected;
    // A rejected word counts as an empty stem here, as the program leaves nothing after the tab
    // for it.
    for (const std::optional<std::string>& stem : setup.stemmer.stem_words(words)) {
      expected += stem.value_or("") + "\n";
    }
    std::string out;
    const ProgramResult program = run_stemkit(args, lines);
    // Takes the stem column out of lines of the form word, tab, stem. The length end - tab
    // includes the line feed: for "ponies\tponi\n" the tab is at 6 and the line feed at 11, so
    // five bytes are taken, "poni" and its line feed.
    for (std::string_view rest = program.out; !rest.empty();) {
      const std::size_t tab = rest.find('\t');
      const std::size_t end = rest.find('\n');
      out += std::string(rest.substr(tab + 1, end - tab));
      rest.remove_prefix(end + 1);
    }
    EXPECT_EQ(out, expected) << setup.name;
  }
}

// A small stem cache evicts all the time, listed stems among the rest: nothing it does may
// change a stem.
TEST_F(WithLists, AStemCacheOfAnySizeGivesTheSameStems) {
  std::string text;
  std::vector<std::string> owned;
  // The letter and the length repeat together every 26 * 11 = 286 words, so each word is met about
  // ten times: often enough to be found in a cache, with enough others between to be evicted from
  // a small one.
  for (int k = 0; k < 3000; ++k) {
    owned.push_back(std::string(1 + k % 11, static_cast<char>('a' + k % 26)) +
                    (k % 2 == 0 ? "ings" : "nesses"));
    text += owned.back() + (k % 13 == 0 ? " mice News ran, " : " ");
  }
  // Taken only after the last push_back. Growing the vector moves the strings, and short ones keep
  // their bytes inside the object, so earlier views would dangle.
  const std::vector<std::string_view> words(owned.begin(), owned.end());
  const std::string plain_text = plain_.stem_text(text);
  const std::string listed_text = listed_.stem_text(text);
  const std::vector<std::optional<std::string>> stems = plain_.stem_words(words);
  // From no bytes at all, through 100, which leaves room for next to nothing, up to 512 KiB.
  for (const std::size_t bytes :
       {std::size_t{0}, std::size_t{100}, std::size_t{4096}, std::size_t{512} << 10}) {
    const StemmerOptions options{bytes};
    const Stemmer plain(options);
    const Stemmer listed = Stemmer::from_files(protect_, override_, options);
    // These lists leave out "mouse" and "ox", so this stemmer is not equal to the listed one. The
    // text holds neither word, which is why its output can be compared and its fingerprint is not.
    const Stemmer from_texts = Stemmer::from_list_texts(
        "News\nHoping\n", "protect", "mice => mouse\nran => run\n", "overrides", options);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass meets what the first left
      EXPECT_EQ(plain.stem_text(text), plain_text) << bytes;
      EXPECT_EQ(listed.stem_text(text), listed_text) << bytes;
      EXPECT_EQ(from_texts.stem_text(text), listed_text) << bytes;
      EXPECT_EQ(plain.stem_words(words), stems) << bytes;
      EXPECT_EQ(listed.stem("mice"), "mouse") << bytes;
    }
    // The cache size is no part of what a stemmer decides, so it must not show in the fingerprint.
    EXPECT_EQ(listed.fingerprint(), listed_.fingerprint()) << bytes;
  }
}

TEST_F(WithLists, StemWordsIntoOneBufferKeepsEachWordsStem) {
  StemmedWords stems;
  const std::array<std::string_view, 4> words{"ponies", "x9", "mice", "hoping"};
  listed_.stem_words_into(words, stems);
  listed_.stem_words_into(std::span(words).first(1), stems);  // appends
  // Four words and then one more: the rejected "x9" takes up a place as well, so index i keeps
  // matching the i-th word given over both calls.
  ASSERT_EQ(stems.size(), 5U);
  const std::array<std::optional<std::string_view>, 5> expected{"poni", std::nullopt, "mouse",
                                                                "hoping", "poni"};
  for (std::size_t i = 0; i < stems.size(); ++i) {
    EXPECT_EQ(stems.accepted(i), expected[i].has_value()) << i;
    // A rejected word reads as an empty stem; accepted() has to be asked to tell it from a word
    // whose stem really is empty.
    EXPECT_EQ(stems[i], expected[i].value_or("")) << i;
  }
  // The bytes of all stems without separators: "x9" adds nothing, and the second "ponies" is
  // stored again rather than shared.
  EXPECT_EQ(stems.bytes(), "ponimousehopingponi");
}

// What DistinctStems gives each word, checked against stem(): its stem's number, each
// distinct stem numbered once in the order first met, `unchanged` when the stem is the word.
void expect_numbered_as_stem_gives(const Stemmer& stemmer, Stemmer::DistinctStems& stems,
                                   std::span<const std::string_view> words,
                                   const std::vector<std::uint32_t>& numbers,
                                   std::vector<std::string>& met, const std::string& what) {
  // Stops here if the sizes differ, as the loop reads numbers by the index of the words.
  ASSERT_EQ(numbers.size(), words.size()) << what;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const std::optional<std::string> stem = stemmer.stem(word);
    if (!stem) {
      // The whole value is compared, before any bit is masked off: rejected is a value of its own
      // and not a stem number carrying a flag.
      EXPECT_EQ(numbers[i], Stemmer::DistinctStems::rejected) << what << ": " << word;
      continue;
    }
    // The value packs a stem number and one flag bit. The flag has to be cleared before the number
    // is compared or used as an index.
    const std::uint32_t number = numbers[i] & ~Stemmer::DistinctStems::unchanged;
    EXPECT_EQ((numbers[i] & Stemmer::DistinctStems::unchanged) != 0, *stem == word)
        << what << ": " << word;
    // When the stem is new, find returns the end, whose distance is the number of stems met so
    // far, which is just the number a new stem should get. With only "poni" met, "pony" must give
    // 0 and the next new stem 1.
    const auto known = std::find(met.begin(), met.end(), *stem);
    EXPECT_EQ(number, static_cast<std::uint32_t>(known - met.begin())) << what << ": " << word;
    if (known == met.end()) met.push_back(*stem);
    // Guards the lookup below, which would otherwise read past the stored stems if a number were
    // wrong.
    ASSERT_LT(number, stems.size()) << what << ": " << word;
    EXPECT_EQ(stems[number], *stem) << what << ": " << word;
  }
  EXPECT_EQ(stems.size(), met.size()) << what;
}

TEST_F(WithLists, DistinctStemsNumberEachStemOnceAndEachWordItsStem) {
  // Short words (remembered by the word) and long ones (past the stem cache's 14 bytes),
  // words of one stem in several cases, listed and rejected words, the empty word, and words
  // met again within one call, each before it was numbered there.
  const std::vector<std::string> owned{"ponies",
                                       "Ponies",
                                       "PONIES",
                                       "pony",
                                       "hoping",
                                       "hope",
                                       "Generalizations",
                                       "generalization",
                                       "internationalizations",
                                       "cat",
                                       "cats",
                                       "news",
                                       "MICE",
                                       "mouse",
                                       "ox",
                                       "",
                                       "x9",
                                       "don't",
                                       std::string("cat\0s", 5),
                                       "caf\xc3\xa9",
                                       "running",
                                       "ran",
                                       std::string(40, 'a') + "ings",
                                       std::string(14, 'b') + "s",
                                       std::string(13, 'b') + "s",
                                       "ponies",
                                       "internationalizations",
                                       "x9"};
  const std::vector<std::string_view> words(owned.begin(), owned.end());
  for (const Setup& setup : setups()) {
    Stemmer::DistinctStems stems = setup.stemmer.distinct_stems();
    // Kept across the three calls, so later calls must return the numbers the first one gave and
    // add no stems.
    std::vector<std::string> met;
    for (int call = 0; call < 3; ++call) {  // later calls meet what earlier ones left
      std::vector<std::uint32_t> numbers(words.size());
      stems.stem_words(words, numbers);
      expect_numbered_as_stem_gives(setup.stemmer, stems, words, numbers, met,
                                    std::string(setup.name) + ", call " + std::to_string(call));
    }
    // stem_bytes() counts each distinct stem once, however many words lead to it.
    std::size_t bytes = 0;
    for (const std::string& stem : met) bytes += stem.size();
    EXPECT_EQ(stems.stem_bytes(), bytes) << setup.name;
    // Each distinct word of up to 14 bytes remembered once, however often met.
    const std::set<std::string> short_words = [&] {
      // Counts words as spelled, so "ponies", "Ponies" and "PONIES" are three. Rejected words and
      // the empty word are counted too, as they are remembered like the others. Thirteen letters b
      // and an s make 14 bytes and are in; one more b puts the word past the limit.
      std::set<std::string> found;
      for (const std::string& word : owned) {
        if (word.size() <= 14) found.insert(word);
      }
      return found;
    }();
    EXPECT_EQ(stems.words(), short_words.size()) << setup.name;

    // After clear() the numbering starts again from 0, so numbers handed out earlier no longer
    // name the same stems.
    stems.clear();
    EXPECT_EQ(stems.size(), 0U);
    EXPECT_EQ(stems.stem_bytes(), 0U);
    EXPECT_EQ(stems.words(), 0U);
    std::vector<std::uint32_t> numbers(2);
    stems.stem_words(std::span(words).subspan(2, 2), numbers);  // "PONIES", "pony"
    // Both words have the stem "poni", the first one met since clearing, and neither equals it, so
    // the value is a bare 0 without the unchanged flag.
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(stems[0], "poni");
  }
}

TEST_F(WithLists, DistinctStemsOfManyWordsAreStemWordsStems) {
  // Enough distinct words and stems to grow every table many times over, past the size at
  // which a table takes a mapping of its own, each met again, and again once cleared; every
  // tenth stem longer than the words the stem cache keeps, so that growing finds its place
  // from its bytes. Each stem numbered once.
  std::vector<std::string> owned;
  for (int k = 0; k < 100000; ++k) {
    std::string word = k % 10 == 0 ? std::string(16, 'q') : "";
    // Spells k in base 26, lowest digit first: 27 gives "bb", and as 27 is divisible by 3 the word
    // is "bbings". For every tenth k the digits follow sixteen letters q, which makes those words
    // longer than 14 bytes.
    for (int n = k; n > 0 || word.empty(); n /= 26) word += static_cast<char>('a' + n % 26);
    owned.push_back(word + (k % 3 == 0 ? "ings" : k % 3 == 1 ? "ness" : "s"));
  }
  owned.emplace_back("mice");
  const std::vector<std::string_view> words(owned.begin(), owned.end());
  for (const Setup& setup : setups()) {
    Stemmer::DistinctStems stems = setup.stemmer.distinct_stems();
    // The reference comes from stem_words, a separate path to the same stems.
    const std::vector<std::optional<std::string>> expected = setup.stemmer.stem_words(words);
    for (int call = 0; call < 3; ++call) {
      // Call 0 fills the tables, call 1 finds everything already there, and call 2 fills them once
      // more after clear().
      if (call == 2) stems.clear();
      std::vector<std::uint32_t> numbers(words.size());
      stems.stem_words(words, numbers);
      // Mismatches are counted and reported once a call, so that a failure gives one line instead
      // of up to 100,001.
      std::size_t faults = 0;
      for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view stem = stems[numbers[i] & ~Stemmer::DistinctStems::unchanged];
        if (!expected[i] || stem != *expected[i]) ++faults;
      }
      EXPECT_EQ(faults, 0U) << setup.name << ", call " << call;
      // The set drops repeated stems, so its size is the count that numbering each stem once must
      // give.
      const std::set<std::optional<std::string>> distinct(expected.begin(), expected.end());
      EXPECT_EQ(stems.size(), distinct.size()) << setup.name << ", call " << call;
    }
  }
}

TEST_F(WithLists, DistinctStemsWriteStemsAsTheTextOptionsSay) {
  // Each stem as stem_text writes its word alone with the same options: in the word's case,
  // as its readable form.
  const ReadableForms forms = ReadableForms::from_text("poni\tponies\t3\nmous\tmice\t1\n", "forms");
  const std::vector<std::string> owned{"Ponies", "PONIES", "ponies", "RuNNing", "Running",
                                       "MICE",   "mouse",  "Hoping", "x9",      "cats"};
  const std::vector<std::string_view> words(owned.begin(), owned.end());
  // The options belong to the DistinctStems object from its creation, so each setting gets an
  // object of its own below.
  const std::vector<TextOptions> settings{{.keep_case = true},
                                          {.keep_case = false, .readable = forms},
                                          {.keep_case = true, .readable = forms}};
  for (const Setup& setup : setups()) {
    for (std::size_t s = 0; s < settings.size(); ++s) {
      Stemmer::DistinctStems stems = setup.stemmer.distinct_stems(settings[s]);
      for (int call = 0; call < 2; ++call) {
        std::vector<std::uint32_t> numbers(words.size());
        stems.stem_words(words, numbers);
        for (std::size_t i = 0; i < words.size(); ++i) {
          const std::string what =
              std::string(setup.name) + ", setting " + std::to_string(s) + ": " + owned[i];
          // stem_text can't supply the expected value for a rejected word: in "x9" it finds the
          // word "x" followed by a digit, while stem_words takes the two bytes as one word and
          // refuses it.
          if (!setup.stemmer.stem(words[i])) {
            EXPECT_EQ(numbers[i], Stemmer::DistinctStems::rejected) << what;
            continue;
          }
          const std::string expected = setup.stemmer.stem_text(words[i], settings[s]);
          EXPECT_EQ(stems[numbers[i] & ~Stemmer::DistinctStems::unchanged], expected) << what;
          // The flag compares the word with what is written for it, not with the bare stem.
          // "ponies" has the stem "poni", but written in its readable form it is "ponies" again
          // and counts as unchanged.
          EXPECT_EQ((numbers[i] & Stemmer::DistinctStems::unchanged) != 0, expected == words[i])
              << what;
        }
      }
    }
  }
}

TEST(DistinctStems, OutlivesItsStemmerAndChecksItsArguments) {
  // Declared outside the block and filled inside it, so the object is used after the stemmer that
  // made it has been destroyed.
  std::optional<Stemmer::DistinctStems> stems;
  {
    const Stemmer stemmer = Stemmer::from_list_texts("", "", "mice => mouse\n", "overrides");
    stems.emplace(stemmer.distinct_stems());
  }
  const std::array<std::string_view, 3> words{"mice", "ponies", "mice"};
  std::array<std::uint32_t, 3> numbers{};
  stems->stem_words(words, numbers);
  EXPECT_EQ(numbers, (std::array<std::uint32_t, 3>{0, 1, 0}));
  // "mouse" comes from the override list, so the list itself must still be reachable with the
  // stemmer gone.
  EXPECT_EQ((*stems)[0], "mouse");
  // One place short for three words, which is refused with an exception rather than written past
  // the end.
  std::array<std::uint32_t, 2> too_few{};
  EXPECT_THROW(stems->stem_words(words, too_few), std::invalid_argument);
}

// stem_to returns no value for a rejected word and otherwise a size. A size within the room means
// the stem was written; a larger one means it was not, and is the room to bring to the next call.
TEST_F(WithLists, StemToWritesIntoTheCallersBufferOrSaysHowMuchRoomItNeeds) {
  const std::string long_word = std::string(100, 'a') + "tions";
  struct Case {
    std::string word;
    std::optional<std::string> stem;
  };
  const std::vector<Case> cases{{"ponies", "poni"},
                                {"ox", "oxygenate"},
                                {"MICE", "mouse"},
                                {"Ponies", "poni"},
                                {"", ""},
                                {"don't", std::nullopt},
                                {std::string("cat\0s", 5), std::nullopt},
                                {"caf\xc3\xa9", std::nullopt},
                                {"generalizations", "gener"},  // too long for the stem cache
                                {long_word, "a" + std::string(99, 'a') + "tion"},
                                {std::string(100, 'a') + "!", std::nullopt}};
  // Each room twice: a short word's stem comes from the stem cache once it is known, and
  // stem_words (which fills the same cache) agrees.
  for (const Case& c : cases) {
    ASSERT_EQ(listed_.stem(c.word), c.stem) << c.word;
    // Covers no room at all, too little for most stems, just the word's own length, one byte more,
    // and plenty. The word's length is not always enough: "oxygenate" needs nine bytes where "ox"
    // has two.
    for (const std::size_t room :
         {std::size_t{0}, std::size_t{0}, std::size_t{3}, std::size_t{3}, c.word.size(),
          c.word.size() + 1, std::size_t{200}, std::size_t{200}}) {
      std::vector<char> out(room, '#');
      const std::optional<std::size_t> size = listed_.stem_to(c.word, out);
      if (!c.stem) {
        // Rejection does not depend on the room: even a buffer of no bytes gets no value rather
        // than a size to retry with.
        EXPECT_EQ(size, std::nullopt) << c.word << " in " << room;
        continue;
      }
      ASSERT_TRUE(size.has_value()) << c.word << " in " << room;
      if (*size <= room) {
        EXPECT_EQ(std::string_view(out.data(), *size), *c.stem) << c.word << " in " << room;
      } else {
        // Brings exactly the room asked for. The second call only has to fit within it, as the
        // size asked for may be more than the stem turns out to need.
        std::vector<char> retry(*size);
        const std::optional<std::size_t> again = listed_.stem_to(c.word, retry);
        ASSERT_TRUE(again.has_value() && *again <= retry.size()) << c.word << " in " << room;
        EXPECT_EQ(std::string_view(retry.data(), *again), *c.stem) << c.word << " in " << room;
      }
    }
    const std::array<std::string_view, 1> word{c.word};
    EXPECT_EQ(listed_.stem_words(word).front(), c.stem) << c.word;
  }
}

TEST_F(WithLists, StemToWithoutListsIsStemWordsStem) {
  // Cold, then from the stem cache, in a stemmer of the tables alone; a listed word is
  // stemmed by the rows here however another stemmer's lists decide it.
  const std::vector<std::string> words{"ponies", "PONIES", "news", "mice", "ox",
                                       "hoping", "x9",     "",     "s",    "generalizations"};
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& word : words) {
      // 64 bytes is more than the longest word here, so the result always fits and needs no second
      // call.
      std::array<char, 64> out{};
      const std::optional<std::size_t> size = plain_.stem_to(word, out);
      const std::array<std::string_view, 1> one{word};
      const std::optional<std::string> expected = plain_.stem_words(one).front();
      ASSERT_EQ(size.has_value(), expected.has_value()) << word << " pass " << pass;
      if (size) {
        EXPECT_EQ(std::string_view(out.data(), *size), *expected) << word;
      }
      // Zero-filled, so the copied word is terminated as stem_word requires. "generalizations" has
      // 15 letters, which leaves exactly one byte of the 16 for the terminator; a longer word
      // needs a larger array.
      std::array<char, 16> copy{};
      std::copy(word.begin(), word.end(), copy.begin());
      // The C-string function works in place and returns 1 for a word it accepts, so acceptance
      // and stem are both compared with the span-based call.
      EXPECT_EQ(size.has_value(), stemkit::stem_word(copy.data()) == 1) << word;
      if (size) {
        EXPECT_EQ(std::string_view(copy.data()), *expected) << word;
      }
    }
  }
}

TEST(ForEachWord, GivesTheWordsStemTextFindsAndWhichItStems) {
  struct Word {
    std::string text;
    bool ascii_letters;
    // Lets whole lists of words be compared with EXPECT_EQ below.
    bool operator==(const Word&) const = default;
  };
  struct Case {
    std::string text;
    std::vector<Word> words;
  };
  // Digits and ASCII punctuation end a word, so "abc123def" gives two words and "'s" gives "s".
  // Letters past ASCII, combining marks and bytes that are not UTF-8 join the word around them and
  // turn its flag to false, which marks a word that stem_text leaves as it is.
  const std::vector<Case> cases{
      {"", {}},
      {" ,. 42 ", {}},
      {"The CAF\xc3\x89's", {{"The", true}, {"CAF\xc3\x89", false}, {"s", true}}},
      {"abc123def", {{"abc", true}, {"def", true}}},
      {"ab\xff"
       "cd",
       {{"ab\xff"
         "cd",
         false}}},                                                 // a byte that is not UTF-8
      {"cafe\xcc\x81 x", {{"cafe\xcc\x81", false}, {"x", true}}},  // a combining mark
      {"one\xe2\x80\x94two", {{"one", true}, {"two", true}}},      // an em dash between
      {"\xce\xb1\xce\xb2", {{"\xce\xb1\xce\xb2", false}}},         // Greek letters
      {"end", {{"end", true}}},
  };
  for (const Case& c : cases) {
    std::vector<Word> words;
    stemkit::for_each_word(c.text, [&words](std::string_view word, bool ascii_letters) {
      // Copies the word, so the list does not depend on the text that the view points into.
      words.push_back({std::string(word), ascii_letters});
    });
    EXPECT_EQ(words, c.words) << c.text;
  }
  // A word far longer than the blocks the text is scanned in comes whole.
  const std::string long_text = "a " + std::string(300000, 'b') + "\xc3\xa9 c";
  // The one letter past ASCII stands at the very end of 300,000 plain ones, so the flag is only
  // right if the whole word was looked at before the call.
  std::vector<Word> words;
  stemkit::for_each_word(long_text, [&words](std::string_view word, bool ascii_letters) {
    words.push_back({std::string(word), ascii_letters});
  });
  EXPECT_EQ(words, (std::vector<Word>{
                       {"a", true}, {std::string(300000, 'b') + "\xc3\xa9", false}, {"c", true}}));
}

TEST_F(WithLists, ExplanationsAreTheProgramsExplain) {
  // Has words the rules stem, words the lists decide, a rejected word, an empty one and a control
  // byte, which the JSON form must escape.
  const std::vector<std::string> words{
      "generalizations", "patrolling", "don't", "News", "mice", "", "s", "caf\xc3\xa9\x01"};
  for (const Setup& setup : setups()) {
    for (const bool refused : {false, true}) {
      for (const bool json : {false, true}) {
        std::vector<std::string> args{"--explain"};
        if (refused) args.emplace_back("--refused");
        if (json) args.emplace_back("--json");
        args.insert(args.end(), setup.options.begin(), setup.options.end());
        std::string lines;
        std::string expected;
        for (const std::string& word : words) {
          // The empty word becomes an empty line, which the program must answer like any other
          // word for the joined outputs to match.
          lines += word + "\n";
          expected += json ? setup.stemmer.explain_json(word, refused)
                           : setup.stemmer.explain_text(word, refused);
        }
        const ProgramResult program = run_stemkit(args, lines);
        EXPECT_EQ(program.out, expected)
            << setup.name << (refused ? " --refused" : "") << (json ? " --json" : "");
      }
    }
  }
}

TEST_F(WithLists, ExplainTellsWhichListEntryDecided) {
  // Capitalised on purpose: entries are found whatever the case of the word asked for.
  const Explanation mice = listed_.explain("Mice");
  ASSERT_TRUE(mice.decided_by.has_value());
  EXPECT_EQ(mice.decided_by->kind, ListEntry::Kind::override);
  EXPECT_EQ(mice.decided_by->stem, "mouse");
  EXPECT_EQ(mice.decided_by->source, override_);
  EXPECT_EQ(mice.decided_by->line, 2);
  EXPECT_EQ(mice.trace.stem, "mouse");
  // Refused rules are asked for as well, yet the steps still hold just the one rule that made
  // "cat" out of "cats".
  const Explanation cats = listed_.explain("cats", true);
  EXPECT_FALSE(cats.decided_by.has_value());
  EXPECT_EQ(cats.trace.stem, "cat");
  ASSERT_EQ(cats.trace.steps.size(), 1U);
  EXPECT_EQ(cats.trace.steps[0].rule, 104);
}

TEST_F(WithLists, DisplayFormsAndReadableTextAreTheProgramsToo) {
  for (const Setup& setup : setups()) {
    for (const auto& [name, text] : text_fixtures()) {
      ClassCounter counter;
      counter.add_text(text);
      // The lists apply to the display forms too, since the forms are grouped by stem; the program
      // must be given the same options here and for the readable text below.
      std::vector<std::string> args{"--display-forms"};
      args.insert(args.end(), setup.options.begin(), setup.options.end());
      const ProgramResult forms = run_stemkit(args, text);
      ASSERT_EQ(forms.exit_status, 0) << forms.err;
      EXPECT_EQ(counter.display_forms_text(setup.stemmer), forms.out) << setup.name << ": " << name;

      // The program's own output is fed back as the map, so this also checks that what
      // --display-forms writes is what --readable and from_file can read.
      const std::string map = directory_.file("forms.tsv", forms.out);
      args = {"--text", "--readable", map};
      args.insert(args.end(), setup.options.begin(), setup.options.end());
      const ProgramResult readable = run_stemkit(args, text);
      ASSERT_EQ(readable.exit_status, 0) << readable.err;
      const std::vector<DisplayForm> in_memory = counter.display_forms(setup.stemmer);
      // The map read from the file and the one built straight from the counter must lead to the
      // same text. The list of temporaries lives until the loop ends, so the reference stays
      // valid.
      for (const ReadableForms& map_forms :
           {ReadableForms::from_file(map), ReadableForms::from_forms(in_memory)}) {
        EXPECT_EQ(setup.stemmer.stem_text(text, {.keep_case = false, .readable = map_forms}),
                  readable.out)
            << setup.name << ": " << name;
      }
    }
  }
  const ReadableForms forms = ReadableForms::from_text("poni\tponies\t3\n", "forms");
  EXPECT_EQ(forms.form_of("poni"), "ponies");
  EXPECT_EQ(forms.form_of("run"), std::nullopt);
  // A map made by default holds no forms, so every lookup gives no value and the stem is used.
  EXPECT_EQ(ReadableForms().form_of("poni"), std::nullopt);
  // "Ponies" is stemmed to "poni", shown as "ponies" and given back its capital. The map has no
  // form for the stem of "RAN", which this stemmer without lists leaves as it is.
  EXPECT_EQ(plain_.stem_text("Ponies RAN\n", {.keep_case = true, .readable = forms}),
            "Ponies RAN\n");
  try {
    ReadableForms::from_text("poni\tponies\tthree\n", "forms.tsv");
    // Reached only when nothing was thrown; without it a map that was wrongly accepted would pass
    // unnoticed.
    ADD_FAILURE() << "a count that is not a number";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "forms.tsv:1: the count \"three\" is not a number");
  }
}

TEST_F(WithLists, ClassesAreTheProgramsClasses) {
  for (const Setup& setup : setups()) {
    for (const auto& [name, text] : text_fixtures()) {
      // A counter holds words and counts and no stems. The stemmer is given only when the classes
      // are asked for, so the same counts can be grouped by different lists.
      ClassCounter counter;
      counter.add_text(text);
      for (const bool json : {false, true}) {
        std::vector<std::string> args{"--text", "--classes"};
        if (json) args.emplace_back("--json");
        args.insert(args.end(), setup.options.begin(), setup.options.end());
        const ProgramResult program = run_stemkit(args, text);
        EXPECT_EQ(counter.classes_text(setup.stemmer, json), program.out)
            << setup.name << ": " << name << (json ? " --json" : "");
      }
    }
  }
}

// A text fed in pieces is counted as the whole text, wherever the pieces end: inside a word,
// a carriage return and line feed, a character of several bytes; and a counter takes text
// after text.
TEST_F(WithLists, ATextCountedInPiecesIsTheWholeText) {
  for (const auto& [name, text] : text_fixtures()) {
    ClassCounter whole;
    whole.add_text(text);
    // The same text twice, to match the two rounds below; a counter that forgot the first text
    // when the second began would show halved counts.
    whole.add_text(text);
    const std::string expected = whole.classes_text(listed_, true);
    // Small pieces on the short texts, a piece a byte past a power of two on the long ones.
    const std::vector<std::size_t> piece_sizes =
        text.size() < 4096 ? std::vector<std::size_t>{1, 3, 4096} : std::vector<std::size_t>{65537};
    for (const std::size_t piece_size : piece_sizes) {
      ClassCounter pieces;
      for (int round = 0; round < 2; ++round) {
        for (std::size_t at = 0; at < text.size(); at += piece_size) {
          pieces.add_text_piece(std::string_view(text).substr(at, piece_size));
        }
        // Ends the text, so its last word is counted and nothing is carried over into the next
        // round.
        pieces.finish_text();
      }
      EXPECT_EQ(pieces.classes_text(listed_, true), expected) << name << ", " << piece_size;
    }
  }
  // Two texts, not one: the first's last word does not run on into the second's first.
  ClassCounter counter;
  // Given as pieces of one text these two would make "running". finish_text() between them makes
  // them two words, each in a class of its own.
  counter.add_text_piece("run");
  counter.finish_text();
  counter.add_text_piece("ning");
  counter.finish_text();
  // Each line holds the stem, the total of its class and then the members with their counts.
  EXPECT_EQ(counter.classes_text(plain_), "ning\t1\tning:1\nrun\t1\trun:1\n");
}

TEST_F(WithLists, CountersFilledApartMergeIntoTheWholeCount) {
  const std::string text = "Running runs; the runner ran. Mice and a mouse, running.";
  ClassCounter whole;
  whole.add_text(text);
  ClassCounter first;
  ClassCounter second;
  // The cut falls before the blank, at byte 13, so neither part holds half a word. Counters filled
  // apart can only be merged into the right count if the text is divided between words.
  const std::size_t cut = text.find(" the");  // between words
  first.add_text(text.substr(0, cut));
  second.add_text(text.substr(cut));
  first.merge(second);
  EXPECT_EQ(first.classes_text(listed_), whole.classes_text(listed_));
  const std::vector<ConflationClass> classes = whole.classes(listed_);
  ASSERT_FALSE(classes.empty());
  // The class with the largest total is expected first, and its commonest member first within it:
  // "running" is counted twice because the capital of "Running" is folded away.
  EXPECT_EQ(classes[0].stem, "run");
  EXPECT_EQ(classes[0].total, 4U);  // running twice, runs, ran (overridden)
  EXPECT_EQ(classes[0].members[0].word, "running");
  EXPECT_EQ(classes[0].members[0].count, 2U);
}

TEST(ClassCounter, CountsWordsAsTheProgramCountsLines) {
  const std::vector<std::string> words{"Cats", "cat", "cats", "don't", "", "ponies", "Pony"};
  ClassCounter counter;
  std::string lines;
  for (const std::string& word : words) {
    // add_word refuses the empty word, although stem() accepts it. Its return value says whether
    // anything was counted.
    EXPECT_EQ(counter.add_word(word), word != "don't" && !word.empty()) << word;
    lines += word + "\n";
  }
  EXPECT_FALSE(counter.add_word("x9", 5));
  EXPECT_TRUE(counter.add_word("CATS", 2));
  // The program has no counts in its input, so a count of 2 is matched by two lines.
  lines += "CATS\nCATS\n";
  // "cat", "cats", "ponies" and "pony". Case does not make a word distinct, and the rejected ones
  // are not counted.
  EXPECT_EQ(counter.distinct_words(), 4U);
  EXPECT_EQ(counter.classes_text(Stemmer()), run_stemkit({"--classes"}, lines).out);
}

TEST(StemmerLists, ErrorsNameTheListAndLineAsTheProgramDoes) {
  TemporaryDirectory directory;
  struct Case {
    const char* name;
    std::string protect;
    std::string override_list;
  };
  // Each case fills just one of the two lists, which the code below relies on when it works out
  // which path stands in the message.
  const std::vector<Case> cases{
      {"two words on a protect line", "news\nbig cats\n", ""},
      {"a protected word not of letters", "# c\n\ncaf\xc3\xa9\x01\n", ""},
      {"no arrow", "", "# c\nmice mouse\n"},
      {"no stem", "", "mice =>\n"},
      {"two arrows", "", "a => b => c\n"},
      {"an empty word", "", "mice, , mouse => mouse\n"},
      {"a conflict", "", "mice => mouse\nmice => rodent\n"},
  };
  for (const Case& c : cases) {
    // An empty path stands for no list, both for from_files and in the arguments built below.
    const std::string protect = c.protect.empty() ? "" : directory.file("p.txt", c.protect);
    const std::string override_list =
        c.override_list.empty() ? "" : directory.file("o.txt", c.override_list);
    // The word itself does not matter; it only gives the program something to do, and the faulty
    // list has to stop it.
    std::vector<std::string> args{"--explain", "cats"};
    if (!protect.empty()) args.insert(args.end(), {"--protect", protect});
    if (!override_list.empty()) args.insert(args.end(), {"--override", override_list});
    const ProgramResult program = run_stemkit(args);
    ASSERT_NE(program.exit_status, 0) << c.name;
    try {
      (void)Stemmer::from_files(protect, override_list);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      // The library's message is the program's without its "stemkit: " prefix and line feed, so a
      // change to the wording on one side alone fails here.
      EXPECT_EQ("stemkit: " + std::string(error.what()) + "\n", program.err) << c.name;
    }
    // The same text in memory: the message names the list by the source given for it.
    try {
      (void)Stemmer::from_list_texts(c.protect, "p.txt", c.override_list, "o.txt");
      ADD_FAILURE() << c.name << ": no error from the texts";
    } catch (const Error& error) {
      std::string expected = program.err;
      const std::string& path = protect.empty() ? override_list : protect;
      // Replaces every mention of the path, because a conflict names the list twice: once for the
      // line at fault and once for the earlier entry. The loop ends because the short name put in
      // does not contain the full path.
      for (std::size_t at = expected.find(path); at != std::string::npos;
           at = expected.find(path)) {
        expected.replace(at, path.size(), protect.empty() ? "o.txt" : "p.txt");
      }
      EXPECT_EQ("stemkit: " + std::string(error.what()) + "\n", expected) << c.name;
    }
  }
  // Only the path is made up here; no file is written to it.
  const std::string missing = directory.path("missing.txt");
  try {
    (void)Stemmer::from_files("", missing);
    ADD_FAILURE() << "no error for a missing list";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), missing + ": No such file or directory");
  }
}

// Lists given as values have no file and no lines, so messages use the fixed names "protect list"
// and "override list" with the entry's position counted from 1: "x9" is the second pair and is
// reported at 2.
TEST(StemmerLists, InMemoryListsNameTheListAndTheEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> protect;
    std::vector<OverridePair> overrides;
    const char* message;
  };
  const std::vector<Case> cases{
      {"a protected word with a blank",
       {"news", "big cats"},
       {},
       "protect list:2: expected one word a line, found \"big cats\""},
      {"an override word not of letters",
       {},
       {{"mice", "mouse"}, {"x9", "x"}},
       "override list:2: \"x9\" is not one word of the letters A-Z and a-z"},
      {"an empty stem", {}, {{"mice", ""}}, "override list:1: no stem after \"=>\""},
      {"a conflict",
       {},
       {{"mice", "mouse"}, {"Mice", "rodent"}},
       "override list:2: \"mice\" is already overridden to \"mouse\" at override list:1"},
  };
  for (const Case& c : cases) {
    try {
      (void)Stemmer::from_lists(c.protect, c.overrides);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
  const std::vector<std::string> protect{"News"};
  // Capitals on both sides of an entry are folded: "Mouse" comes back as "mouse".
  const std::vector<OverridePair> overrides{{"Mice", "Mouse"}};
  const Stemmer stemmer = Stemmer::from_lists(protect, overrides);
  EXPECT_EQ(stemmer.stem("news"), "news");
  EXPECT_EQ(stemmer.stem("mice"), "mouse");
}

TEST(StemmerFingerprint, NamesTheTablesAndWhatTheListsDecide) {
  TemporaryDirectory directory;
  const Stemmer plain;
  const std::string tables = plain.fingerprint();
  EXPECT_LE(tables.size(), 40U);
  // Every character is printable ASCII and none is a blank, so the fingerprint can stand as one
  // field in a line of text.
  EXPECT_TRUE(std::all_of(tables.begin(), tables.end(), [](char c) { return c > ' ' && c < 127; }))
      << tables;
  // Absent lists, and lists of nothing but comments and blank lines, decide nothing, so the
  // fingerprint stays that of the tables alone.
  EXPECT_EQ(Stemmer::from_files("", "").fingerprint(), tables);
  EXPECT_EQ(Stemmer::from_list_texts("# nothing\n", "x", "\n", "y").fingerprint(), tables);

  const std::string lists =
      Stemmer::from_list_texts("news\n", "a", "mice => mouse\n", "a").fingerprint();
  EXPECT_NE(lists, tables);
  // The part for the lists is added after the part for the tables, so a change in the lists leaves
  // the beginning as it was.
  EXPECT_TRUE(lists.starts_with(tables));
  // The same decisions from other names, cases, orders and forms.
  const std::vector<std::string> protect{"NEWS"};
  const std::vector<OverridePair> overrides{{"Mice", "MOUSE"}};
  // Covers capitals, lists given as values, other file names, comments, and a word protected
  // twice; none of them alters what is decided for a word.
  EXPECT_EQ(Stemmer::from_lists(protect, overrides).fingerprint(), lists);
  EXPECT_EQ(Stemmer::from_files(directory.file("p", "# mine\nNews\nnews\n"),
                                directory.file("o", "mice=>mouse\n"))
                .fingerprint(),
            lists);
  // A word overridden to itself is as good as protected.
  EXPECT_EQ(Stemmer::from_list_texts("", "", "mice => mouse\nnews => news\n", "c").fingerprint(),
            lists);
  // Other decisions.
  for (const auto& [protect_text, override_text] : std::vector<std::pair<std::string, std::string>>{
           {"news\n", "mice => mice\n"}, {"new\n", "mice => mouse\n"}, {"news\nmice\n", ""}}) {
    // Each pair differs from the reference in what some word becomes: "mice" stays "mice" in the
    // first and third, and in the second "new" is protected in place of "news".
    EXPECT_NE(Stemmer::from_list_texts(protect_text, "b", override_text, "b").fingerprint(), lists)
        << protect_text << override_text;
  }
}

TEST_F(WithLists, TheProgramsFingerprintIsTheStemmers) {
  const ProgramResult plain = run_stemkit({"--fingerprint"});
  EXPECT_EQ(plain.out, plain_.fingerprint() + "\n");
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(run_stemkit({"--fingerprint", "--protect", protect_, "--override", override_}).out,
            listed_.fingerprint() + "\n");
  // Lists split over files decide the same as the lists whole.
  const std::string more = directory_.file("more.txt", "ox => oxygenate\n");
  const std::string fewer = directory_.file("fewer.txt", "mice, mouse => mouse\nran => run\n");
  // Options may be repeated and mixed: the two override files together hold the entries of the
  // single one, in another order and with the protect list between them.
  EXPECT_EQ(
      run_stemkit({"--fingerprint", "--override", fewer, "--protect", protect_, "--override", more})
          .out,
      listed_.fingerprint() + "\n");
  // Input files and other modes are refused with exit status 2 rather than ignored, so nobody
  // takes the printed fingerprint for a result about them.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fingerprint", "words.txt"},
        std::vector<std::string>{"--fingerprint", "--explain"},
        std::vector<std::string>{"--fingerprint", "--classes", "--json"}}) {
    const ProgramResult refused = run_stemkit(args);
    EXPECT_EQ(refused.exit_status, 2) << args[1];
    // Only the beginning is compared, which leaves the program free to print more after this line.
    EXPECT_TRUE(refused.err.starts_with(
        "stemkit: --fingerprint reads no input; only --protect and --override apply\n"))
        << refused.err;
  }
}

TEST(StemmerThreads, OneStemmerServesManyThreadsAtOnce) {
  const Stemmer stemmer =
      Stemmer::from_list_texts("news\n", "protect", "mice => mouse\nran => run\n", "overrides");
  std::vector<std::string> owned;
  owned.reserve(2002);
  for (int k = 0; k < 2000; ++k) {
    const std::array<const char*, 3> suffixes{"ings", "ness", "s"};
    owned.push_back(std::string(1 + k % 9, static_cast<char>('a' + k % 26)) + suffixes[k % 3]);
  }
  owned.emplace_back("mice");
  owned.emplace_back("x9");
  // Made once owned is complete, because the views point into its strings. The threads only read
  // both.
  const std::vector<std::string_view> words(owned.begin(), owned.end());
  std::string text;
  for (const std::string& word : owned) text += word + (text.size() % 5 == 0 ? ",\n" : " ");
  // Worked out on this thread before the others start; each result below is compared with these.
  const std::vector<std::optional<std::string>> stems = stemmer.stem_words(words);
  const std::string stemmed_text = stemmer.stem_text(text);
  const std::string explained = stemmer.explain_json("generalizations", true);

  constexpr int thread_count = 8;
  // One counter for each thread, so no two threads write to the same element. The threads count
  // instead of using test assertions, and the totals are checked once at the end.
  std::vector<int> faults(thread_count, 0);
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  for (int t = 0; t < thread_count; ++t) {
    // t is captured by value because the loop changes it while threads run. The rest is captured
    // by reference, which holds because the threads are joined before any of it goes out of scope.
    threads.emplace_back([&, t] {
      const Stemmer copy = stemmer;  // copies share the lists and the cache
      for (int round = 0; round < 5; ++round) {
        // Even-numbered threads share the original itself and odd-numbered ones use their own
        // copy, so both ways of sharing run at the same time.
        const Stemmer& used = t % 2 == 0 ? stemmer : copy;
        if (used.stem_words(words) != stems) ++faults[t];
        if (used.stem_text(text) != stemmed_text) ++faults[t];
        if (used.explain_json("generalizations", true) != explained) ++faults[t];
        if (used.stem(words[static_cast<std::size_t>(round)]) !=
            stems[static_cast<std::size_t>(round)])
          ++faults[t];
        Stemmer::DistinctStems distinct = used.distinct_stems();  // one for each thread
        std::vector<std::uint32_t> numbers(words.size());
        distinct.stem_words(words, numbers);
        for (std::size_t i = 0; i < words.size(); ++i) {
          // A rejected word must have no stem in the reference. For any other, the flag bit is
          // masked off before the number is looked up in this thread's own table.
          if (numbers[i] == Stemmer::DistinctStems::rejected
                  ? stems[i].has_value()
                  : stems[i] != distinct[numbers[i] & ~Stemmer::DistinctStems::unchanged])
            ++faults[t];
        }
      }
    });
  }
  // Must come before the counts are read: joining is what makes the writes of the threads visible
  // here.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults, std::vector<int>(thread_count, 0));
}

TEST(StemkitVersion, IsTheProjectVersion) {
  // STEMKIT_VERSION has to be defined when this file is compiled, so a library built with another
  // version string fails here.
  EXPECT_EQ(version(), STEMKIT_VERSION);
}

}  // namespace
}  // namespace stemkit::testing
