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

Words are str or bytes. Only the ASCII letters A-Z and a-z make a word the stemmer accepts,
so a str holding any other character, a lone surrogate included, is rejected as it is and
needs no encoding. Running text (stem_text, explain, conflation_classes with text=True) is
encoded to UTF-8 with "surrogateescape": the surrogates U+DC80..U+DCFF stand for the bytes
that are not UTF-8, as Python reads them with errors="surrogateescape", and come back as
they went in; any other lone surrogate raises UnicodeEncodeError.
"""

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


def _paths(value):
    if value is None:
        return []
    if isinstance(value, (str, bytes, _os.PathLike)):
        return [value]
    return list(value)


def _read_list(path):
    with open(path, "rb") as file:
        return file.read()


class Stemmer(_core.Core):
    """A stemmer with protect and override lists, as `stemkit --protect` and `--override`.

    protect: words that are folded to lower case but never stemmed.
    overrides: {word: stem} (or (word, stem) pairs): each word gets that stem.
    protect_file, override_file: a path, or a list of paths, of lists in the programs'
        formats: one word a line; "word, word => stem" lines; blank lines and lines starting
        with "#" skipped.

    Words match whatever their case and must be the ASCII letters A-Z and a-z; an override
    wins over protection. A malformed list raises ValueError naming the file and line (or
    the item, for lists given as Python values, named "protect" and "overrides" with the
    item's position as its line); a file that cannot be read raises OSError.

    A Stemmer pickles with its lists (the files' contents, not their names alone), so
    workers need no copy of the files. Any number of threads may use one at once; each
    Stemmer has its own memo of stems.

    >>> stemmer = stemkit.Stemmer(protect=["news"], overrides={"mice": "mouse"})
    >>> stemmer.stem_text("News of mice")
    'news of mouse'
    >>> stemmer.stem_words(["news", "mice", "ponies"])
    ['news', 'mouse', 'poni']
    """

    def __init__(self, protect=(), overrides=None, *, protect_file=None, override_file=None):
        lists = []
        words = [_word_bytes(word, f"protect item {number}") for number, word in enumerate(protect, 1)]
        if words:
            lists.append(("protect", b"\n".join(words), "protect"))
        if overrides is not None:
            pairs = overrides.items() if hasattr(overrides, "items") else overrides
            lines = []
            for number, pair in enumerate(pairs, 1):
                try:
                    word, stem = pair
                except (TypeError, ValueError):
                    raise TypeError(f"stemkit.Stemmer: overrides item {number} is not a (word, stem) pair") from None
                lines.append(
                    _word_bytes(word, f"overrides item {number}") + b" => " + _word_bytes(stem, f"overrides item {number}, its stem")
                )
            if lines:
                lists.append(("override", b"\n".join(lines), "overrides"))
        for path in _paths(protect_file):
            lists.append(("protect", _read_list(path), _os.fsdecode(path)))
        for path in _paths(override_file):
            lists.append(("override", _read_list(path), _os.fsdecode(path)))
        self._lists = tuple(lists)
        super().__init__(self._lists)

    @classmethod
    def _from_lists(cls, lists):
        stemmer = cls.__new__(cls)
        stemmer._lists = tuple(lists)
        _core.Core.__init__(stemmer, stemmer._lists)
        return stemmer

    def __reduce__(self):
        return (_rebuild_stemmer, (self._lists,))

    def __repr__(self):
        return f"<stemkit.Stemmer with {self.listed_words} listed words>"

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
        explanation = _json.loads(self._explain_json(word, bool(refused)))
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
        return [_json.loads(line) for line in self._classes_json(words, bool(text)).splitlines()]


def _rebuild_stemmer(lists):
    return Stemmer._from_lists(lists)


_default = Stemmer()

stem = _default.stem
stem_words = _default.stem_words
stem_text = _default.stem_text
explain = _default.explain
conflation_classes = _default.conflation_classes
