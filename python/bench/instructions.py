"""Instructions the package spends stemming, counted by callgrind in whole Python processes,
for one or more installs of the package side by side (say, before and after a change).

    python3 python/bench/instructions.py [--jobs N] CORPUS_DIR PYTHON [PYTHON...]

Each PYTHON is an interpreter that imports the stemkit to measure (a virtual environment's
bin/python). For each workload a process runs it under callgrind, and so does the same
process that reads the words and makes a Stemmer but does not stem: the figure is the
difference, the instructions of the stemming alone. Instruction counts do not move with the
load of the machine, so the installs may be measured at once (with PYTHONHASHSEED=0, so that
the interpreter's own work is the same from run to run). The workloads:

  stem_words        Stemmer().stem_words(tokens), the first 1.5 M tokens of unique.txt
  stem loop         [stem(w) for w in words], the first 113,000 tokens of unique.txt
  stem distinct     the same over 113,000 distinct words of vocab.txt, shuffled (seed 1)

The first PYTHON is the reference: the others are also given as a change against it.
"""

import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

# Reads the words as every workload does; `{work}` stems them, or is `pass`.
PROGRAM = """
import random, re, stemkit
data = open({unique!r}, "rb").read(12 << 20).decode("utf-8", "surrogateescape")
tokens = re.findall("[A-Za-z]+", data)
vocab = open({vocab!r}, "rb").read().decode("utf-8", "surrogateescape").split()
vocab = sorted(set(w for w in vocab if w.isascii() and w.isalpha()))
random.Random(1).shuffle(vocab)
stemmer = stemkit.Stemmer()
stem = stemkit.stem
{work}
"""

WORKLOADS = {
    "stem_words": "stemmer.stem_words(tokens[:1500000])",
    "stem loop": "words = tokens[:113000]\nresult = [stem(w) for w in words]",
    "stem distinct": "words = vocab[:113000]\nresult = [stem(w) for w in words]",
}


def instructions(python, code, scratch):
    """Instructions callgrind counts in `python -c code`."""
    out = tempfile.NamedTemporaryFile(dir=scratch, suffix=".callgrind", delete=False).name
    try:
        subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", python, "-c", code],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            env={**os.environ, "PYTHONHASHSEED": "0"},
        )
        text = pathlib.Path(out).read_text()
    finally:
        os.unlink(out)
    found = re.search(r"^(?:summary|totals): (\d+)", text, re.MULTILINE)
    if not found:
        sys.exit(f"instructions.py: no instruction total in callgrind's output for {python}")
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("corpus")
    parser.add_argument("pythons", nargs="+")
    # One at a time (--jobs 1) when the machine is short of memory or processors: a process
    # that only reads the words has been seen to count more than one that also stems them
    # when many ran at once.
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    arguments = parser.parse_args()
    corpus = pathlib.Path(arguments.corpus)
    for name in ("unique.txt", "vocab.txt"):
        if not (corpus / name).exists():
            parser.error(f"no {corpus / name}; build the corpus with ../shared/bench/make_corpus.sh")
    programs = {"reading only": "pass", **WORKLOADS}
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(
        max_workers=max(1, min(len(programs) * len(arguments.pythons), arguments.jobs))
    ) as pool:
        counts = {
            (python, name): pool.submit(
                instructions, python,
                PROGRAM.format(unique=str(corpus / "unique.txt"), vocab=str(corpus / "vocab.txt"),
                               work=work),
                scratch,
            )
            for python in arguments.pythons
            for name, work in programs.items()
        }
        counts = {key: future.result() for key, future in counts.items()}
    reference = arguments.pythons[0]
    for name in WORKLOADS:
        base = counts[(reference, name)] - counts[(reference, "reading only")]
        for python in arguments.pythons:
            net = counts[(python, name)] - counts[(python, "reading only")]
            change = "" if python == reference else f"  {100 * (net - base) / base:+.1f} %"
            print(f"{name:14} {python}: {net / 1e6:9.2f} M instructions{change}")


if __name__ == "__main__":
    main()
