"""`import stemkit.pandas` registers the `.stemkit` accessor on pandas Series:

    >>> import pandas, stemkit.pandas
    >>> column = pandas.Series(["ponies", None, "Running", float("nan")])
    >>> column.stemkit.stem().tolist()
    ['poni', None, 'run', nan]
    >>> pandas.Series(["The ponies ran.", pandas.NA]).stemkit.stem_text().tolist()
    ['the poni ran.', <NA>]

Missing values (None, NaN, pd.NA) pass through as they are, as pandas' own .str methods
pass them; every other value must be a str or bytes (a TypeError says which is not). Each
method stems the whole column in one call, and takes stemmer= for a Stemmer with lists.
"""

from __future__ import annotations

from typing import Any, Callable

import pandas

import stemkit

__all__ = ["StemkitAccessor"]


@pandas.api.extensions.register_series_accessor("stemkit")
class StemkitAccessor:
    """Series.stemkit: stem() and stem_text() over a column, missing values passed through."""

    def __init__(self, series: pandas.Series) -> None:
        self._series = series

    def stem(self, stemmer: stemkit.Stemmer | None = None) -> pandas.Series:
        """Each value's stem with the rule of stem_words: a word the stemmer rejects comes
        back as it is."""
        return self._apply(lambda core: core.stem_words, stemmer)

    def stem_text(self, stemmer: stemkit.Stemmer | None = None) -> pandas.Series:
        """Each value stemmed as running text, as stem_text does."""
        return self._apply(lambda core: core.stem_texts, stemmer)

    def _apply(self, method: Callable[[Any], Callable[[Any], list[Any]]], stemmer: stemkit.Stemmer | None) -> pandas.Series:
        if stemmer is not None and not isinstance(stemmer, stemkit.Stemmer):
            raise TypeError(f"Series.stemkit: stemmer= expects a stemkit.Stemmer, got {type(stemmer).__name__}")
        series = self._series
        values = series.to_numpy(dtype=object, copy=True)
        present = ~pandas.isna(values)
        stemmed = method((stemkit._default if stemmer is None else stemmer)._core)(values[present])
        result = values
        result[present] = stemmed
        keep = series.dtype if isinstance(series.dtype, pandas.StringDtype) else object
        return pandas.Series(result, index=series.index, name=series.name, dtype=keep)
