"""stem and stem_words: one word, and lists of words, against the stemkit program."""

import sys

import numpy
import pandas
import pytest

import stemkit

# word, expected stem (None: rejected)
STEM_CASES = [
    ("running", "run"),
    ("Running", "run"),
    ("generalizations", "gener"),
    ("ponies", "poni"),
    ("hoping", "hope"),
    ("cats", "cat"),
    ("happy", "happi"),
    ("patrolling", "patroll"),
    ("the", "the"),
    ("", ""),
    ("s", "s"),
    ("CAT", "cat"),
    ("don't", None),
    ("café", None),
    ("x9", None),
    ("two words", None),
    ("nul\0inside", None),
    ("cats\0", None),
    ("\udcff", None),
    ("\ud800lone", None),
    ("ΚΑΛΗΜΕΡΑ", None),
]


@pytest.mark.parametrize("word, expected", STEM_CASES)
def test_stem_of_str(word, expected):
    got = stemkit.stem(word)
    assert got == expected, f"stem({word!r}): expected {expected!r}, got {got!r}"
    if got is not None:
        assert type(got) is str


@pytest.mark.parametrize("word, expected", [case for case in STEM_CASES if case[0].isascii()])
def test_stem_of_bytes(word, expected):
    got = stemkit.stem(word.encode())
    want = None if expected is None else expected.encode()
    assert got == want, f"stem({word.encode()!r}): expected {want!r}, got {got!r}"


def test_stem_takes_its_word_by_name_and_nothing_else():
    assert stemkit.stem(word="ponies") == "poni"
    assert stemkit.Stemmer().stem(word=b"ponies") == b"poni"
    for arguments, keywords in [((), {}), (("a", "b"), {}), ((), {"text": "a"}), (("a",), {"word": "b"})]:
        with pytest.raises(TypeError, match="stemkit.stem: takes one word"):
            stemkit.stem(*arguments, **keywords)


def test_stem_words_counts_each_reference_to_a_stem_it_hands_out():
    # One object stands for a stem in every word of it, across blocks and calls: its count
    # must go up by one for each, however the call ends (a list, a tuple, a generator, a call
    # that fails part way), so that the result's references are all counted and none more.
    stemmer = stemkit.Stemmer()
    words = ["running", "runs", "ponies"] * 20000

    def failing(words):
        yield from words
        raise ValueError("the words ran out")

    for make, error in [(list, None), (tuple, None), (iter, None), (failing, ValueError),
                        (lambda words: words + [None], TypeError)]:
        if error is not None:
            with pytest.raises(error):
                stemmer.stem_words(make(words))
            make = list
        result = stemmer.stem_words(make(words))
        run = result[0]
        assert run == "run" and all(stem is run for stem in result[0::3] + result[1::3])
        assert sys.getrefcount(run) >= 40000
        del result
        # The local name, getrefcount's argument and at most the stemmer's table of stems.
        assert sys.getrefcount(run) <= 3, make


def test_stem_of_non_utf8_bytes_is_rejected():
    assert stemkit.stem(b"caf\xe9") is None
    assert stemkit.stem(b"\xff") is None


def test_a_word_that_is_its_own_stem_comes_back_as_itself():
    word = "".join(["th", "e"])  # a new object, not an interned literal
    assert stemkit.stem(word) is word
    assert stemkit.stem_words([word])[0] is word


def test_stem_words_keeps_rejected_words_unchanged():
    words = [case[0] for case in STEM_CASES]
    expected = [word if stem is None else stem for word, stem in STEM_CASES]
    got = stemkit.stem_words(words)
    for word, want, have in zip(words, expected, got):
        assert have == want, f"stem_words: {word!r}: expected {want!r}, got {have!r}"
    rejected = [word for word, stem in STEM_CASES if stem is None]
    assert all(have is word for have, word in zip(stemkit.stem_words(rejected), rejected))


