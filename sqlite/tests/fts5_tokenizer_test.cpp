// The tokenizer "stemkit" inside the real SQLite: registered through the library
// (stemkit_fts5_register, sqlite3_auto_extension) and loaded as stemkit_fts5.so.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstddef>
#include <fstream>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "stemkit/sqlite_fts5.h"
#include "stemkit/stemmer.hpp"
#include "tests/support/temporary_directory.hpp"

namespace {

// One connection; every statement's failure throws with SQLite's message.
class Connection {
 public:
  explicit Connection(const std::string& path = ":memory:") {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
      // A failed sqlite3_open usually still leaves a handle that holds the message. It is read
      // before the close, and closed here because the destructor does not run when a constructor
      // throws.
      const std::string message = sqlite3_errmsg(db_);
      sqlite3_close(db_);
      throw std::runtime_error("sqlite3_open " + path + ": " + message);
    }
    // Waits up to ten seconds for a lock instead of failing at once with SQLITE_BUSY; the threads
    // that write to one file in the Threads test need this.
    sqlite3_busy_timeout(db_, 10000);
  }
  // sqlite3_close refuses while a statement is open, so try_rows must finalize each one it
  // prepares.
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }

  // Runs `sql` with `texts` bound to ?1, ?2, ... (each as text of its exact size) and
  // returns the rows, each row's columns joined with '|'.
  std::vector<std::string> rows(const std::string& sql,
                                const std::vector<std::string>& texts = {}) const {
    std::string error;
    std::vector<std::string> result;
    if (!try_rows(sql, texts, result, error)) throw std::runtime_error(sql + ": " + error);
    return result;
  }
  // The same, returning SQLite's message on failure ("" on success).
  std::string error_of(const std::string& sql) const {
    std::string error;
    std::vector<std::string> ignored;
    try_rows(sql, {}, ignored, error);
    return error;
  }
  std::string one(const std::string& sql, const std::vector<std::string>& texts = {}) const {
    const std::vector<std::string> all = rows(sql, texts);
    // Queries without an aggregate need a LIMIT or a condition that leaves a single row, or this
    // throws.
    if (all.size() != 1) throw std::runtime_error(sql + ": not one row");
    return all.front();
  }

 private:
  // Runs the first statement in `sql` to its end, appending to `result`; text after that statement
  // is ignored. On failure it returns false with the message in `error`, and rows read before the
  // failure stay in `result`.
  bool try_rows(const std::string& sql, const std::vector<std::string>& texts,
                std::vector<std::string>& result, std::string& error) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Parameters count from 1, so texts[0] is ?1. The explicit size keeps NUL bytes inside a
      // value, and SQLITE_TRANSIENT makes SQLite take its own copy.
      sqlite3_bind_text64(statement, static_cast<int>(i + 1), texts[i].data(), texts[i].size(),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    int status = SQLITE_OK;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        if (column > 0) row += '|';
        const auto* text = sqlite3_column_text(statement, column);
        // An SQL NULL adds nothing and so looks like empty text. Tests that must tell them apart
        // use coalesce(..., 'NULL') or IS NULL.
        if (text != nullptr) {
          row.append(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        }
      }
      result.push_back(row);
    }
    // The message is read before the statement is finalized, while the failed step is still the
    // connection's latest call.
    if (status != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    return status == SQLITE_DONE;
  }

  sqlite3* db_ = nullptr;
};

// A literal's bytes, NULs inside included.
template <std::size_t size>
std::string bytes(const char (&literal)[size]) {
  // The array size counts the literal's closing NUL, which is dropped: bytes("cats\0dogs") has 9
  // bytes, where a plain conversion from a C string would stop after 4.
  return std::string(literal, size - 1);
}

// `piece` `times` times over, by doubling: test values of 10 MB are made at every start.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  // Each binary digit of `times` decides whether the current power is added. For 5 the text takes
  // 1 copy, skips the power of 2, then takes 4 copies; 0 gives an empty string.
  for (std::string power = piece; times > 0; times /= 2, power += power) {
    if (times % 2 == 1) text += power;
  }
  return text;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  // Rows "1", "2" and "5" become "1 2 5", and no rows become "", which is how the tests write an
  // empty result. A leading empty row leaves no blank behind.
  for (const std::string& row : rows) text += (text.empty() ? "" : " ") + row;
  return text;
}

// A connection with the tokenizer registered through the library.
struct Registered : Connection {
  explicit Registered(const std::string& path = ":memory:") : Connection(path) {
    // The Connection base is complete by now, so throwing here still closes the database.
    if (stemkit_fts5_register(get()) != SQLITE_OK) throw std::runtime_error("register failed");
  }
};

// Row ids in the expected results are positions in this list counted from 1, so reordering or
// inserting a sentence changes them. Row 5 answers "run" through "run-time", which unicode61
// splits at the hyphen, while "ran" in row 2 keeps a stem of its own.
const std::vector<std::string> documents = {
    "The runner was running late.",        "She runs every morning; he ran once.",
    "Ponies and a pony in the field.",     "Connections connected the connecting nodes.",
    "Un café naïve, 42 run-time résumés.", "Happiness is hoping.",
};

void fill(const Connection& db, const std::string& tokenize) {
  // `tokenize` lands inside an SQL string literal, so quotes within it must come doubled, as in
  // tokenchars ''-''. The connection must not have a table `docs` yet.
  db.rows("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = '" + tokenize + "')");
  for (const std::string& document : documents) {
    db.rows("INSERT INTO docs(body) VALUES (?1)", {document});
  }
}

