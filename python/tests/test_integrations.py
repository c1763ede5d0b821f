"""stemkit inside the tools its users have: scikit-learn's vectorizers through
stemkit.Tokenizer, pandas through the .stemkit accessor, Python's sqlite3 through
stemkit.sqlite, and fingerprints the program agrees with. All against the real packages."""

import collections
import math
import pickle
import re
import sqlite3
import subprocess

import pytest

import stemkit

cloudpickle = pytest.importorskip("cloudpickle")
pandas = pytest.importorskip("pandas")
feature_extraction = pytest.importorskip("sklearn.feature_extraction.text")

import stemkit.pandas  # noqa: E402  (registers the accessor)
import stemkit.sqlite  # noqa: E402

DOCUMENTS = [
    "The ponies were running to the CAFÉ.",
    "A pony runs; Café owners ran cafés!",
    "café, naïve résumés and x9 robots",
]


# (text, tokens): words split as stem_text splits them, other words lower-cased.
TOKENS = [
    ("The ponies were running.", ["the", "poni", "were", "run"]),
    ("CAFÉ Café café", ["café", "café", "café"]),
    ("don't x9 e-mail", ["don", "t", "x", "e", "mail"]),
    ("ΚΑΛΗΜΕΡΑ Ελληνικά 日本語", ["καλημερα", "ελληνικά", "日本語"]),
    ("naïvely", ["naïvely"]),
    ("", []),
    (" \t\r\n.,;", []),
    (b"The ponies", [b"the", b"poni"]),
    (b"CAF\xc3\x89 caf\xe9", ["café".encode(), b"caf\xe9"]),
]


@pytest.mark.parametrize("text, tokens", TOKENS)
def test_the_tokenizer_splits_as_stem_text_and_folds_other_words(text, tokens):
    assert stemkit.Tokenizer()(text) == tokens


def test_the_tokenizer_gives_the_words_of_stem_text(real_text):
    text = real_text.decode("utf-8", "surrogateescape")
    tokens = stemkit.Tokenizer()(text)
    ascii_words = [token for token in tokens if token.isascii()]
    # A run of ASCII letters of the stemmed text that touches no other letter, nor a byte
    # that is not UTF-8 (escaped), is a stem.
    stemmed = stemkit.stem_text(text)
    other = r"[^\W\d_]|[\udc80-\udcff]"
    assert ascii_words == re.findall(rf"(?<![^\W\d_])(?<![\udc80-\udcff])[A-Za-z]+(?!{other})", stemmed.lower())


def test_the_tokenizer_uses_its_stemmers_lists_and_pickles():
    tokenizer = stemkit.Tokenizer(stemkit.Stemmer(protect=["news"], overrides={"mice": "mouse"}))
    for copy in (pickle.loads(pickle.dumps(tokenizer)), pickle.loads(cloudpickle.dumps(tokenizer))):
        assert copy("News of MICE") == ["news", "of", "mouse"]
    with pytest.raises(TypeError, match="expected a stemkit.Stemmer or None, got str"):
        stemkit.Tokenizer("news")


@pytest.mark.parametrize("vectorizer", [feature_extraction.TfidfVectorizer, feature_extraction.CountVectorizer])
def test_a_fitted_vectorizer_keeps_its_stems_through_pickle(vectorizer):
    fitted = vectorizer(tokenizer=stemkit.Tokenizer(), token_pattern=None).fit(DOCUMENTS)
    vocabulary = fitted.vocabulary_
    assert {"poni", "run", "café", "caf", "naïv", "résumé", "x"} - set(vocabulary) == {"caf", "naïv", "résumé"}
    assert "CAFÉ" not in vocabulary and "ponies" not in vocabulary and "résumés" in vocabulary
    for copy in (pickle.loads(pickle.dumps(fitted)), pickle.loads(cloudpickle.dumps(fitted))):
        assert copy.vocabulary_ == vocabulary
        assert (copy.transform(["Running ponies"]) != fitted.transform(["Running ponies"])).nnz == 0
    counts = fitted.transform(["the CAFÉ, the Café, the café"]).toarray()[0]
    assert counts[vocabulary["café"]] > 0 and counts[vocabulary["the"]] > 0


# Series values -> what .stemkit.stem() gives; missing values pass through as they are.
MISSING = [None, float("nan"), pandas.NA]


