"""Stemmer: protect and override lists, given as Python values or files, pickling, threads."""

import json
import os
import pickle
import subprocess
import threading

import pytest

import stemkit

TEXT = "Stemkit news: mice ran, the ponies were running and Running News\n"


@pytest.fixture
def list_files(tmp_path):
    protect = tmp_path / "protect.txt"
    protect.write_text("# brand names\nStemkit\nNews\n")
    overrides = tmp_path / "overrides.txt"
    overrides.write_text("# irregular forms\nmice, mouse => mouse\nran, running => run\n")
    return protect, overrides


def test_lists_from_files_give_what_the_program_gives(list_files, run_program):
    protect, overrides = list_files
    stemmer = stemkit.Stemmer(protect_file=protect, override_file=overrides)
    expected = run_program("--text", "--protect", protect, "--override", overrides, input=TEXT.encode())
    assert stemmer.stem_text(TEXT).encode() == expected
    words = TEXT.replace(",", "").replace(":", "").split()
    expected_words = run_program("--words", "--protect", protect, "--override", overrides, input="\n".join(words).encode() + b"\n")
    assert "\n".join(stemmer.stem_words(words)).encode() + b"\n" == expected_words


def test_lists_as_values_give_what_the_files_give(list_files):
    from_files = stemkit.Stemmer(protect_file=list_files[0], override_file=list_files[1])
    from_values = stemkit.Stemmer(
        protect=["Stemkit", b"News"], overrides={"mice": "mouse", "mouse": "mouse", "ran": "run", b"running": b"run"}
    )
    assert from_values.stem_text(TEXT) == from_files.stem_text(TEXT)
    pairs = stemkit.Stemmer(overrides=[("mice", "mouse")])
    assert pairs.stem("Mice") == "mouse"


# (the list's contents, expected message of the ValueError)
BAD_OVERRIDE_FILES = [
    ("mice =>\n", ':1: no stem after "=>"'),
    ("# fine\nmice => mouse\nrats, => rat\n", ":3: an empty word before"),
    ("a => b => c\n", ':1: more than one "=>"'),
    ("mice\n", ':1: expected "word, word => stem"'),
    ("don't => do\n", ":1: \"don't\" is not one word"),
]


@pytest.mark.parametrize("contents, message", BAD_OVERRIDE_FILES)
def test_a_malformed_override_file_names_its_file_and_line(tmp_path, contents, message):
    path = tmp_path / "overrides.txt"
    path.write_text(contents)
    with pytest.raises(ValueError) as raised:
        stemkit.Stemmer(override_file=path)
    assert str(raised.value).startswith(str(path) + message.split(":")[0] + ":"), raised.value
    assert message in str(raised.value), f"{contents!r}: expected {message!r} in {raised.value}"


def test_a_malformed_protect_file_names_its_file_and_line(tmp_path):
    path = tmp_path / "protect.txt"
    path.write_text("cats\n\n# ok\ntwo words\n")
    with pytest.raises(ValueError, match=rf"^{path}:4: expected one word a line"):
        stemkit.Stemmer(protect_file=path)


def test_an_unreadable_list_raises_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError, match="missing.txt"):
        stemkit.Stemmer(protect_file=tmp_path / "missing.txt")
    with pytest.raises(IsADirectoryError):
        stemkit.Stemmer(override_file=tmp_path)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"protect": ["cats", "don't"]}, ValueError, "protect item 2: \"don't\" is not one word"),
        ({"protect": ["cats", ""]}, ValueError, "protect item 2"),
        ({"protect": ["#cats"]}, ValueError, "protect item 1"),
        ({"protect": ["cats\ndogs"]}, ValueError, "protect item 1"),
        ({"protect": [None]}, TypeError, "protect item 1 is of type NoneType"),
        ({"protect": ["café"]}, ValueError, "protect item 1"),
        ({"overrides": {"mice": "mouse", "geese": "goose bumps"}}, ValueError, "overrides item 2, its stem"),
        ({"overrides": {"mice": 3}}, TypeError, "overrides item 1, its stem is of type int"),
        ({"overrides": ["mice"]}, TypeError, "overrides item 1 is not a (word, stem) pair"),
    ],
)
def test_bad_list_values_are_named(arguments, error, message):
    with pytest.raises(error) as raised:
        stemkit.Stemmer(**arguments)
    assert message in str(raised.value), f"{arguments}: expected {message!r} in {raised.value}"


