#!/usr/bin/python3
"""Times indexing a corpus into FTS5 with tokenize = 'stemkit' against tokenize = 'unicode61'
in the same run, and a few thousand queries on each, and prints the ratios.

  cmake --preset release && cmake --build --preset release --target stemkit_fts5
  sqlite/bench/fts5_vs_unicode61.py [CORPUS_DIR]     # default: $CORPUS, else ../corpus

The corpus is the one of bench/stemkit_vs_baseline.sh (OUT=../corpus sh
../shared/bench/make_corpus.sh): its unique.txt is indexed one row a line. Environment: RUNS
(default 5) runs of each, alternated, their medians compared; BUILD (default build/release);
QUERIES (default 3000) words of the corpus, each one query.
"""
import os
import sqlite3
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
corpus = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("CORPUS", os.path.join(root, "..", "corpus"))
build = os.environ.get("BUILD", os.path.join(root, "build", "release"))
runs = int(os.environ.get("RUNS", "5"))
query_count = int(os.environ.get("QUERIES", "3000"))
module = os.path.join(build, "sqlite", "stemkit_fts5.so")
unique = os.path.join(corpus, "unique.txt")

for path, how in ((unique, "build the corpus first (see the top of this script)"),
                  (module, "build the release preset's stemkit_fts5 first")):
    if not os.path.exists(path):
        sys.exit(f"fts5_vs_unicode61: no {path}; {how}")

with open(unique, "rb") as file:
    # Bytes, as the corpus is not all valid UTF-8: they go in cast to text, unchanged.
    lines = [(line,) for line in file.read().split(b"\n") if line]
# Every n-th distinct word of the corpus, in order of first appearance: common and rare ones.
words = list(dict.fromkeys(word for (line,) in lines[::7]
                           for word in line.decode("ascii", "replace").split()
                           if word.isascii() and word.isalpha()))
queries = [(w,) for w in words[:: max(1, len(words) // query_count)][:query_count]]


def one_run(tokenize):
    """Returns (seconds to index, seconds for the queries, rows matched)."""
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(module)
    db.execute("CREATE TABLE lines(body)")
    db.executemany("INSERT INTO lines VALUES (CAST(? AS TEXT))", lines)
    db.execute(f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = '{tokenize}')")
    start = time.perf_counter()
    db.execute("INSERT INTO docs(body) SELECT body FROM lines")
    db.commit()
    indexed = time.perf_counter() - start
    matched = 0
    start = time.perf_counter()
    for query in queries:
        matched += db.execute("SELECT count(*) FROM docs WHERE docs MATCH ?", query).fetchone()[0]
    queried = time.perf_counter() - start
    db.close()
    return indexed, queried, matched


times = {"unicode61": ([], []), "stemkit": ([], [])}
matched = {}
for run in range(runs):
    for tokenize in times:
        indexed, queried, matched[tokenize] = one_run(tokenize)
        times[tokenize][0].append(indexed)
        times[tokenize][1].append(queried)

print(f"corpus:  {unique}, {len(lines)} rows, {os.path.getsize(unique)} bytes")
print(f"queries: {len(queries)} single words; {runs} runs of each, alternated, medians")
print(f"sqlite:  {sqlite3.sqlite_version}, {os.cpu_count()} processors")
def summary(name, seconds):
    return f"{name} {statistics.median(seconds):7.3f} s ({min(seconds):.3f}-{max(seconds):.3f})"


for what, column in (("index", 0), ("query", 1)):
    base = times["unicode61"][column]
    stem = times["stemkit"][column]
    goal = "   goal: at most 1.15" if what == "index" else ""
    ratios = sorted(s / b for s, b in zip(stem, base))
    print(f"{what}  {summary('unicode61', base)}   {summary('stemkit', stem)}   "
          f"ratio {statistics.median(stem) / statistics.median(base):.2f} "
          f"(paired {ratios[0]:.2f}-{ratios[-1]:.2f}){goal}")
print(f"rows matched by the queries: unicode61 {matched['unicode61']}, stemkit {matched['stemkit']}")