@pytest.mark.parametrize("missing", MISSING, ids=["None", "NaN", "NA"])
def test_the_accessor_passes_missing_values_through(missing):
    series = pandas.Series(["ponies", missing, "Running", "x9"], index=[5, 6, 7, 8], name="word")
    stems = series.stemkit.stem()
    assert stems.index.tolist() == [5, 6, 7, 8] and stems.name == "word"
    assert stems[5] == "poni" and stems[7] == "run" and stems[8] == "x9"
    assert stems[6] is missing or (isinstance(missing, float) and math.isnan(stems[6]))
    texts = pandas.Series(["The ponies ran.", missing]).stemkit.stem_text()
    assert texts[0] == "the poni ran." and pandas.isna(texts[1])
    assert series.str.lower().isna().tolist() == stems.isna().tolist()


def test_the_accessor_on_a_string_column_with_lists():
    series = pandas.Series(["News", None, "mice", "ponies"], dtype="string")
    stemmer = stemkit.Stemmer(protect=["news"], overrides={"mice": "mouse"})
    stems = series.stemkit.stem(stemmer=stemmer)
    assert stems.dtype == "string"
    assert stems.tolist() == ["news", pandas.NA, "mouse", "poni"]
    assert series.stemkit.stem_text(stemmer=stemmer).tolist() == ["news", pandas.NA, "mouse", "poni"]
    assert pandas.Series([], dtype=object).stemkit.stem().tolist() == []


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: pandas.Series(["cats", 5]).stemkit.stem(), "item 1 is of type int"),
        (lambda: pandas.Series(["cats"]).stemkit.stem(stemmer="news"), "stemmer= expects a stemkit.Stemmer"),
        (lambda: stemkit.stem_words(["cats", None]), "item 1 is None"),  # the plain functions stay strict
    ],
)
def test_the_accessor_refuses_what_is_not_a_word(call, message):
    with pytest.raises(TypeError, match=re.escape(message)):
        call()


def test_sqlite_loads_the_packaged_tokenizer(tmp_path):
    connection = sqlite3.connect(tmp_path / "docs.db")
    try:
        stemkit.sqlite.load(connection)
        connection.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'stemkit')")
        connection.executemany("INSERT INTO docs VALUES (?)", [(document,) for document in DOCUMENTS])
        found = connection.execute("SELECT rowid FROM docs WHERE docs MATCH 'pony AND running' ORDER BY rowid")
        assert [row for (row,) in found] == [1, 2]
        assert connection.execute("SELECT stemkit_stem('Ponies'), stemkit_stem('x9')").fetchone() == ("poni", None)
        with pytest.raises(sqlite3.OperationalError):
            connection.load_extension(stemkit.sqlite.extension_path())  # loading is off again
    finally:
        connection.close()
    with pytest.raises(TypeError, match="expected an sqlite3.Connection"):
        stemkit.sqlite.load("docs.db")


def test_fingerprints_are_the_programs(tmp_path, program):
    protect = tmp_path / "protect.txt"
    protect.write_text("news\n")
    overrides = tmp_path / "overrides.txt"
    overrides.write_text("mice => mouse\n")
    cases = [
        ([], stemkit.fingerprint()),
        (["--protect", protect], stemkit.Stemmer(protect_file=protect).fingerprint),
        (["--protect", protect], stemkit.Stemmer(protect=["News"]).fingerprint),
        (["--protect", protect, "--override", overrides],
         stemkit.Stemmer(protect_file=protect, overrides={"mice": "mouse"}).fingerprint),
    ]
    for flags, fingerprint in cases:
        printed = subprocess.run([program, "--fingerprint", *flags], capture_output=True, text=True, check=True)
        assert printed.stdout == fingerprint + "\n", flags
    assert len({fingerprint for _, fingerprint in cases}) == 3


def test_counts_made_apart_give_the_classes_of_the_whole(run_program, real_text):
    halves = [real_text[: len(real_text) // 2], real_text[len(real_text) // 2 :]]
    halves[1] = halves[0][halves[0].rindex(b"\n") + 1 :] + halves[1]
    halves[0] = halves[0][: halves[0].rindex(b"\n") + 1]
    partial = [collections.Counter() for _ in halves]
    for counts, half in zip(partial, halves):
        for group in stemkit.conflation_classes(half, text=True):
            for member in group["words"]:
                counts[member["word"]] += member["count"]
    merged = stemkit.conflation_classes(partial[0] + partial[1])
    assert merged == stemkit.conflation_classes(real_text, text=True)
    expected = run_program("--classes", "--json", "--text", input=real_text).decode().splitlines()
    assert merged == [__import__("json").loads(line) for line in expected]


@pytest.mark.parametrize(
    "counts, error, message",
    [({"cats": "2"}, TypeError, "the count of a word is of type str"), ({5: 1}, TypeError, "a counted word is of type int"),
     ({"cats": -1}, ValueError, "a negative count")],
)
def test_bad_counts_are_refused(counts, error, message):
    with pytest.raises(error, match=message):
        stemkit.conflation_classes(counts)