struct MatchCase {
  std::string tokenize;
  std::string query;
  std::string rowids;  // the matching rows, in order, blank-separated
};

// GoogleTest finds this by the argument's type and uses it to print a failing parameter readably.
void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << "tokenize = '" << c.tokenize << "', MATCH '" << c.query << "'";
}

class Matching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Matching, FindsTheRowsSharingAStem) {
  const MatchCase& c = GetParam();
  Registered db;
  fill(db, c.tokenize);
  EXPECT_EQ(joined(db.rows("SELECT rowid FROM docs WHERE docs MATCH ?1 ORDER BY rowid", {c.query})),
            c.rowids)
      << "tokenize = '" << c.tokenize << "', MATCH '" << c.query << "'";
  // FTS5 tokenizes the stored text again for this check and compares it with the index, so it
  // fails if the tokenizer gives other tokens than it gave at insertion.
  EXPECT_EQ(db.error_of("INSERT INTO docs(docs) VALUES ('integrity-check')"), "");
}

// Each case gives the tokenizer, the query and the expected rows. "ponies*" finds nothing because
// the prefix stays unstemmed and the index holds "poni", while "happiness is hop" as a prefix
// query stems "happiness" and lets "hop" match "hope". With the hyphen as a token character
// "run-time" is one token that is not letters alone, so row 5 no longer answers "run".
INSTANTIATE_TEST_SUITE_P(
    Fixture, Matching,
    ::testing::Values(
        MatchCase{"stemkit", "running", "1 2 5"}, MatchCase{"stemkit", "RUN", "1 2 5"},
        MatchCase{"stemkit", "ran", "2"}, MatchCase{"stemkit", "pony", "3"},
        MatchCase{"stemkit", "connect", "4"}, MatchCase{"stemkit", "NEAR(connections nodes)", "4"},
        MatchCase{"stemkit", "\"was run\"", "1"}, MatchCase{"stemkit", "happy AND hope", "6"},
        MatchCase{"stemkit", "runner", "1"}, MatchCase{"stemkit", "café", "5"},
        MatchCase{"stemkit", "cafe", "5"}, MatchCase{"stemkit", "résumés", "5"},
        MatchCase{"stemkit", "42", "5"},
        // Prefixes are matched against the stems as they are.
        MatchCase{"stemkit", "conn*", "4"}, MatchCase{"stemkit", "runn*", "1"},
        MatchCase{"stemkit", "poni*", "3"}, MatchCase{"stemkit", "ponies*", ""},
        MatchCase{"stemkit", "\"happiness is hop\" *", "6"},
        MatchCase{"stemkit unicode61", "ponies", "3"},
        MatchCase{"stemkit unicode61 remove_diacritics 0", "cafe", ""},
        MatchCase{"stemkit unicode61 remove_diacritics 2", "cafe", "5"},
        MatchCase{"stemkit unicode61 remove_diacritics 2", "resume", "5"},
        MatchCase{"stemkit unicode61 tokenchars ''-''", "run", "1 2"},
        MatchCase{"stemkit unicode61 tokenchars ''-''", "\"run-time\"", "5"},
        MatchCase{"stemkit ascii", "running", "1 2 5"}, MatchCase{"stemkit ascii", "café", "5"},
        MatchCase{"stemkit trigram", "run", "1 2 5"},
        MatchCase{"stemkit stemkit", "connections", "4"}));

// What the index holds for each word, in order, through fts5vocab.
std::string indexed_terms(const Connection& db, const std::string& tokenize,
                          const std::string& value) {
  // Both tables are made anew, so one connection can try several tokenizers. `words` stays behind
  // with its single row, and callers go on to query it.
  db.rows("DROP TABLE IF EXISTS terms");
  db.rows("DROP TABLE IF EXISTS words");
  db.rows("CREATE VIRTUAL TABLE words USING fts5(word, tokenize = '" + tokenize + "')");
  db.rows("CREATE VIRTUAL TABLE terms USING fts5vocab(words, 'instance')");
  db.rows("INSERT INTO words(word) VALUES (?1)", {value});
  // The 'instance' form has a row for each occurrence, so repeated stems show up as often as they
  // occur, in the order of the text.
  return joined(db.rows("SELECT term FROM terms ORDER BY offset"));
}

// unicode61 removes diacritics by default, so accented words reach the stemmer as ASCII and
// are stemmed; with remove_diacritics 0 they stay as written, as they are not ASCII.
TEST(Diacritics, AreFoldedByUnicode61BeforeStemmingUnlessItKeepsThem) {
  Registered db;
  const std::string words = "Café cafés naïve naïvely résumés";
  EXPECT_EQ(indexed_terms(db, "stemkit", words), "cafe cafe naiv naiv resum");
  EXPECT_EQ(indexed_terms(db, "stemkit unicode61 remove_diacritics 2", words),
            "cafe cafe naiv naiv resum");
  // The accented words are not ASCII alone, so is_ascii_word turns them away and even the plural
  // and the adverb keep their endings.
  EXPECT_EQ(indexed_terms(db, "stemkit unicode61 remove_diacritics 0", words),
            "café cafés naïve naïvely résumés");
}

