"""Peak memory of stem_words on a generator against a list comprehension over stem(), each
in a process of its own: the resident peak (ru_maxrss) after the call, less the peak before.

    build/python/venv/bin/python python/bench/memory.py [--words N] [--runs R]

The words are distinct, made one at a time, as a generator over a large corpus gives them.
"""

import argparse
import statistics
import subprocess
import sys

CHILD = r"""
import resource, sys
import stemkit
count, way = int(sys.argv[1]), sys.argv[2]
def words():
    letters = str.maketrans("0123456789", "ghijklmnop")
    for n in range(count):
        yield format(n, "x").translate(letters) + "ations"
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
if way == "stem_words":
    result = stemkit.stem_words(words())
else:
    result = [stemkit.stem(word) for word in words()]
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
"""


def peak(python, count, way):
    done = subprocess.run([python, "-c", CHILD, str(count), way], capture_output=True, text=True, check=True)
    return int(done.stdout) * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--words", type=int, default=3_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--python", default=sys.executable)
    arguments = parser.parse_args()
    ratios = []
    for run in range(arguments.runs):
        comprehension = peak(arguments.python, arguments.words, "comprehension")
        stem_words = peak(arguments.python, arguments.words, "stem_words")
        ratios.append(stem_words / comprehension)
        print(f"run {run + 1}: comprehension {comprehension / 1e6:.0f} MB, stem_words {stem_words / 1e6:.0f} MB,"
              f" ratio {ratios[-1]:.2f}")
    print(f"median ratio of stem_words to the comprehension: {statistics.median(ratios):.2f}")


if __name__ == "__main__":
    main()
