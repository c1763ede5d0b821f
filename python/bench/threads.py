"""stem_words in threads: N threads, each on a 1/N share of the corpus's tokens, against one
thread over all of them, through one Stemmer.

    python3 python/bench/threads.py [CORPUS_DIR] [--runs N] [--threads N] [--split HOW]
                                    [--one-thread-on CPU]

CORPUS_DIR holds unique.txt from ../shared/bench/make_corpus.sh (default: $CORPUS, else
../corpus). Each run times one thread on all tokens and N threads on a share each, the two in
turn (which goes first alternates from run to run), and the figure is the median of the runs'
ratios, every run printed. Two settings: a new Stemmer for each measurement, so that its stem
cache starts empty ("cold"), and one Stemmer that has stemmed the tokens before, the shares
one after another, then all the tokens in one thread and the shares in N threads at once
("warm", as in a service that stems batch after batch: what a Stemmer keeps for the calls
that follow is then what it keeps between runs). Goal: at least 3x with four threads.

How the tokens are shared (--split): "contiguous" (the default) gives each thread one run of
consecutive tokens, so that the last holds the end of unique.txt, its word list, where every
word is new; "dealt" deals runs of 16,384 tokens to the threads in turn, so that each share
holds as much of the text and of the word list as the others. Either way each thread stems a
1/N share of the tokens in one call. Each run also prints every thread's own time and the
processor time it used: a thread that used as much processor time as it took did not wait
for the interpreter lock, and the slowest thread sets the time of all. With --one-thread-on
the one thread runs on that processor alone (say one of those `taskset -c` gives the process),
so that it is not moved between processors while it is timed.
"""

import argparse
import os
import pathlib
import platform
import re
import statistics
import threading
import time

import stemkit


DEALT_RUN = 16384


def shares(count, total, split):
    """Each of `count` shares of a 1/count of `total` tokens, as --split says: the (first,
    end) ranges of the tokens it holds, in order."""
    if split == "contiguous":
        size = (total + count - 1) // count
        return [[(k * size, min(total, (k + 1) * size))] for k in range(count)]
    ranges = [[] for _ in range(count)]
    for turn, first in enumerate(range(0, total, DEALT_RUN)):
        ranges[turn % count].append((first, min(total, first + DEALT_RUN)))
    return ranges


def gather(items, ranges):
    """The items in `ranges`, one list."""
    return [item for first, end in ranges for item in items[first:end]]


def in_threads(stemmer, parts, each=None, on_processor=None):
    """Seconds to stem each part in a thread of its own, all threads started together; each
    thread's own seconds and processor seconds go into `each` when it is given. With
    `on_processor`, each thread runs on that processor alone."""
    start = threading.Barrier(len(parts) + 1)
    results = [None] * len(parts)
    own = [(0.0, 0.0)] * len(parts)

    def work(k):
        if on_processor is not None:
            os.sched_setaffinity(0, {on_processor})  # 0: this thread
        start.wait()
        began, processor = time.perf_counter(), time.thread_time()
        results[k] = stemmer.stem_words(parts[k])
        own[k] = (time.perf_counter() - began, time.thread_time() - processor)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(parts))]
    for thread in threads:
        thread.start()
    began = time.perf_counter()
    start.wait()
    for thread in threads:
        thread.join()
    seconds = time.perf_counter() - began
    if each is not None:
        each[:] = own
    del results  # the results are let go outside the time, as a caller keeps them
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("corpus", nargs="?", default=os.environ.get("CORPUS", "../corpus"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--split", choices=("contiguous", "dealt"), default="contiguous")
    parser.add_argument("--one-thread-on", type=int, metavar="CPU")
    arguments = parser.parse_args()
    unique = pathlib.Path(arguments.corpus) / "unique.txt"
    if not unique.exists():
        parser.error(f"no {unique}; build the corpus with ../shared/bench/make_corpus.sh")

    text = unique.read_bytes().decode("utf-8", "surrogateescape")
    tokens = re.findall("[A-Za-z]+", text)
    count = arguments.threads
    ranges = shares(count, len(tokens), arguments.split)
    parts = [gather(tokens, share) for share in ranges]
    print(f"stemkit {stemkit.__version__}, Python {platform.python_version()}, {platform.machine()}, "
          f"nproc {os.cpu_count()}, load average {os.getloadavg()[0]:.1f}")
    print(f"corpus: {unique}, {len(tokens)} tokens, {len(set(tokens))} distinct; {count} threads;"
          f" {arguments.runs} runs of each")
    print(f"shares ({arguments.split}): " + ", ".join(
        f"{len(part)} tokens, {len(set(part))} distinct" for part in parts))
    expected = stemkit.Stemmer().stem_words(tokens)
    warm = stemkit.Stemmer()
    for part, share in zip(parts, ranges):
        assert warm.stem_words(part) == gather(expected, share), \
            "the threads' shares do not give the stems of the whole"
    in_threads(warm, [tokens])
    in_threads(warm, parts)

    for setting in ("cold", "warm"):
        ratios = []
        singles = []
        severals = []
        for run in range(arguments.runs):
            def one():
                return in_threads(stemkit.Stemmer() if setting == "cold" else warm, [tokens],
                                  on_processor=arguments.one_thread_on)

            each = []

            def many():
                return in_threads(stemkit.Stemmer() if setting == "cold" else warm, parts, each)

            if run % 2 == 0:
                single, several = one(), many()
            else:
                several, single = many(), one()
            ratios.append(single / several)
            singles.append(single)
            severals.append(several)
            print(f"  {setting} run {run + 1}: one thread {single:.3f} s, {count} threads {several:.3f} s,"
                  f" {single / several:.2f}x; each thread "
                  + ", ".join(f"{took:.3f} s ({used:.3f} s on a processor)" for took, used in each))
        print(f"{setting}: one thread / {count} threads, median of {arguments.runs} paired runs:"
              f" {statistics.median(ratios):.2f}x   goal: at least 3x"
              f" (medians: one thread {statistics.median(singles):.3f} s,"
              f" {count} threads {statistics.median(severals):.3f} s)")


if __name__ == "__main__":
    main()
