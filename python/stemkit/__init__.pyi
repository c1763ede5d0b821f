# Types of the stemkit package.
from collections.abc import Iterable, Mapping
from os import PathLike
from typing import Any, Literal, NamedTuple, TypedDict, overload

__version__: str

_Path = str | bytes | PathLike[str] | PathLike[bytes]
_Word = str | bytes
# Mapping is invariant in its keys, so each kind of key is named: a dict[str, str] is a
# Mapping[str, _Word].
# readable=: a mapping of stem to form, or to (form, count) as display_forms() gives.
_Readable = (
    Mapping[str, str]
    | Mapping[str, DisplayForm]
    | Mapping[str, tuple[str, int]]
    | Mapping[str, str | tuple[str, int]]
    | Mapping[bytes, bytes]
    | Mapping[_Word, _Word | tuple[_Word, int]]
)
_Overrides = Mapping[str, _Word] | Mapping[bytes, _Word] | Mapping[_Word, _Word] | Iterable[tuple[_Word, _Word]]

class DisplayForm(NamedTuple):
    form: str
    count: int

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
    def fingerprint(self) -> str: ...
    @overload
    def stem(self, word: str) -> str | None: ...
    @overload
    def stem(self, word: bytes) -> bytes | None: ...
    @overload
    def stem_words(
        self, words: Iterable[str], *, keep_case: bool = ..., readable: _Readable | None = ...
    ) -> list[str]: ...
    @overload
    def stem_words(
        self, words: Iterable[bytes], *, keep_case: bool = ..., readable: _Readable | None = ...
    ) -> list[bytes]: ...
    @overload
    def stem_words(
        self, words: Iterable[str | bytes], *, keep_case: bool = ..., readable: _Readable | None = ...
    ) -> list[str | bytes]: ...
    @overload
    def stem_text(self, text: str, *, keep_case: bool = ..., readable: _Readable | None = ...) -> str: ...
    @overload
    def stem_text(self, text: bytes, *, keep_case: bool = ..., readable: _Readable | None = ...) -> bytes: ...
    def display_forms(self, texts: str | bytes | Iterable[str | bytes]) -> dict[str, DisplayForm]: ...
    def explain(self, word: str | bytes, refused: bool = ...) -> Explanation: ...
    def conflation_classes(
        self, words: Iterable[str | bytes] | str | bytes | Mapping[str, int] | Mapping[bytes, int], text: bool = ...
    ) -> list[ConflationClass]: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __repr__(self) -> str: ...

@overload
def stem(word: str) -> str | None: ...
@overload
def stem(word: bytes) -> bytes | None: ...
@overload
def stem_words(
    words: Iterable[str], *, keep_case: bool = ..., readable: _Readable | None = ...
) -> list[str]: ...
@overload
def stem_words(
    words: Iterable[bytes], *, keep_case: bool = ..., readable: _Readable | None = ...
) -> list[bytes]: ...
@overload
def stem_words(
    words: Iterable[str | bytes], *, keep_case: bool = ..., readable: _Readable | None = ...
) -> list[str | bytes]: ...
@overload
def stem_text(text: str, *, keep_case: bool = ..., readable: _Readable | None = ...) -> str: ...
@overload
def stem_text(text: bytes, *, keep_case: bool = ..., readable: _Readable | None = ...) -> bytes: ...
def display_forms(texts: str | bytes | Iterable[str | bytes]) -> dict[str, DisplayForm]: ...
def explain(word: str | bytes, refused: bool = ...) -> Explanation: ...
def conflation_classes(
    words: Iterable[str | bytes] | str | bytes | Mapping[str, int] | Mapping[bytes, int], text: bool = ...
) -> list[ConflationClass]: ...
def fingerprint() -> str: ...

class Tokenizer:
    stemmer: Stemmer | None
    def __init__(self, stemmer: Stemmer | None = ...) -> None: ...
    @overload
    def __call__(self, text: str) -> list[str]: ...
    @overload
    def __call__(self, text: bytes) -> list[bytes]: ...
