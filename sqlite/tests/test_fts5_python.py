"""The tokenizer through Python's sqlite3 module: load_extension, matching across inflections,
highlight and snippet, prefixes, bad values and options, connections in several threads.

Run with Debian's python3: STEMKIT_FTS5=path/to/stemkit_fts5.so python3 -m pytest THIS_FILE
"""
import os
import sqlite3
import threading

import pytest

MODULE = os.environ["STEMKIT_FTS5"]

DOCUMENTS = [
    "The runner was running late.",
    "She runs every morning; he ran once.",
    "Ponies and a pony in the field.",
    "Connections connected the connecting nodes.",
    "Un café naïve, 42 run-time résumés.",
    "Happiness is hoping.",
]


def connect(path=":memory:"):
    db = sqlite3.connect(path, timeout=30, check_same_thread=False)
    db.enable_load_extension(True)
    db.load_extension(MODULE)
    db.enable_load_extension(False)
    return db


def filled(tokenize="stemkit"):
    db = connect()
    db.execute(f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = '{tokenize}')")
    db.executemany("INSERT INTO docs(body) VALUES (?)", [(d,) for d in DOCUMENTS])
    return db


def matching(db, query):
    return [r for (r,) in db.execute(
        "SELECT rowid FROM docs WHERE docs MATCH ? ORDER BY rowid", (query,))]


@pytest.mark.parametrize("tokenize, query, rowids", [
    ("stemkit", "running", [1, 2, 5]),
    ("stemkit", "pony", [3]),
    ("stemkit", "connect", [4]),
    ("stemkit", "happy AND hope", [6]),
    ("stemkit", "conn*", [4]),
    ("stemkit", "ponies*", []),
    ("stemkit unicode61 remove_diacritics 0", "cafe", []),
    ("stemkit unicode61 remove_diacritics 2", "resume", [5]),
    ("stemkit ascii", "connections", [4]),
    ("stemkit trigram", "run", [1, 2, 5]),
])
def test_matches_across_inflections(tokenize, query, rowids):
    db = filled(tokenize)
    assert matching(db, query) == rowids, f"tokenize = '{tokenize}', MATCH '{query}'"
    db.execute("INSERT INTO docs(docs) VALUES ('integrity-check')")


def test_highlight_and_snippet_show_the_words_as_written():
    db = filled()
    (highlighted,), = db.execute(
        "SELECT highlight(docs, 0, '[', ']') FROM docs WHERE docs MATCH 'ponies'")
    assert highlighted == "[Ponies] and a [pony] in the field."
    (snippet,), = db.execute(
        "SELECT snippet(docs, 0, '[', ']', '...', 3) FROM docs WHERE docs MATCH 'hope'")
    assert snippet == "Happiness is [hoping]."


@pytest.mark.parametrize("name, value, query, rowids", [
    ("invalid UTF-8", b"caf\xe9 \xff\xfe ponies \xc3", "pony", [2]),
    ("NUL bytes inside", b"cats\0dogs\0\0ponies", "pony", [2]),
    ("empty", b"", "run", [1]),
    ("a 10 MB token", b"z" * 10_000_000 + b"ing", "z" * 10_000_000 + "ing", [2]),
], ids=lambda case: case if isinstance(case, str) and len(case) < 40 else None)
def test_bad_values_are_indexed_whole(name, value, query, rowids):
    db = connect()
    db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'stemkit')")
    db.execute("INSERT INTO docs(body) VALUES ('a running start')")
    # The bytes go in as they are: a blob cast to text, which Python's str could not hold.
    db.execute("INSERT INTO docs(body) VALUES (CAST(? AS TEXT))", (value,))
    assert db.execute("SELECT length(CAST(body AS BLOB)) FROM docs WHERE rowid = 2").fetchone() \
        == (len(value),), name
    assert matching(db, query) == rowids, name
    db.execute("INSERT INTO docs(docs) VALUES ('integrity-check')")


@pytest.mark.parametrize("tokenize", [
    "stemkit nosuch", "stemkit unicode61 bogus 1", "stemkit unicode61 remove_diacritics 7"])
def test_unknown_options_fail_and_make_no_table(tokenize):
    db = connect()
    with pytest.raises(sqlite3.OperationalError, match="error in tokenizer constructor"):
        db.execute(f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = '{tokenize}')")
    assert db.execute("SELECT count(*) FROM sqlite_schema").fetchone() == (0,)


def test_loaded_twice_on_one_connection():
    db = connect()
    db.enable_load_extension(True)
    db.load_extension(MODULE)
    db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'stemkit')")
    db.execute("INSERT INTO docs VALUES ('connecting ponies')")
    assert matching(db, "connections") == [1]


def test_connections_in_several_threads_lose_nothing(tmp_path):
    path = str(tmp_path / "index.db")
    db = connect(path)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, thread UNINDEXED, tokenize = 'stemkit')")
    db.commit()
    errors = []

    def index(thread):
        try:
            own = connect(path)
            for row in range(100):
                with own:
                    own.execute("INSERT INTO docs VALUES (?, ?)",
                                (f"ponies running row{row}", thread))
            own.close()
        except sqlite3.Error as error:
            errors.append(f"thread {thread}: {error}")

    threads = [threading.Thread(target=index, args=(t,)) for t in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert db.execute("SELECT count(*) FROM docs WHERE docs MATCH 'pony AND run'").fetchone() == (600,)
    db.execute("INSERT INTO docs(docs) VALUES ('integrity-check')")


@pytest.mark.parametrize("word, stem", [
    ("Running", "run"), ("ponies", "poni"), ("café", None), ("run-time", None), (None, None),
    (b"cats", "cat"), (7, None),
])
def test_stemkit_stem_gives_stems_and_null_for_rejected_words(word, stem):
    db = connect()
    assert db.execute("SELECT stemkit_stem(?)", (word,)).fetchone() == (stem,)


def test_stemkit_explain_is_the_programs_json():
    import json
    db = connect()
    (explained,), = db.execute("SELECT stemkit_explain('hoping')")
    assert json.loads(explained) == {
        "word": "hoping", "accepted": True, "stem": "hope", "steps": [
            {"table": "inflection_rules", "rule": 107, "suffix": "ing", "replacement": "",
             "word": "hop"},
            {"table": "inflection_repair_rules", "rule": 122, "suffix": "", "replacement": "e",
             "word": "hope"}]}
    (refused,), = db.execute("SELECT stemkit_explain('patrolling', 1)")
    assert [row["reason"] for row in json.loads(refused)["refused"]] == ["guard", "floor"]


def test_lists_before_the_wrapped_tokenizer(tmp_path):
    (tmp_path / "brands.txt").write_text("News\n")
    (tmp_path / "irregular.txt").write_text("mice, mouse => mouse\n")
    (tmp_path / "bad.txt").write_text("one\ntwo words\n")
    db = connect()
    tokenize = (f"stemkit protect '{tmp_path / 'brands.txt'}' "
                f"override '{tmp_path / 'irregular.txt'}' unicode61 remove_diacritics 2")
    db.execute(f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = \"{tokenize}\")")
    db.executemany("INSERT INTO docs(body) VALUES (?)", [("The News of mice",), ("new mouse",)])
    assert matching(db, "news") == [1]
    assert matching(db, "mouse") == [1, 2]
    with pytest.raises(sqlite3.OperationalError, match="error in tokenizer constructor"):
        db.execute("CREATE VIRTUAL TABLE bad USING fts5(body, "
                   f"tokenize = \"stemkit protect '{tmp_path / 'bad.txt'}'\")")
