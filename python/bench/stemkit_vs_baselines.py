"""The Python package's speed against baselines run side by side in the same process and run.

    python3 python/bench/stemkit_vs_baselines.py [CORPUS_DIR] [--stemkit PROGRAM] [--runs N]

CORPUS_DIR holds unique.txt from ../shared/bench/make_corpus.sh (default: $CORPUS, else
../corpus); PROGRAM is the release build's stemkit (default build/release/filter/stemkit).
Each pair of commands compared runs N times (default 5), alternating, and each figure is the
median; every stemming run gets a new Stemmer, so its memo of stems starts empty as the
program's cache does. Prints, with the goals:

  stem_words(tokens) against [t.lower() for t in tokens]               goal: at most 1.5x
  [stemkit.stem(t) for t in tokens] against stem_words(tokens)         what the batch call buys
  stem_text(text) against `stemkit --text -j 1` on the same file        goal: at most 1.5x
      (the text as str, as bytes, and made ASCII as str)
  one thread on all tokens against four threads on a quarter each      goal: at least 3x
"""

import argparse
import os
import pathlib
import platform
import re
import statistics
import subprocess
import threading
import time

import stemkit


def timed(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def alternate(runs, functions):
    """Runs each function `runs` times, in turn; the median seconds of each."""
    seconds = {name: [] for name in functions}
    for _ in range(runs):
        for name, function in functions.items():
            seconds[name].append(timed(function))
    return {name: statistics.median(values) for name, values in seconds.items()}


def in_threads(parts):
    """Stems each part in a thread of its own, all through one new Stemmer."""
    stemmer = stemkit.Stemmer()
    start = threading.Barrier(len(parts) + 1)
    threads = [threading.Thread(target=lambda part=part: (start.wait(), stemmer.stem_words(part))) for part in parts]
    for thread in threads:
        thread.start()
    start.wait()
    for thread in threads:
        thread.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("corpus", nargs="?", default=os.environ.get("CORPUS", "../corpus"))
    parser.add_argument("--stemkit", default="build/release/filter/stemkit")
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    unique = pathlib.Path(arguments.corpus) / "unique.txt"
    if not unique.exists():
        parser.error(f"no {unique}; build the corpus with ../shared/bench/make_corpus.sh")
    program = pathlib.Path(arguments.stemkit)
    if not os.access(program, os.X_OK):
        parser.error(f"no {program}; build the release preset's stemkit first")

    raw = unique.read_bytes()
    text = raw.decode("utf-8", "surrogateescape")
    tokens = re.findall("[A-Za-z]+", text)
    print(f"stemkit {stemkit.__version__}, Python {platform.python_version()}, {platform.machine()}, "
          f"nproc {os.cpu_count()}, load average {os.getloadavg()[0]:.1f}")
    print(f"corpus: {unique}, {len(raw)} bytes, {len(tokens)} tokens; {arguments.runs} runs of each, medians")
    widest = ord(max(text, default="\0"))
    width = 1 if widest <= 0xFF else 2 if widest <= 0xFFFF else 4
    print(f"the text as str: {len(text)} characters of {width} byte(s) each")

    expected = stemkit.Stemmer().stem_words(tokens)
    assert [stemkit.stem(t) for t in tokens[:100000]] == expected[:100000]

    words = alternate(arguments.runs, {
        "stem_words": lambda: stemkit.Stemmer().stem_words(tokens),
        "lower": lambda: [t.lower() for t in tokens],
    })
    one_by_one_stemmer = stemkit.Stemmer()
    one_by_one = alternate(arguments.runs, {
        "stem": lambda: [one_by_one_stemmer.stem(t) for t in tokens],
        "stem_words": lambda: stemkit.Stemmer().stem_words(tokens),
    })

    with open(unique, "rb") as source:
        command = [str(program), "--text", "-j", "1"]
        assert subprocess.run(command, stdin=source, capture_output=True, check=True).stdout == stemkit.stem_text(raw)

    def run_program():
        with open(unique, "rb") as source:
            subprocess.run(command, stdin=source, stdout=subprocess.DEVNULL, check=True)

    # The same text with each byte of 0x80 or above made "?": an ASCII str, which needs no
    # encoding to UTF-8 and back.
    ascii_text = re.sub(rb"[\x80-\xff]", b"?", raw).decode("ascii")
    texts = alternate(arguments.runs, {
        "stem_text(str)": lambda: stemkit.Stemmer().stem_text(text),
        "stem_text(bytes)": lambda: stemkit.Stemmer().stem_text(raw),
        "stem_text(ascii)": lambda: stemkit.Stemmer().stem_text(ascii_text),
        "program": run_program,
    })
    quarter = (len(tokens) + 3) // 4
    quarters = [tokens[k * quarter:(k + 1) * quarter] for k in range(4)]
    threads = alternate(arguments.runs, {
        "one thread": lambda: in_threads([tokens]),
        "four threads": lambda: in_threads(quarters),
    })

    def rate(seconds):
        return f"{len(tokens) / seconds / 1e6:.1f} M words/s"

    rows = [
        ("stem_words(tokens) / [t.lower() for t in tokens]", words["stem_words"], words["lower"],
         "at most 1.5x"),
        ("[stemkit.stem(t) for t in tokens] / stem_words(tokens)", one_by_one["stem"], one_by_one["stem_words"],
         "(what the batch call buys)"),
        ("stem_text(text as str) / stemkit --text -j 1", texts["stem_text(str)"], texts["program"], "at most 1.5x"),
        ("stem_text(text as bytes) / stemkit --text -j 1", texts["stem_text(bytes)"], texts["program"], "at most 1.5x"),
        ("stem_text(the text made ASCII, as str) / stemkit --text -j 1", texts["stem_text(ascii)"], texts["program"],
         "at most 1.5x"),
        ("one thread on all / four threads on a quarter each", threads["one thread"], threads["four threads"],
         "at least 3x"),
    ]
    for name, first, second, goal in rows:
        print(f"{name}: {first:.3f} s / {second:.3f} s = {first / second:.2f}x   goal: {goal}")
    print(f"stem_words: {rate(words['stem_words'])}; stem one by one: {rate(one_by_one['stem'])}; "
          f"lower: {rate(words['lower'])}; four threads: {rate(threads['four threads'])}")


if __name__ == "__main__":
    main()