// Words around the size of the stack buffer a word is stemmed in: each is indexed as its stem
// and found again.
TEST(TokenSizes, AroundTheInlineBufferAreStemmedWhole) {
  Registered db;
  // pass_on_token stems in its 64-byte stack buffer up to 63 letters, as the NUL needs the last
  // byte, and allocates from 64 on. The sizes lie on both sides of that limit and of twice it.
  for (const std::size_t letters : {1U, 2U, 62U, 63U, 64U, 65U, 66U, 127U, 128U, 129U}) {
    // Cuts the repeated pair to one letter less than wanted and ends it in "s": 4 letters give
    // "abas", and 1 letter gives "s" alone.
    const std::string word = repeated("ab", letters).substr(0, letters - 1) + "s";
    std::string stem = word;
    ASSERT_EQ(stemkit::stem_word(stem.data()), 1) << word;
    // stem_word shortens the word in place but the std::string keeps its old size, so the stem is
    // what c_str() shows up to the NUL.
    EXPECT_EQ(indexed_terms(db, "stemkit", word), stem.c_str()) << letters << " letters";
    EXPECT_EQ(joined(db.rows("SELECT rowid FROM words WHERE words MATCH ?1", {word})), "1")
        << letters << " letters";
  }
}

// Tokenizers wrapping each other cost one pass over a query at each level, prefix queries
// included, and a deep stack answers as one level does.
TEST(WrappedStacks, ADeepStackAnswersPrefixQueriesAsOneLevel) {
  std::string deep;
  // Each level takes the first name as the tokenizer to wrap and hands it the remaining names.
  // Were a level to read a prefix query twice, 100 levels would read the text 2 to the power of
  // 100 times and the test would not end.
  for (int level = 0; level < 100; ++level) deep += "stemkit ";
  deep += "unicode61";
  Registered one;
  fill(one, "stemkit");
  Registered stacked;
  fill(stacked, deep);
  for (const char* query : {"poni run*", "field pon*", "runn*", "ponies OR conn*",
                            "\"happiness is hop\" *", "\"ponies and\" *"}) {
    // Document words are stemmed again at each level while the query's last term is left alone at
    // each. A stem that changed on being stemmed again could therefore make the two answers
    // differ.
    EXPECT_EQ(joined(stacked.rows("SELECT rowid FROM docs WHERE docs MATCH ?1", {query})),
              joined(one.rows("SELECT rowid FROM docs WHERE docs MATCH ?1", {query})))
        << "MATCH '" << query << "'";
  }
  EXPECT_EQ(stacked.error_of("INSERT INTO docs(docs) VALUES ('integrity-check')"), "");
}

TEST(Auxiliary, HighlightAndSnippetShowTheWordsAsWritten) {
  Registered db;
  fill(db, "stemkit");
  // The index holds "run", but the token's offsets are those unicode61 gave, so the brackets
  // enclose "running" as it stands in the text.
  EXPECT_EQ(db.one("SELECT highlight(docs, 0, '[', ']') FROM docs WHERE docs MATCH 'run' "
                   "ORDER BY rowid LIMIT 1"),
            "The runner was [running] late.");
  // The snippet may hold four tokens, here "Connections" to "connecting"; the dots stand for the
  // rest of the sentence.
  EXPECT_EQ(db.one("SELECT snippet(docs, 0, '[', ']', '...', 4) FROM docs "
                   "WHERE docs MATCH 'connect' "),
            "[Connections] [connected] the [connecting]...");
  EXPECT_EQ(db.one("SELECT highlight(docs, 0, '<', '>') FROM docs WHERE docs MATCH 'conn*'"),
            "<Connections> <connected> the <connecting> nodes.");
  EXPECT_EQ(db.one("SELECT count(*) FROM docs WHERE docs MATCH 'ponies' ORDER BY bm25(docs)"), "1");
}

// The index holds exactly the stems of the words indexed: every word of the word list that the
// stemmer accepts, a row each.
TEST(Vocabulary, HoldsExactlyTheStemsOfTheAcceptedWords) {
  std::ifstream list("/usr/share/dict/american-english-huge");
  // The list is read from the system, so without that package the test stops here rather than
  // passing on no words.
  ASSERT_TRUE(list) << "needs the word list of wamerican-huge";
  Registered db;
  db.rows("CREATE VIRTUAL TABLE words USING fts5(word, tokenize = 'stemkit')");
  db.rows("CREATE VIRTUAL TABLE terms USING fts5vocab(words, 'row')");
  // One transaction for the whole list, since a commit for each row would be slow.
  db.rows("BEGIN");
  std::set<std::string> stems;
  std::string word;
  for (int line = 0; std::getline(list, word); ++line) {
    if (line % 5 != 0) continue;  // a fifth of the list keeps the test quick
    std::string stem = word;
    // Rejected entries, such as those with an apostrophe, are left out: unicode61 would split them
    // into several tokens that `stems` does not expect.
    if (stemkit::stem_word(stem.data()) != 1) continue;
    stems.insert(stem.c_str());
    db.rows("INSERT INTO words(word) VALUES (?1)", {word});
  }
  db.rows("COMMIT");
  const std::vector<std::string> terms = db.rows("SELECT term FROM terms ORDER BY term");
  const std::set<std::string> indexed(terms.begin(), terms.end());
  // The 'row' form lists each distinct term once, so a smaller set would mean that a term came up
  // twice.
  EXPECT_EQ(terms.size(), indexed.size());
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  for (const std::string& stem : stems) {
    if (indexed.count(stem) == 0) missing.push_back(stem);
  }
  for (const std::string& term : indexed) {
    if (stems.count(term) == 0) extra.push_back(term);
  }
  // GoogleTest evaluates the streamed message only when the check fails, so front() is not called
  // on an empty vector.
  EXPECT_TRUE(missing.empty()) << missing.size() << " stems missing, first " << missing.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " terms not stems, first " << extra.front();
}

