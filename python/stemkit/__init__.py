"""stemkit: English words reduced to their stems by table-driven suffix stripping.

The stemming is the stemkit library's own (the C++ library of the stemkit programs), so every
function gives what the programs give:

    >>> import stemkit
    >>> stemkit.stem("generalizations")
    'gener'
    >>> stemkit.stem_words(["The", "ponies", "were", "running"])
    ['the', 'poni', 'were', 'run']
    >>> stemkit.stem_text("The ponies were running.")
    'the poni were run.'

Functions (each also a method of Stemmer):

    stem(word)                       one word, or None when it is not ASCII letters
    stem_words(words)                a list of words, as `stemkit --words`
    stem_text(text)                  running text, as `stemkit --text`
    explain(word, refused=False)     the rows that made the stem, as `stemkit --explain --json`
    conflation_classes(words)        words grouped by stem, as `stemkit --classes --json`

Stemmer(protect=..., overrides=...) adds the protect and override lists of `--protect` and
`--override`; a Stemmer pickles, so it can be sent to Dask workers, and threads may share one.
The functions above and the methods of a Stemmer pickle too, with pickle and cloudpickle.

Words are str or bytes. Only the ASCII letters A-Z and a-z make a word the stemmer accepts,
so a str holding any other character, a lone surrogate included, is rejected as it is and
needs no encoding; so is a word of 2**31 letters or more. Running text (stem_text, explain,
conflation_classes with text=True) is encoded to UTF-8 with "surrogateescape": the
surrogates U+DC80..U+DCFF stand for the bytes that are not UTF-8, as Python reads them with
errors="surrogateescape", and come back as they went in; any other lone surrogate raises
UnicodeEncodeError.
"""

from __future__ import annotations

import json as _json
import os as _os
import re as _re

from . import _core

__version__ = _core.__version__

__all__ = [
    "Stemmer",
    "conflation_classes",
    "explain",
    "stem",
    "stem_text",
    "stem_words",
    "__version__",
]

_LETTERS = _re.compile(rb"[A-Za-z]+\Z")


def _word_bytes(value, what):
    """The ASCII bytes of a listed word, or a clear error naming it."""
    if isinstance(value, str):
        data = value.encode("utf-8", "surrogateescape") if value.isascii() else None
    elif isinstance(value, bytes):
        data = value
    else:
        raise TypeError(f"stemkit.Stemmer: {what} is of type {type(value).__name__}; expected str or bytes")
    if data is None or not _LETTERS.match(data):
        raise ValueError(f"stemkit.Stemmer: {what}: {value!r} is not one word of the letters A-Z and a-z")
    return data


def _not_one_string(value, argument, expected, example):
    if isinstance(value, (str, bytes)):
        raise TypeError(
            f"stemkit.Stemmer: {argument} expects {expected}, got one {type(value).__name__} {value!r};"
            f" write {argument}={example}"
        )


def _paths(value):
    if value is None:
        return []
    if isinstance(value, (str, bytes, _os.PathLike)):
        return [value]
    return list(value)


def _read_list(path):
    with open(path, "rb") as file:
        return file.read()


class _NeverInitialized:
    """What a Stemmer made without __init__ holds instead of its core."""

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        raise TypeError("stemkit.Stemmer: this Stemmer was made without __init__; make one with stemkit.Stemmer(...)")


