"""Inputs that are not what a function takes: a clear exception, never a crash."""

import pytest

import stemkit


class NotIterable:
    pass


def broken_generator():
    yield "cats"
    raise RuntimeError("the input broke")


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: stemkit.stem(5), TypeError, "stemkit.stem: expected a word as str or bytes, got int"),
        (lambda: stemkit.stem(None), TypeError, "got NoneType"),
        (lambda: stemkit.stem(bytearray(b"cats")), TypeError, "got bytearray"),
        (lambda: stemkit.stem_words("cats"), TypeError, "got one str; stem() takes a single word"),
        (lambda: stemkit.stem_words(b"cats"), TypeError, "got one bytes"),
        (lambda: stemkit.stem_words(5), TypeError, "stemkit.stem_words: expected an iterable of str or bytes, got int"),
        (lambda: stemkit.stem_words(NotIterable()), TypeError, "got NotIterable"),
        (lambda: stemkit.stem_words(["cats", None]), TypeError, "item 1 is None; expected str or bytes"),
        (lambda: stemkit.stem_words(("cats", 3.5)), TypeError, "item 1 is of type float"),
        (lambda: stemkit.stem_words(["a"] * 5000 + [None]), TypeError, "item 5000 is None"),
        (lambda: stemkit.stem_words(broken_generator()), RuntimeError, "the input broke"),
        (lambda: stemkit.stem_text(None), TypeError, "stemkit.stem_text: expected the text as str or bytes, got NoneType"),
        (lambda: stemkit.stem_text(["cats"]), TypeError, "got list"),
        (lambda: stemkit.explain(7), TypeError, "stemkit.explain: expected a word as str or bytes, got int"),
        (lambda: stemkit.conflation_classes("cats"), TypeError, "pass text=True for running text"),
        (lambda: stemkit.conflation_classes([b"cats", None]), TypeError, "item 1 is None"),
        (lambda: stemkit.conflation_classes(5, text=True), TypeError, "expected text as str or bytes"),
        (lambda: stemkit.conflation_classes(["cats", 5], text=True), TypeError, "expected the text as str or bytes, got int"),
        # A single str or bytes where a list of words or a pair is wanted.
        (lambda: stemkit.Stemmer(protect="news"), TypeError, "protect expects an iterable of words, got one str 'news'"),
        (lambda: stemkit.Stemmer(protect=b"news"), TypeError, "protect expects an iterable of words, got one bytes"),
        (lambda: stemkit.Stemmer(overrides="ab"), TypeError, "overrides expects a mapping of word to stem"),
        (lambda: stemkit.Stemmer(overrides=b"ab"), TypeError, "got one bytes b'ab'"),
        (lambda: stemkit.Stemmer(overrides=["ab"]), TypeError, "overrides item 1 is not a (word, stem) pair but one str 'ab'"),
        (lambda: stemkit.Stemmer(overrides=[("mice", "mouse"), b"ab"]), TypeError, "item 2 is not a (word, stem) pair but one bytes"),
        # A Stemmer made without __init__.
        (lambda: stemkit.Stemmer.__new__(stemkit.Stemmer).stem("cats"), TypeError, "made without __init__"),
        (lambda: stemkit.Stemmer.__new__(stemkit.Stemmer).stem_words(["cats"]), TypeError, "made without __init__"),
        (lambda: stemkit.Stemmer.__new__(stemkit.Stemmer).stem_text("cats"), TypeError, "made without __init__"),
        (lambda: stemkit.Stemmer.__new__(stemkit.Stemmer).explain("cats"), TypeError, "made without __init__"),
        (lambda: stemkit.Stemmer.__new__(stemkit.Stemmer).conflation_classes(["cats"]), TypeError, "made without __init__"),
        (lambda: stemkit.Stemmer.__new__(stemkit.Stemmer).listed_words, TypeError, "made without __init__"),
        (lambda: __import__("pickle").dumps(stemkit.Stemmer.__new__(stemkit.Stemmer)), TypeError, "cannot be pickled"),
    ],
)
def test_wrong_types_raise_a_clear_error(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value), f"expected {message!r} in {raised.value!r}"


def test_the_input_is_untouched_after_an_error():
    words = ["cats", "dogs", None]
    with pytest.raises(TypeError):
        stemkit.stem_words(words)
    assert words == ["cats", "dogs", None]


# Lone surrogates. Words: any character beyond ASCII makes a word the stemmer rejects, so a
# surrogate is rejected like an accented letter. Text: U+DC80..U+DCFF are the bytes that
# are not UTF-8 (surrogateescape) and come back as they went in; any other lone surrogate
# cannot be encoded and raises UnicodeEncodeError naming its position.
def test_a_lone_surrogate_in_a_word_is_rejected():
    assert stemkit.stem("cats\ud800") is None
    words = ["cats\udcff", "\ud83d", "cats"]
    got = stemkit.stem_words(words)
    assert got[0] is words[0] and got[1] is words[1] and got[2] == "cat"


def test_escaped_bytes_in_text_come_back_as_they_went_in(run_program):
    raw = b"caf\xe9 ponies r\xe9sum\xe9s\n"
    text = raw.decode("utf-8", "surrogateescape")
    assert "\udce9" in text
    got = stemkit.stem_text(text)
    assert got == run_program("--text", input=raw).decode("utf-8", "surrogateescape")
    assert "\udce9" in got


# U+DC00..U+DC7F are just below the escaped bytes: "\udc41" is not the byte 0x41.
@pytest.mark.parametrize("text", ["cats \ud800 dogs", "\udfff", "running \ud83d\ude00", "a\udc41b", "\udc00", "\udc7f"])
def test_other_lone_surrogates_in_text_raise(text):
    with pytest.raises(UnicodeEncodeError) as raised:
        stemkit.stem_text(text)
    assert "surrogates not allowed" in str(raised.value)
    with pytest.raises(UnicodeEncodeError):
        stemkit.conflation_classes(text, text=True)
    with pytest.raises(UnicodeEncodeError):
        stemkit.explain(text)


def test_a_word_of_100_megabytes():
    word = "ab" * (50 << 20)
    assert len(stemkit.stem(word)) <= len(word)
    got = stemkit.stem_words(["cats", word + "s", "x9" * (50 << 20)])
    assert got[0] == "cat" and got[1] == stemkit.stem(word + "s") and len(got[2]) == 100 << 20
    assert stemkit.stem_text(word + "ing cats") == stemkit.stem(word + "ing") + " cat"


def test_a_text_of_one_gigabyte():
    unit = b"The ponies were running, caf\xc3\xa9s closing.\n"
    copies = (1 << 30) // len(unit) + 1
    got = stemkit.stem_text(unit * copies)
    stemmed = stemkit.stem_text(unit)
    assert stemmed == b"the poni were run, caf\xc3\xa9s close.\n"
    assert len(got) == len(stemmed) * copies
    assert got == stemmed * copies


def test_a_stemmer_made_without_init_shows_so():
    assert repr(stemkit.Stemmer.__new__(stemkit.Stemmer)) == "<stemkit.Stemmer made without __init__>"