struct BadValue {
  std::string name;
  std::string value;
  std::string query;  // a query that must find it: "" for none, "self" for the value itself
};

// Prints the name alone, as some of the values are 10 MB long.
void PrintTo(const BadValue& c, std::ostream* out) {
  *out << c.name;
}

class BadValues : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadValues, AreIndexedWholeAndFoundAgain) {
  const BadValue& c = GetParam();
  Registered db;
  db.rows("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'stemkit')");
  db.rows("INSERT INTO docs(body) VALUES ('a running start')");
  db.rows("INSERT INTO docs(body) VALUES (?1)", {c.value});
  // length() of a text counts characters and stops at a NUL; of a blob it counts bytes, which is
  // what c.value.size() holds.
  EXPECT_EQ(db.one("SELECT length(CAST(body AS BLOB)) FROM docs WHERE rowid = 2"),
            std::to_string(c.value.size()))
      << c.name;
  EXPECT_EQ(db.error_of("INSERT INTO docs(docs) VALUES ('integrity-check')"), "") << c.name;
  if (!c.query.empty()) {
    const std::string query = c.query == "self" ? c.value : c.query;
    EXPECT_EQ(joined(db.rows("SELECT rowid FROM docs WHERE docs MATCH ?1", {query})), "2")
        << c.name << ", MATCH " << query.substr(0, 40);
  }
  // The ordinary first row must still be the only match for "run", so the odd value neither adds
  // that stem nor disturbs its neighbour.
  EXPECT_EQ(joined(db.rows("SELECT rowid FROM docs WHERE docs MATCH 'run'")), "1") << c.name;
}

// The long word of z's is 10,000,003 ASCII letters, so it is stemmed in a buffer allocated for it;
// the accented one is 5,000,000 letters of two bytes each and passes through unchanged. Values
// without a query are only checked for size and index integrity.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadValues,
    ::testing::Values(BadValue{"invalid UTF-8", bytes("caf\xe9 \xff\xfe ponies \xc3"), "pony"},
                      BadValue{"NUL bytes inside", bytes("cats\0dogs\0\0ponies"), "pony"},
                      BadValue{"empty", "", ""}, BadValue{"only separators", " ,.;\t\n ", ""},
                      BadValue{"a 10 MB token", repeated("z", 10'000'000) + "ing", "self"},
                      BadValue{"a 10 MB token of other letters", repeated("\xc3\xa9", 5'000'000),
                               "self"}));

// Queries of invalid UTF-8 find what they hold; an empty one is the syntax error it is with the
// wrapped tokenizer alone.
TEST(BadQueries, AreAnsweredAsByTheWrappedTokenizer) {
  // The same expectations hold with and without the wrapper. Row 3 has "Ponies" itself, so it
  // matches even where nothing is stemmed.
  for (const char* tokenize : {"stemkit", "unicode61"}) {
    Registered db;
    fill(db, tokenize);
    EXPECT_EQ(
        joined(db.rows("SELECT rowid FROM docs WHERE docs MATCH ?1", {bytes("\xff\xfe ponies")})),
        "3")
        << tokenize;
    EXPECT_EQ(db.error_of("SELECT rowid FROM docs WHERE docs MATCH ''"),
              "fts5: syntax error near \"\"")
        << tokenize;
  }
}

class UnknownOptions : public ::testing::TestWithParam<std::string> {};

TEST_P(UnknownOptions, FailAndCreateNoTable) {
  Registered db;
  const std::string tokenize = GetParam();
  const std::string error =
      db.error_of("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = '" + tokenize + "')");
  // FTS5 gives this same text whatever the tokenizer refused; the reason goes to SQLite's log,
  // which the tests of the log read.
  EXPECT_EQ(error, "error in tokenizer constructor") << "tokenize = '" << tokenize << "'";
  // An FTS5 table also brings its own backing tables, so a count of zero shows that none of them
  // stayed behind either.
  EXPECT_EQ(db.one("SELECT count(*) FROM sqlite_schema"), "0") << tokenize;
}

// An unknown name fails in xFindTokenizer, a bad argument in the wrapped tokenizer's xCreate, and
// "stemkit stemkit nosuch" one level further in, from where the status has to travel back out.
INSTANTIATE_TEST_SUITE_P(Tokenize, UnknownOptions,
                         ::testing::Values("stemkit nosuch", "stemkit unicode61 bogus 1",
                                           "stemkit unicode61 remove_diacritics 7",
                                           "stemkit ascii bogus", "stemkit stemkit nosuch"));

// Global because the log callback is a plain function. It collects lines until a test clears it.
std::vector<std::string> logged;
void keep_log_line(void* /*unused*/, int /*status*/, const char* message) {
  logged.emplace_back(message);
}

TEST(UnknownOptions, AreNamedInSqlitesLog) {
  // sqlite3_config is accepted only while SQLite is shut down, so no connection may be open here.
  // Opening the next one initializes the library again.
  ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
  ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_LOG, keep_log_line, nullptr), SQLITE_OK);
  {
    Registered db;
    db.error_of("CREATE VIRTUAL TABLE a USING fts5(body, tokenize = 'stemkit unicode61 bogus 1')");
    db.error_of("CREATE VIRTUAL TABLE b USING fts5(body, tokenize = 'stemkit nosuch')");
  }
  // The block above has closed its connection, so SQLite can shut down once more and drop the
  // callback before other tests run.
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_LOG, nullptr, nullptr);
  const std::string all = joined(logged);
  EXPECT_NE(all.find("stemkit: tokenizer 'unicode61' refused its arguments: 'bogus' '1'"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("stemkit: no tokenizer 'nosuch' to wrap"), std::string::npos) << all;
}