def test_stem_words_gives_each_item_its_own_type():
    assert stemkit.stem_words(["cats", b"cats", "dogs", b"x9"]) == ["cat", b"cat", "dog", b"x9"]


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(list, id="list"),
        pytest.param(tuple, id="tuple"),
        pytest.param(lambda words: (word for word in words), id="generator"),
        pytest.param(lambda words: numpy.array(words, dtype=object), id="numpy-object"),
        pytest.param(lambda words: numpy.array(words), id="numpy-unicode"),
        pytest.param(lambda words: pandas.Series(words), id="pandas-series"),
        pytest.param(lambda words: pandas.Index(words), id="pandas-index"),
        pytest.param(lambda words: dict.fromkeys(words), id="dict-keys"),
    ],
)
def test_stem_words_takes_any_iterable(make):
    words = ["The", "ponies", "were", "running", "x9"]
    got = stemkit.stem_words(make(words))
    assert got == ["the", "poni", "were", "run", "x9"], f"{type(make(words)).__name__}: got {got!r}"
    assert type(got) is list


def test_stem_words_of_nothing():
    assert stemkit.stem_words([]) == []
    assert stemkit.stem_words(iter(())) == []


def test_stem_words_over_many_blocks_keeps_the_order():
    words = [f"{'ab' * (i % 7)}running{'c' * (i % 5)}s" for i in range(30000)]
    expected = [stemkit.stem(word) for word in words]
    assert stemkit.stem_words(words) == expected


def test_stem_words_calls_in_a_row_and_at_once_on_one_stemmer():
    # Calls keep the stems' objects an earlier call made: str and bytes stems stay apart, a
    # call that fails leaves the next ones right, and threads at once each get their stems.
    import threading

    words = [f"{'ab' * (i % 7)}running{'c' * (i % 5)}s" for i in range(20000)] + ["ponies", "mice"]
    expected = [stemkit.stem(word) for word in words]
    as_bytes = [word.encode() for word in words]
    expected_bytes = [None if stem is None else stem.encode() for stem in expected]
    stemmer = stemkit.Stemmer()
    for call in ["str", "bytes", "fails", "str", "bytes"]:
        if call == "str":
            assert stemmer.stem_words(words) == expected
        elif call == "bytes":
            assert stemmer.stem_words(as_bytes) == expected_bytes
        else:
            with pytest.raises(TypeError):
                stemmer.stem_words(words[:17000] + [None])
    results = [None] * 4
    threads = [threading.Thread(target=lambda k=k: results.__setitem__(k, stemmer.stem_words(words)))
               for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4
    assert stemmer.stem_words(words) == expected


@pytest.mark.parametrize("repeats, kept", [(1, False), (8, True)])
def test_a_call_of_many_words_leaves_its_stems_objects_for_the_next(repeats, kept):
    # About 100,000 distinct stems: past what a Stemmer keeps after a call of as many words, within
    # what it keeps after a call of eight times as many, whose next call then makes no stem
    # object again.
    distinct = [format(n, "x").translate(str.maketrans("0123456789", "ghijklmnop")) + "ings"
                for n in range(100_000)]
    words = distinct * repeats
    stemmer = stemkit.Stemmer()
    first = stemmer.stem_words(words)
    second = stemmer.stem_words(words)
    assert first == second == [stemkit.stem(word) for word in distinct] * repeats
    assert len(set(first)) > 65_536 and not set(first) & set(distinct)
    same = sum(a is b for a, b in zip(first, second))
    assert same == (len(words) if kept else 0)


def _lines(data):
    return data.split(b"\n")[:-1]


def test_stem_words_matches_the_program_on_the_word_list(word_list_bytes, run_program):
    expected = _lines(run_program("--words", input=word_list_bytes))
    words = _lines(word_list_bytes)
    assert len(expected) == len(words)
    got_bytes = stemkit.stem_words(words)
    got_str = stemkit.stem_words([word.decode("utf-8", "surrogateescape") for word in words])
    for word, want, have, have_str in zip(words, expected, got_bytes, got_str):
        assert have == want, f"stem_words bytes {word!r}: expected {want!r}, got {have!r}"
        assert have_str.encode("utf-8", "surrogateescape") == want, f"stem_words str {word!r}: expected {want!r}, got {have_str!r}"


def test_stem_matches_the_program_on_the_word_list(word_list_bytes, run_program):
    pairs = _lines(run_program("--pairs", input=word_list_bytes))
    for pair in pairs:
        word, _, stem = pair.partition(b"\t")
        have = stemkit.stem(word)
        want = stem if stem or word == b"" else None
        assert have == want, f"stem({word!r}): expected {want!r}, got {have!r}"
