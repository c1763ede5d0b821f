#!/usr/bin/python3
"""Times prefix queries through tokenize = 'unicode61' alone, 'stemkit' and stemkit wrapping
itself LEVELS times, on a table of two rows, so that what is timed is the tokenizing of the
query. Prints each one's median time a query and its median ratio to unicode61 alone, the
configurations taking turns in each round.

  cmake --preset release && cmake --build --preset release --target stemkit_fts5
  sqlite/bench/prefix_queries.py

Environment: BUILD (default build/release), ROUNDS (default 15), QUERIES (default 3000 a
round), LEVELS (default "1 8 32": the depths of the stacks timed).
"""
import os
import sqlite3
import statistics
import time

here = os.path.dirname(os.path.abspath(__file__))
build = os.environ.get("BUILD", os.path.join(os.path.dirname(os.path.dirname(here)), "build", "release"))
module = os.path.join(build, "sqlite", "stemkit_fts5.so")
rounds = int(os.environ.get("ROUNDS", "15"))
queries = int(os.environ.get("QUERIES", "3000"))
levels = [int(level) for level in os.environ.get("LEVELS", "1 8 32").split()]
query = "poni run*"


def table(tokenize):
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(module)
    db.execute(f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = '{tokenize}')")
    db.executemany("INSERT INTO docs VALUES (?)", [("ponies running",), ("a pony runs",)])
    return db


def microseconds_a_query(db):
    start = time.perf_counter()
    for _ in range(queries):
        db.execute("SELECT count(*) FROM docs WHERE docs MATCH ?", (query,)).fetchone()
    return (time.perf_counter() - start) / queries * 1e6


tables = {"unicode61": table("unicode61")}
for level in levels:
    tables[f"stemkit x{level}"] = table("stemkit " * level + "unicode61")
times = {name: [] for name in tables}
for _ in range(rounds):
    for name, db in tables.items():
        times[name].append(microseconds_a_query(db))

print(f"MATCH '{query}', {queries} queries a round, {rounds} rounds, sqlite {sqlite3.sqlite_version}")
for name, each in times.items():
    ratios = [mine / alone for mine, alone in zip(each, times["unicode61"])]
    print(f"{name:14} {statistics.median(each):8.2f} us a query, "
          f"median ratio to unicode61 alone {statistics.median(ratios):.2f}")