// The SQL functions, registered with the tokenizer.
TEST(SqlFunctions, StemAndExplainAsTheProgramDoes) {
  Registered db;
  // The first of each pair is an SQL expression pasted into the call, which is how NULL, a number
  // and a value with a NUL inside get tested. The number 42 is rejected as the text "42" would be,
  // since digits are not letters.
  for (const auto& [word, stem] : std::vector<std::pair<std::string, std::string>>{
           {"'running'", "run"},
           {"'Ponies'", "poni"},
           {"'RAN'", "ran"},
           {"'café'", "NULL"},
           {"'run-time'", "NULL"},
           {"''", ""},  // the empty word is its own stem, as in the library
           {"NULL", "NULL"},
           {"42", "NULL"},
           {"'ponies' || char(0) || 'x'", "NULL"},
           {"CAST(X'63617373E9' AS TEXT)", "NULL"}}) {
    // Without coalesce a rejected word would read as "", the same as the stem of the empty word.
    EXPECT_EQ(db.one("SELECT coalesce(stemkit_stem(" + word + "), 'NULL')"), stem) << word;
  }
  // The word has 10,000,001 letters and loses its final "s", so the stem has 10,000,000.
  const std::string longest = repeated("ab", 5'000'000) + "s";
  EXPECT_EQ(db.one("SELECT length(stemkit_stem(?1))", {longest}), "10000000");
  // Two steps are expected: "ing" comes off "hoping" and leaves "hop", then a repair rule adds "e"
  // to make "hope".
  EXPECT_EQ(db.one("SELECT stemkit_explain('hoping')"),
            R"({"word": "hoping", "accepted": true, "stem": "hope", "steps": [{"table": )"
            R"("inflection_rules", "rule": 107, "suffix": "ing", "replacement": "", "word": )"
            R"("hop"}, {"table": "inflection_repair_rules", "rule": 122, "suffix": "", )"
            R"("replacement": "e", "word": "hope"}]})");
  // Bytes are counted from 1: "caf" takes three, so the two-byte é begins at byte 4.
  EXPECT_EQ(db.one("SELECT json_extract(stemkit_explain('café'), '$.reason')"),
            "holds a byte that is not an ASCII letter: byte 4 is 0xC3");
  // The second column is NULL because without the flag the JSON has no "refused" key, hence
  // nothing after the bar.
  EXPECT_EQ(db.one("SELECT json_array_length(stemkit_explain('patrolling', 1), '$.refused') > 0, "
                   "json_type(stemkit_explain('patrolling', 0), '$.refused')"),
            "1|");
  EXPECT_EQ(db.one("SELECT stemkit_explain(NULL) IS NULL, stemkit_explain('x', NULL) IS NULL"),
            "1|1");
  // Usable where SQLite wants deterministic functions: an index on an expression.
  db.rows("CREATE TABLE words(word TEXT)");
  db.rows("CREATE INDEX words_by_stem ON words(stemkit_stem(word))");
  // The rows come after the index, so each insert calls stemkit_stem to compute its key.
  db.rows("INSERT INTO words VALUES ('running'), ('runs'), ('ponies')");
  EXPECT_EQ(db.one("SELECT group_concat(word, ' ') FROM words WHERE stemkit_stem(word) = 'run'"),
            "running runs");
}