def test_a_stemmer_pickles_with_its_lists(list_files, tmp_path):
    stemmer = stemkit.Stemmer(protect=["ponies"], protect_file=list_files[0], override_file=list_files[1])
    expected = stemmer.stem_text(TEXT)
    data = pickle.dumps(stemmer)
    for path in list_files:
        path.unlink()  # a worker elsewhere has no copy of the files
    copy = pickle.loads(data)
    assert type(copy) is stemkit.Stemmer
    assert copy.stem_text(TEXT) == expected
    assert copy.explain("news") == stemmer.explain("news")
    assert pickle.loads(pickle.dumps(stemkit.Stemmer())).stem("cats") == "cat"


def test_threads_sharing_a_stemmer_get_what_one_thread_gets(word_list_bytes):
    stemmer = stemkit.Stemmer(protect=["running"], overrides={"mice": "mouse"})
    words = word_list_bytes.decode("utf-8").split("\n")[:60000] + ["running", "mice"] * 1000
    expected = stemmer.stem_words(words)
    expected_text = stemmer.stem_text(" ".join(words))
    failures = []
    start = threading.Barrier(8)

    def work(index):
        start.wait()
        for _ in range(3):
            if index % 2:
                got = stemmer.stem_words(words[index:] + words[:index])
                if got != expected[index:] + expected[:index]:
                    failures.append(f"thread {index}: stem_words differs")
            else:
                if stemmer.stem_text(" ".join(words)) != expected_text:
                    failures.append(f"thread {index}: stem_text differs")
                if [stemmer.stem(word) or word for word in words[:2000]] != expected[:2000]:
                    failures.append(f"thread {index}: stem differs")

    threads = [threading.Thread(target=work, args=(index,)) for index in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures, failures


def test_a_list_changed_by_another_thread_while_being_stemmed():
    # Python's own rule: the result is for some state of the list, or RuntimeError when it
    # shrank; never a crash, whatever the other thread does.
    words = ["ponies", "running", "the"] * 20000
    stop = threading.Event()

    def meddle():
        while not stop.is_set():
            words[:] = words[: len(words) // 2]
            words.extend(["cats"] * 30000)
            words[100:200] = [str(n) for n in range(100)]

    other = threading.Thread(target=meddle)
    other.start()
    try:
        for _ in range(100):
            try:
                got = stemkit.stem_words(words)
            except RuntimeError as error:
                assert "changed size" in str(error)
            else:
                assert all(isinstance(stem, str) for stem in got)
    finally:
        stop.set()
        other.join()


def test_list_files_whose_names_are_not_utf8(tmp_path, program):
    folder = os.fsencode(tmp_path)
    good = folder + b"/\xff-overrides.txt"
    bad = folder + b"/\xff\x7f-bad.txt"
    with open(good, "wb") as file:
        file.write(b"mice => mouse\n")
    with open(bad, "wb") as file:
        file.write(b"mice =>\n")
    stemmer = stemkit.Stemmer(override_file=good)
    assert stemmer.stem_words(["mice", "ponies"]) == ["mouse", "poni"]
    shown = subprocess.run(
        [program, "--explain", "--json", "--override", good], input=b"mice\n", capture_output=True, check=True
    ).stdout
    assert stemmer.explain("mice")["list"] == json.loads(shown)["list"]
    with pytest.raises(ValueError) as raised:
        stemkit.Stemmer(override_file=bad)
    refused = subprocess.run([program, "--override", bad], input=b"", capture_output=True, check=False)
    assert str(raised.value) in refused.stderr.decode()
    assert str(raised.value).startswith(os.fsdecode(folder) + "/\\xFF\\x7F-bad.txt:1: ")
