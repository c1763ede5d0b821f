"""Inputs at the limits: memory that stays bounded by the result, words past the library's
length limit, Ctrl-C during long calls, and other threads running while stemkit works.
Each memory bound is checked in a child process under an address-space limit."""

import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import stemkit

# Run first in each child: VmSize now, and a limit of `budget` bytes past it.
LIMIT = textwrap.dedent(
    """
    import resource, sys
    import stemkit
    def limit(budget):
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (size + budget, resource.RLIM_INFINITY))
    """
)


def run_child(script, *args, timeout=300):
    done = subprocess.run(
        [sys.executable, "-c", LIMIT + textwrap.dedent(script), *map(str, args)],
        capture_output=True, text=True, timeout=timeout, check=False,
    )
    assert done.returncode == 0, f"child failed ({done.returncode}):\n{done.stderr}"
    return done.stdout


# Words made one at a time by a generator; what a list comprehension over stemkit.stem
# would hold at the end is the result, whose size each case gives. stem_words may use 1.3
# times that, plus a little for its own blocks.
GENERATED_WORDS = {
    # 300 MB of words that all stem to one stem: only the result's pointers are held.
    "one stem": ("('a' * 1000 + 'ing' + ' ')[:-1] for _ in range(300_000)", 300_000 * 8),
    # 100 MB of distinct words, each its stem of 1000 letters and more.
    "distinct stems": (
        "(format(n, 'x').translate(str.maketrans('0123456789', 'ghijklmnop')) + 'z' * 1000 + 'ing'"
        " for n in range(100_000))",
        100_000 * (8 + 49 + 1008),
    ),
}


@pytest.mark.parametrize("case", GENERATED_WORDS)
def test_stem_words_on_a_generator_holds_little_more_than_its_result(case):
    generator, result_bytes = GENERATED_WORDS[case]
    script = f"""
        limit(int(1.3 * {result_bytes}) + (16 << 20))
        got = stemkit.stem_words({generator})
        print(len(got), len(set(got)), got[-1][-8:])
    """
    count, distinct, tail = run_child(script).split()
    expected = {"one stem": ("300000", "1", "aaaaaaaa"), "distinct stems": ("100000", "100000", "zzzzzzzz")}
    assert (count, distinct, tail) == expected[case]


@pytest.mark.parametrize("kind", ["bytes", "str"])
def test_stem_text_with_a_long_override_streams_10_megabytes(tmp_path, real_text, run_program, kind):
    text = (real_text * (10_000_000 // len(real_text) + 1))[:10_000_000]
    text = text[: text.rindex(b"\n") + 1]
    source = tmp_path / "text.txt"
    source.write_bytes(text)
    overrides = tmp_path / "overrides.txt"
    overrides.write_text("a => " + "b" * 2000 + "\n")
    output = tmp_path / "output.txt"
    script = f"""
        path, output = sys.argv[1], sys.argv[2]
        stemmer = stemkit.Stemmer(overrides={{"a": "b" * 2000}})
        with open(path, "rb") as file:
            text = file.read()
        if {kind!r} == "str":
            text = text.decode("utf-8", "surrogateescape")
        limit(2 << 30)
        stemmed = stemmer.stem_text(text)
        if {kind!r} == "str":
            stemmed = stemmed.encode("utf-8", "surrogateescape")
        with open(output, "wb") as file:
            file.write(stemmed)
    """
    run_child(script, source, output)
    expected = run_program("--text", "--override", overrides, source)
    assert expected.count(b"b" * 2000) > 100, "the text should use the override often"
    assert output.read_bytes() == expected


# A word of 2**31 letters or more is rejected by the library, so it is a rejected word in
# every function: None from stem(), the word itself from stem_words().
@pytest.mark.parametrize("kind", [bytes, str])
def test_a_word_past_the_length_limit_is_rejected(kind):
    word = kind(b"a" * (1 << 31)) if kind is bytes else "a" * (1 << 31)
    assert stemkit.stem(word) is None
    got = stemkit.stem_words(["cats", word, "running"])
    assert got[1] is word and got[0] == "cat" and got[2] == "run"
    del got, word


# Ctrl-C during a long call: the call itself raises KeyboardInterrupt (a profile hook sees
# the C function end with an exception), instead of returning and the interrupt coming
# after. A thread sends the signal once the call has started.
LONG_CALLS = {
    "stem_text of 400 MB": ("stemkit.stem_text", "b'The ponies were running. ' * (16 << 20)"),
    "stem_words of a list of 40 M words": ("stemkit.stem_words", "['ponies', 'running'] * (20 << 20)"),
    "stem_words of an endless iterator": ("stemkit.stem_words", "itertools.repeat('running')"),
}


@pytest.mark.parametrize("case", LONG_CALLS)
def test_ctrl_c_stops_a_long_call(case):
    function, argument = LONG_CALLS[case]
    script = f"""
        import itertools, os, signal, threading
        argument = {argument}
        started = threading.Event()
        ends = []
        def profile(frame, event, called):
            if getattr(called, "__name__", "") in ("stem_text", "stem_words"):
                if event == "c_call":
                    started.set()
                elif event in ("c_return", "c_exception"):
                    ends.append(event)
        def interrupt():
            started.wait()
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=interrupt, daemon=True).start()
        limit(6 << 30)
        sys.setprofile(profile)
        try:
            {function}(argument)
        except KeyboardInterrupt:
            sys.setprofile(None)
            print("interrupted", *ends)
        else:
            sys.setprofile(None)
            print("finished", *ends)
    """
    assert run_child(script).split() == ["interrupted", "c_exception"]


def test_another_thread_runs_while_stem_text_works():
    text = b"The ponies were running, and the cats sat. " * (5 << 20)
    stamps = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            stamps.append(time.monotonic())
            time.sleep(0.001)  # the interpreter lock is needed to wake up

    other = threading.Thread(target=tick)
    other.start()
    try:
        time.sleep(0.01)
        start = time.monotonic()
        stemkit.stem_text(text)
        end = time.monotonic()
    finally:
        stop.set()
        other.join()
    third = (end - start) / 3
    assert any(start + third < stamp < end - third for stamp in stamps), "the other thread never ran during the call"