// Case kept, running text and conflation classes, registered with the tokenizer; the shell
// test holds them to the program over a word list.
TEST(SqlFunctions, KeepCaseTextAndClasses) {
  Registered db;
  // The word's case carries over as a capital first letter ("Run") or as capitals throughout
  // ("RUN"); a mixture such as "RuNNing" falls back to lower case. A NULL in either argument gives
  // NULL.
  for (const auto& [call, result] : std::vector<std::pair<std::string, std::string>>{
           {"stemkit_stem('Running', 1)", "Run"},
           {"stemkit_stem('RUNNING', 1)", "RUN"},
           {"stemkit_stem('RuNNing', 1)", "run"},
           {"stemkit_stem('Running', 0)", "run"},
           {"stemkit_stem('café', 1)", "NULL"},
           {"stemkit_stem('Running', NULL)", "NULL"},
           {"stemkit_stem_text('The PONIES were Running.')", "the poni were run."},
           {"stemkit_stem_text('The PONIES were Running.', 1)", "The PONI were Run."},
           {"stemkit_stem_text('')", ""},
           {"stemkit_stem_text(NULL, 1)", "NULL"}}) {
    EXPECT_EQ(db.one("SELECT coalesce(" + call + ", 'NULL')"), result) << call;
  }
  // "Running", "runs" and "running" make 3, "RUNNER" and "runners" make 2, and 42 is not counted.
  // Rows come by falling total, with equal totals in the order of their stems, "ran" before "the".
  EXPECT_EQ(db.one("SELECT group_concat(stem || ':' || total, ' ') FROM "
                   "stemkit_classes('Running runs, the RUNNER ran; running runners 42')"),
            "run:3 runner:2 ran:1 the:1");
  // Words are folded to lower case before counting, so "Running" and "running" are one entry with
  // count 2.
  EXPECT_EQ(db.one("SELECT words FROM stemkit_classes('Running runs running') WHERE stem = 'run'"),
            R"([{"word": "running", "count": 2}, {"word": "runs", "count": 1}])");
  // Each row's own classes, the function joined to a table, and within a view.
  db.rows("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
  // The NULL body has no classes, so the join yields no row for id 2.
  db.rows("INSERT INTO notes(body) VALUES ('ponies and a pony'), (NULL), ('connected')");
  db.rows("CREATE VIEW note_classes AS SELECT id, stem, total FROM notes, stemkit_classes(body)");
  EXPECT_EQ(db.one("SELECT group_concat(id || ':' || stem || ':' || total, ' ') FROM note_classes"),
            "1:poni:2 1:a:1 1:and:1 3:connect:1");
}

// Readable forms: the folded word seen most often, ties to the first in byte order, rows by
// stem; per row of a table when joined to it. The shell test holds them to the program.
TEST(SqlFunctions, DisplayForms) {
  Registered db;
  // The number is the stem's total, not the form's: "ponies" is seen twice and "pony" once, giving
  // 3. In "runs running" both forms occur once, and "running" wins because n sorts before s.
  for (const auto& [body, forms] : std::vector<std::pair<std::string, std::string>>{
           {"Ponies pony PONIES", "poni:ponies:3"},
           {"runs running", "run:running:2"},
           {"The ponies ran; the PONY runs 42 caf\xc3\xa9",
            "poni:ponies:2 ran:ran:1 run:runs:1 the:the:2"},
           {"", ""}}) {
    EXPECT_EQ(db.one("SELECT coalesce(group_concat(stem || ':' || form || ':' || count, ' '), '') "
                     "FROM stemkit_display_forms(?1)",
                     {body}),
              forms)
        << body;
  }
  // display_forms_tsv delivers the count as text, so this holds the column to a real integer,
  // which compares and sums as a number.
  EXPECT_EQ(db.one("SELECT typeof(count) FROM stemkit_display_forms('pony')"), "integer");
  db.rows("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
  db.rows("INSERT INTO notes(body) VALUES ('ponies and a pony'), (NULL), ('Connected')");
  // Rows come by stem here, so "a" precedes "poni", whereas stemkit_classes puts the larger total
  // first.
  EXPECT_EQ(db.one("SELECT group_concat(id || ':' || stem || ':' || form, ' ') "
                   "FROM notes, stemkit_display_forms(body)"),
            "1:a:a 1:and:and 1:poni:ponies 3:connect:connected");
}

// Lists named before the wrapped tokenizer decide the stems of the words they hold.
TEST(ListOptions, ProtectAndOverrideDecideTheirWords) {
  stemkit::testing::TemporaryDirectory directory;
  // The entries are capitalized while the tokens arrive in lower case, so this also checks that
  // the list matches without regard to case.
  const std::string protect = directory.file("brands.txt", "News\nRunning\n");
  const std::string overrides =
      directory.file("irregular.txt", "mice, mouse => mouse\nran => run\n");
  Registered db;
  const std::string words = "The News: mice ran, running ponies";
  // The path is quoted because its slashes and dots cannot stand in a bare FTS5 option, and the
  // quotes are doubled because indexed_terms puts the option inside an SQL literal.
  EXPECT_EQ(indexed_terms(db, "stemkit protect ''" + protect + "''", words),
            "the news mice ran running poni");
  // Without the protect list "news" becomes "new" and "running" becomes "run", the changes that
  // list held back above. The override turns "mice" into "mouse" and "ran" into "run".
  EXPECT_EQ(indexed_terms(db, "stemkit override ''" + overrides + "'' ascii", words),
            "the new mouse run run poni");
  // The option names are compared without regard to case. With both lists "ran" becomes "run"
  // while "running" stays whole.
  EXPECT_EQ(indexed_terms(db,
                          "stemkit PROTECT ''" + protect + "'' Override ''" + overrides +
                              "'' unicode61 remove_diacritics 2",
                          words + " résumés"),
            "the news mouse run running poni resum");
  // Query words go through the same lists, so "ran" is looked up as "run". The table is the one
  // the last indexed_terms call left.
  EXPECT_EQ(joined(db.rows("SELECT rowid FROM words WHERE words MATCH ?1", {"mouse AND ran"})),
            "1");
}

// A list that cannot be read or is malformed, or an option without its file or given twice,
// fails the CREATE and makes no table; SQLite's log says why, with the file and line.
TEST(ListOptions, FaultsFailTheCreateAndAreNamedInTheLog) {
  stemkit::testing::TemporaryDirectory directory;
  const std::string good = directory.file("good.txt", "news\n");
  const std::string bad_protect = directory.file("bad.protect", "ok\n# a comment\nbad words\n");
  const std::string bad_override = directory.file("bad.override", "mice => mouse\nran =>\n");
  const std::string missing = directory.path("missing.txt");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"stemkit protect ''" + bad_protect + "''",
       "stemkit: " + bad_protect + ":3: expected one word a line, found \"bad words\""},
      {"stemkit override ''" + bad_override + "'' unicode61", "stemkit: " + bad_override + ":2: "},
      {"stemkit override ''" + missing + "''",
       "stemkit: " + missing + ": No such file or directory"},
      {"stemkit protect", "stemkit: option 'protect': no file name after it"},
      {"stemkit protect ''" + good + "'' Protect ''" + good + "''",
       "stemkit: option 'Protect': given twice"},
      {"stemkit protect ''" + good + "'' nosuch", "stemkit: no tokenizer 'nosuch' to wrap"},
      {"stemkit protect ''" + good + "'' unicode61 bogus 1",
       "stemkit: tokenizer 'unicode61' refused its arguments: 'bogus' '1'"}};
  // The log callback can be set only while SQLite is shut down, so earlier tests must have closed
  // their connections.
  ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
  ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_LOG, keep_log_line, nullptr), SQLITE_OK);
  for (const auto& [tokenize, message] : cases) {
    // Cleared for each case, so that a line logged by an earlier one cannot satisfy the check.
    logged.clear();
    {
      Registered db;
      EXPECT_EQ(
          db.error_of("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = '" + tokenize + "')"),
          "error in tokenizer constructor")
          << tokenize;
      EXPECT_EQ(db.one("SELECT count(*) FROM sqlite_schema"), "0") << tokenize;
    }
    const std::string all = joined(logged);
    EXPECT_NE(all.find(message), std::string::npos) << tokenize << "\nlogged: " << all;
  }
  // The last connection closed at the end of its block, so the callback can be taken out for the
  // tests that follow.
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_LOG, nullptr, nullptr);
}