class Stemmer:
    """A stemmer with protect and override lists, as `stemkit --protect` and `--override`.

    protect: an iterable of words that are folded to lower case but never stemmed.
    overrides: {word: stem} (or an iterable of (word, stem) pairs): each word gets that stem.
    protect_file, override_file: a path, or a list of paths, of lists in the programs'
        formats: one word a line; "word, word => stem" lines; blank lines and lines starting
        with "#" skipped.

    Words match whatever their case and must be the ASCII letters A-Z and a-z; an override
    wins over protection. A malformed list raises ValueError naming the file and line (or
    the item, for lists given as Python values, named "protect" and "overrides" with the
    item's position as its line), with the bytes of a file name that are not UTF-8 shown as
    \\xFF as the programs show them; a file that cannot be read raises OSError. A single str
    or bytes where a list or a pair is wanted raises TypeError.

    A Stemmer pickles with its lists (the files' contents, not their names alone), so
    workers need no copy of the files; a subclass comes back as that subclass, with its
    attributes. Any number of threads may use one at once; each Stemmer has its own memo
    of stems.

    >>> stemmer = stemkit.Stemmer(protect=["news"], overrides={"mice": "mouse"})
    >>> stemmer.stem_text("News of mice")
    'news of mouse'
    >>> stemmer.stem_words(["news", "mice", "ponies"])
    ['news', 'mouse', 'poni']
    """

    _core = _NeverInitialized()
    _lists = None

    def __init__(self, protect=(), overrides=None, *, protect_file=None, override_file=None):
        _not_one_string(protect, "protect", "an iterable of words", "[...]")
        _not_one_string(overrides, "overrides", "a mapping of word to stem or (word, stem) pairs", "{word: stem}")
        lists = []
        words = [_word_bytes(word, f"protect item {number}") for number, word in enumerate(protect, 1)]
        if words:
            lists.append(("protect", b"\n".join(words), b"protect"))
        if overrides is not None:
            pairs = overrides.items() if hasattr(overrides, "items") else overrides
            lines = []
            for number, pair in enumerate(pairs, 1):
                if isinstance(pair, (str, bytes)):
                    raise TypeError(
                        f"stemkit.Stemmer: overrides item {number} is not a (word, stem) pair"
                        f" but one {type(pair).__name__} {pair!r}"
                    )
                try:
                    word, stem = pair
                except (TypeError, ValueError):
                    raise TypeError(f"stemkit.Stemmer: overrides item {number} is not a (word, stem) pair") from None
                lines.append(
                    _word_bytes(word, f"overrides item {number}")
                    + b" => "
                    + _word_bytes(stem, f"overrides item {number}, its stem")
                )
            if lines:
                lists.append(("override", b"\n".join(lines), b"overrides"))
        for path in _paths(protect_file):
            lists.append(("protect", _read_list(path), _os.fsencode(path)))
        for path in _paths(override_file):
            lists.append(("override", _read_list(path), _os.fsencode(path)))
        self._set_lists(tuple(lists))

    def _set_lists(self, lists):
        core = _core.Core(lists)  # raises before anything changes
        self._lists = lists
        self._core = core

    def __reduce__(self):
        if self._lists is None:
            raise TypeError("stemkit.Stemmer: this Stemmer was made without __init__ and cannot be pickled")
        state = {key: value for key, value in self.__dict__.items() if key not in ("_core", "_lists")}
        return (_rebuild_stemmer, (type(self), self._lists), state or None)

    def __repr__(self):
        if self._lists is None:
            return f"<{type(self).__module__}.{type(self).__qualname__} made without __init__>"
        return f"<{type(self).__module__}.{type(self).__qualname__} with {self.listed_words} listed words>"

    @property
    def listed_words(self):
        """How many words the protect and override lists name."""
        return self._core.listed_words

    def stem(self, word):
        """The stem of one word, or None when the stemmer rejects it (anything but the ASCII
        letters A-Z and a-z, or 2**31 letters or more). str in, str out; bytes in, bytes
        out. A word that is its own stem comes back as the same object.

        >>> stemkit.stem("Running")
        'run'
        >>> stemkit.stem(b"ponies")
        b'poni'
        >>> stemkit.stem("don't") is None
        True
        """
        return self._core.stem(word)

    def stem_words(self, words):
        """A list of the stems of an iterable of words (list, tuple, generator, numpy or
        pandas object array), with the rule of `stemkit --words`: a word the stemmer rejects
        comes back unchanged, and so may a word whose stem is itself (as the same object).
        Each item is a str or bytes and gives the same type. The stemming runs with the GIL
        released, through a memo of stems shared by every call on the same stemmer; an
        iterable other than a list or tuple is read a block at a time, so only the result
        is held.

        >>> stemkit.stem_words(["The", "ponies", "were", "running", "x9"])
        ['the', 'poni', 'were', 'run', 'x9']
        """
        return self._core.stem_words(words)

    def stem_text(self, text):
        """Running text with the rule of `stemkit --text`, as the same bytes: each word of
        ASCII letters alone becomes its stem, any other word (café, naïve) and every byte
        between words is kept, and a carriage return before a line feed is dropped; the end
        of the text is kept as it is, a last line without a line feed included. str in, str
        out; bytes in, bytes out. The GIL is released while it runs, and Ctrl-C stops it.

        >>> stemkit.stem_text("The ponies were running.")
        'the poni were run.'
        >>> stemkit.stem_text("“Running” ponies")
        '“run” poni'
        """
        return self._core.stem_text(text)

    def explain(self, word, refused=False):
        """Why the word got its stem: a dict with the keys of `stemkit --explain --json`.

        "word" (the word given), "accepted", "stem" (None when rejected), "reason" for a
        rejected word, "list" when a protect or override entry decided ({"kind", "file",
        "line"}), "steps" (the rows applied: "table", "rule", "suffix", "replacement",
        "word") and, with refused=True, "refused" (rows that matched but were not applied).

        >>> stemkit.explain("hoping")["steps"][0]
        {'table': 'inflection_rules', 'rule': 107, 'suffix': 'ing', 'replacement': '', 'word': 'hop'}
        >>> stemkit.explain("hoping")["stem"]
        'hope'
        """
        explanation = _json.loads(self._core.explain_json(word, bool(refused)))
        explanation["word"] = word
        return explanation

    def conflation_classes(self, words, text=False):
        """The words grouped by the stem they share, as `stemkit --classes --json`.

        A list of {"stem", "total", "words": [{"word", "count"}, ...]}: the largest total
        first, ties by stem; the words folded to lower case, most frequent first. Words the
        stemmer rejects are left out. With text=True, `words` is running text (str or bytes,
        or an iterable of texts) split into words as by stem_text.

        >>> stemkit.conflation_classes(["Cats", "cat", "running", "runs", "cats"])[0]
        {'stem': 'cat', 'total': 3, 'words': [{'word': 'cats', 'count': 2}, {'word': 'cat', 'count': 1}]}
        >>> [group["stem"] for group in stemkit.conflation_classes("The cat ran.", text=True)]
        ['cat', 'ran', 'the']
        """
        return [_json.loads(line) for line in self._core.classes_json(words, bool(text)).splitlines()]


def _rebuild_stemmer(cls, lists):
    stemmer = cls.__new__(cls)
    Stemmer._set_lists(stemmer, lists)
    return stemmer


# The functions are the methods of a stemmer without lists, as plain functions of this
# module so that they pickle by name and show their signatures.
_default = Stemmer()
_default_core = _default._core


def stem(word):
    return _default_core.stem(word)


def stem_words(words):
    return _default_core.stem_words(words)


def stem_text(text):
    return _default_core.stem_text(text)


def explain(word, refused=False):
    return _default.explain(word, refused)


def conflation_classes(words, text=False):
    return _default.conflation_classes(words, text)


for _function in (stem, stem_words, stem_text, explain, conflation_classes):
    _function.__doc__ = getattr(Stemmer, _function.__name__).__doc__
del _function
