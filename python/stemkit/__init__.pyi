# Types of the stemkit package.
from collections.abc import Iterable, Mapping
from os import PathLike
from typing import Any, Literal, TypedDict, overload

__version__: str

_Path = str | bytes | PathLike[str] | PathLike[bytes]
_Word = str | bytes
# Mapping is invariant in its keys, so each kind of key is named: a dict[str, str] is a
# Mapping[str, _Word].
_Overrides = Mapping[str, _Word] | Mapping[bytes, _Word] | Mapping[_Word, _Word] | Iterable[tuple[_Word, _Word]]

class AppliedStep(TypedDict):
    table: str
    rule: int
    suffix: str
    replacement: str
    word: str

class RefusedStep(TypedDict):
    table: str
    rule: int
    suffix: str
    replacement: str
    reason: Literal["floor", "guard"]
    stem: str
    stem_measure: int
    floor: int
    guard: str | None
    steps_before: int

class ListEntry(TypedDict):
    kind: str
    file: str
    line: int

class _ExplanationBase(TypedDict):
    word: str | bytes
    accepted: bool
    stem: str | None
    steps: list[AppliedStep]

class Explanation(_ExplanationBase, total=False):
    reason: str
    list: ListEntry
    refused: list[RefusedStep]

class ClassMember(TypedDict):
    word: str
    count: int

class ConflationClass(TypedDict):
    stem: str
    total: int
    words: list[ClassMember]

class Stemmer:
    def __init__(
        self,
        protect: Iterable[str | bytes] = ...,
        overrides: _Overrides | None = ...,
        *,
        protect_file: _Path | Iterable[_Path] | None = ...,
        override_file: _Path | Iterable[_Path] | None = ...,
    ) -> None: ...
    @property
    def listed_words(self) -> int: ...
    @overload
    def stem(self, word: str) -> str | None: ...
    @overload
    def stem(self, word: bytes) -> bytes | None: ...
    @overload
    def stem_words(self, words: Iterable[str]) -> list[str]: ...
    @overload
    def stem_words(self, words: Iterable[bytes]) -> list[bytes]: ...
    @overload
    def stem_words(self, words: Iterable[str | bytes]) -> list[str | bytes]: ...
    @overload
    def stem_text(self, text: str) -> str: ...
    @overload
    def stem_text(self, text: bytes) -> bytes: ...
    def explain(self, word: str | bytes, refused: bool = ...) -> Explanation: ...
    def conflation_classes(
        self, words: Iterable[str | bytes] | str | bytes, text: bool = ...
    ) -> list[ConflationClass]: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __repr__(self) -> str: ...

@overload
def stem(word: str) -> str | None: ...
@overload
def stem(word: bytes) -> bytes | None: ...
@overload
def stem_words(words: Iterable[str]) -> list[str]: ...
@overload
def stem_words(words: Iterable[bytes]) -> list[bytes]: ...
@overload
def stem_words(words: Iterable[str | bytes]) -> list[str | bytes]: ...
@overload
def stem_text(text: str) -> str: ...
@overload
def stem_text(text: bytes) -> bytes: ...
def explain(word: str | bytes, refused: bool = ...) -> Explanation: ...
def conflation_classes(words: Iterable[str | bytes] | str | bytes, text: bool = ...) -> list[ConflationClass]: ...