// No built-in tokenizer gives colocated tokens, so this one, "colocating", wraps unicode61 and
// follows each of its tokens by the same token again, flagged FTS5_TOKEN_COLOCATED.
struct Colocating {
  fts5_tokenizer unicode61{};
  Fts5Tokenizer* wrapped = nullptr;
};
// unicode61 hands its callback a single pointer; this carries the outer callback and its context
// through it.
struct ColocatingCall {
  void* context;
  int (*emit)(void*, int, const char*, int, int, int);
};

// The second call repeats the bytes and offsets but carries the colocated flag, which puts it at
// the position of the first. A failing status ends the pair at once and goes back to unicode61.
int emit_twice(void* state, int flags, const char* token, int size, int start, int end) {
  const auto* call = static_cast<ColocatingCall*>(state);
  const int status = call->emit(call->context, flags, token, size, start, end);
  if (status != SQLITE_OK) return status;
  return call->emit(call->context, FTS5_TOKEN_COLOCATED, token, size, start, end);
}

fts5_api* fts5_api_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
  // FTS5 offers its API by writing the pointer into a variable bound under this type name. That
  // happens during the step, so `api` must still be in scope then, and it stays null if the query
  // does not run.
  sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

void register_colocating(sqlite3* db) {
  fts5_api* api = fts5_api_of(db);
  // The three functions stand in the order xCreate, xDelete, xTokenize. They capture nothing,
  // which is what lets them convert to plain function pointers.
  fts5_tokenizer methods{
      [](void* api_pointer, const char** /*args*/, int /*count*/, Fts5Tokenizer** created) {
        auto* fts5 = static_cast<fts5_api*>(api_pointer);
        auto* tokenizer = new Colocating;
        void* user_data = nullptr;
        fts5->xFindTokenizer(fts5, "unicode61", &user_data, &tokenizer->unicode61);
        tokenizer->unicode61.xCreate(user_data, nullptr, 0, &tokenizer->wrapped);
        *created = reinterpret_cast<Fts5Tokenizer*>(tokenizer);
        return SQLITE_OK;
      },
      [](Fts5Tokenizer* opaque) {
        auto* tokenizer = reinterpret_cast<Colocating*>(opaque);
        tokenizer->unicode61.xDelete(tokenizer->wrapped);
        delete tokenizer;
      },
      [](Fts5Tokenizer* opaque, void* context, int flags, const char* text, int size,
         int (*emit)(void*, int, const char*, int, int, int)) {
        auto* tokenizer = reinterpret_cast<Colocating*>(opaque);
        // The call state lives on the stack, which is enough because unicode61 calls back only
        // while xTokenize runs.
        ColocatingCall call{context, emit};
        return tokenizer->unicode61.xTokenize(tokenizer->wrapped, &call, flags, text, size,
                                              emit_twice);
      }};
  // The API itself is passed as user data, since the create function above looks unicode61 up
  // through it. A failed ASSERT leaves only this function, not the test that called it.
  ASSERT_EQ(api->xCreateTokenizer(api, "colocating", api, &methods, nullptr), SQLITE_OK);
}

// Colocated tokens are stemmed like the others and keep their flag; in a prefix query the last
// term's colocated tokens stay unstemmed with it, the earlier terms' are stemmed.
TEST(ColocatedTokens, AreStemmedAndKeepTheirPlace) {
  Registered db;
  register_colocating(db.get());
  fill(db, "stemkit colocating");
  db.rows("CREATE VIRTUAL TABLE terms USING fts5vocab(docs, 'instance')");
  // Each stem is there twice at one offset: the colocated copy is stemmed as well and does not
  // move later words along.
  EXPECT_EQ(
      joined(
          db.rows("SELECT term || '@' || offset FROM terms WHERE doc = 3 ORDER BY offset, term")),
      "poni@0 poni@0 and@1 and@1 a@2 a@2 poni@3 poni@3 in@4 in@4 the@5 the@5 field@6 field@6");
  EXPECT_EQ(db.one("SELECT highlight(docs, 0, '[', ']') FROM docs WHERE docs MATCH 'pony'"),
            "[Ponies] and a [pony] in the field.");
  // "ponies and" as a prefix query matches because "ponies" is no longer last and is stemmed with
  // its copy. In "and ponies" the last term and its copy stay "ponies", which does not begin
  // "poni". Likewise "connected" is no prefix of the stem "connect", but "connect" is.
  for (const auto& [query, rowids] :
       std::vector<std::pair<std::string, std::string>>{{"ponies", "3"},
                                                        {"ponies*", ""},
                                                        {"poni*", "3"},
                                                        {"\"ponies and\" *", "3"},
                                                        {"\"a ponies in\" *", "3"},
                                                        {"\"and ponies\" *", ""},
                                                        {"\"connections connected\" *", ""},
                                                        {"\"connections connect\" *", "4"}}) {
    EXPECT_EQ(joined(db.rows("SELECT rowid FROM docs WHERE docs MATCH ?1", {query})), rowids)
        << "MATCH '" << query << "'";
  }
  EXPECT_EQ(db.error_of("INSERT INTO docs(docs) VALUES ('integrity-check')"), "");
}

