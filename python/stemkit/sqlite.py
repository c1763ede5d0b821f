"""The SQLite FTS5 tokenizer "stemkit" that ships inside this package, for Python's sqlite3:

    >>> import sqlite3, stemkit.sqlite
    >>> connection = sqlite3.connect(":memory:")
    >>> stemkit.sqlite.load(connection)
    >>> _ = connection.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'stemkit')")
    >>> _ = connection.execute("INSERT INTO docs VALUES ('The ponies were running'), ('A cat sat')")
    >>> connection.execute("SELECT body FROM docs WHERE docs MATCH 'pony runs'").fetchall()
    [('The ponies were running',)]

The tokenizer, its options and its SQL functions are those of docs/sqlite-fts5.md.
"""

from __future__ import annotations

import pathlib
import sqlite3

__all__ = ["extension_path", "load"]


def extension_path() -> str:
    """The path of the loadable extension inside the package."""
    return str(pathlib.Path(__file__).with_name("stemkit_fts5.so"))


def load(connection: sqlite3.Connection) -> None:
    """Loads the extension into the connection: its FTS5 tokenizer "stemkit" and its SQL
    functions. Extension loading is enabled only while it loads."""
    if not isinstance(connection, sqlite3.Connection):
        raise TypeError(f"stemkit.sqlite.load: expected an sqlite3.Connection, got {type(connection).__name__}")
    connection.enable_load_extension(True)
    try:
        connection.load_extension(extension_path())
    finally:
        connection.enable_load_extension(False)