TEST(Registration, TwiceOnOneConnectionKeepsTablesWorking) {
  Registered db;
  fill(db, "stemkit");
  // `docs` was created under the first registration and `more` under the second; both must answer
  // on the same connection.
  ASSERT_EQ(stemkit_fts5_register(db.get()), SQLITE_OK);
  db.rows("CREATE VIRTUAL TABLE more USING fts5(body, tokenize = 'stemkit')");
  db.rows("INSERT INTO more(body) VALUES ('ponies')");
  EXPECT_EQ(db.one("SELECT rowid FROM docs WHERE docs MATCH 'pony'"), "3");
  EXPECT_EQ(db.one("SELECT rowid FROM more WHERE more MATCH 'pony'"), "1");
}

TEST(Registration, WorksAsAnAutomaticExtension) {
  // SQLite takes the entry point as a function without parameters, hence the cast, and runs it for
  // each connection opened afterwards. That is why a plain Connection finds the tokenizer below.
  ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(stemkit_fts5_init)), SQLITE_OK);
  {
    Connection db;
    fill(db, "stemkit");
    EXPECT_EQ(db.one("SELECT rowid FROM docs WHERE docs MATCH 'connecting'"), "4");
  }
  // Otherwise connections in later tests would receive the tokenizer without registering it.
  sqlite3_reset_auto_extension();
}

// The loadable extension, through the C API as any host loads it.
TEST(LoadableExtension, LoadsTwiceAndStems) {
  Connection db;
  // SQLite keeps extension loading switched off until a connection asks for it.
  ASSERT_EQ(sqlite3_enable_load_extension(db.get(), 1), SQLITE_OK);
  for (int time = 0; time < 2; ++time) {
    char* error = nullptr;
    // With no entry point named, SQLite tries its default name and then one derived from the file
    // name, so the library must export a matching symbol.
    ASSERT_EQ(sqlite3_load_extension(db.get(), STEMKIT_FTS5_MODULE, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
  }
  fill(db, "stemkit unicode61 remove_diacritics 2");
  EXPECT_EQ(joined(db.rows("SELECT rowid FROM docs WHERE docs MATCH 'run' ORDER BY rowid")),
            "1 2 5");
  EXPECT_EQ(db.error_of("INSERT INTO docs(docs) VALUES ('integrity-check')"), "");
}

// Threads each index into their own connection of one database file, all at once, and every
// row is found afterwards.
TEST(Threads, ManyConnectionsIndexAtOnce) {
  constexpr int thread_count = 8;
  constexpr int rows_per_thread = 200;
  stemkit::testing::TemporaryDirectory directory;
  const std::string path = directory.path("index.db");
  {
    // The table and WAL mode are set up and the connection closed before threads start; both are
    // kept in the file. WAL still allows one writer at a time, so the others wait within the busy
    // timeout.
    Registered db(path);
    db.rows("PRAGMA journal_mode = WAL");
    db.rows("CREATE VIRTUAL TABLE docs USING fts5(body, thread UNINDEXED, tokenize = 'stemkit')");
  }
  // One slot for each thread, so none writes where another does and no lock is needed.
  std::vector<std::string> failures(thread_count);
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  for (int t = 0; t < thread_count; ++t) {
    // `t` is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      try {
        Connection db(path);
        // Registration belongs to a connection, not to the database file, so each thread must
        // repeat it before it touches `docs`.
        if (stemkit_fts5_register(db.get()) != SQLITE_OK) throw std::runtime_error("register");
        for (int row = 0; row < rows_per_thread; ++row) {
          // "row" with its number is one token that is not letters alone, so it is indexed as
          // written and "row199" can be searched for exactly.
          db.rows("INSERT INTO docs(body, thread) VALUES (?1, ?2)",
                  {"ponies running connections row" + std::to_string(row), std::to_string(t)});
        }
        // A connection of its own in memory too, closed while the others still index.
        Registered scratch;
        fill(scratch, "stemkit");
      } catch (const std::exception& error) {
        // An exception leaving a thread would end the whole program, so its message is kept for
        // the main thread to check.
        failures[static_cast<std::size_t>(t)] = error.what();
      }
    });
  }
  // The joins must come before `failures` is read, as the threads may still be writing to it.
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  Registered db(path);
  // The three stems occur in each inserted row, so 8 threads of 200 rows must give 1600; a lost or
  // repeated insert changes the count.
  EXPECT_EQ(db.one("SELECT count(*) FROM docs WHERE docs MATCH 'pony AND run AND connect'"),
            std::to_string(thread_count * rows_per_thread));
  // "row199" is the last row a thread inserts, so 8 distinct threads show that each reached its
  // end.
  EXPECT_EQ(db.one("SELECT count(DISTINCT thread) FROM docs WHERE docs MATCH 'row199'"),
            std::to_string(thread_count));
  EXPECT_EQ(db.error_of("INSERT INTO docs(docs) VALUES ('integrity-check')"), "");
}

}  // namespace
