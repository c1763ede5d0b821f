"""explain and conflation_classes against the JSON of `stemkit --explain --json` and
`stemkit --classes --json`."""

import json

import pytest

import stemkit

EXPLAINED_WORDS = [
    "hoping", "generalizations", "patrolling", "running", "ponies", "happy", "caresses", "s",
    "relational", "Conditional", "the", "a", "don't", "x9", "café",
]


def _program_explanations(run_program, words, *flags):
    lines = run_program("--explain", "--json", *flags, *words).decode().splitlines()
    return [json.loads(line) for line in lines]


@pytest.mark.parametrize("refused", [False, True])
def test_explain_matches_the_program(run_program, refused):
    flags = ["--refused"] if refused else []
    expected = _program_explanations(run_program, EXPLAINED_WORDS, *flags)
    for word, want in zip(EXPLAINED_WORDS, expected):
        got = stemkit.explain(word, refused=refused)
        assert list(got) == list(want), f"explain({word!r}) keys: expected {list(want)}, got {list(got)}"
        assert got == want, f"explain({word!r}, refused={refused}): expected {want}, got {got}"


def test_explain_of_bytes_keeps_the_word_as_given():
    got = stemkit.explain(b"ponies")
    assert got["word"] == b"ponies" and got["stem"] == "poni"


def test_explain_of_a_rejected_word():
    got = stemkit.explain("don't")
    assert got["accepted"] is False and got["stem"] is None
    assert got["reason"] == 'holds a byte that is not an ASCII letter: byte 4 is "\'"'


def test_explain_names_the_list_entry_that_decided(tmp_path, run_program):
    protect = tmp_path / "protect.txt"
    protect.write_text("# brands\nStemkit\nNews\n")
    stemmer = stemkit.Stemmer(protect_file=protect)
    expected = _program_explanations(run_program, ["news", "ponies"], "--protect", protect)
    assert [stemmer.explain(word) for word in ["news", "ponies"]] == expected
    listed = stemmer.explain("news")["list"]
    assert (listed["file"], listed["line"]) == (str(protect), 3), listed


CLASS_WORDS = "The cats ran; a Cat was running. Running runs! cats CATS generalization general".split()


def _program_classes(run_program, data, *flags):
    return [json.loads(line) for line in run_program("--classes", "--json", *flags, input=data).decode().splitlines()]


def test_conflation_classes_of_words_match_the_program(run_program):
    words = CLASS_WORDS + ["don't", "x9", "", "café"]
    expected = _program_classes(run_program, "\n".join(words).encode() + b"\n")
    got = stemkit.conflation_classes(words)
    assert got == expected
    assert all(list(group) == ["stem", "total", "words"] for group in got)


def test_conflation_classes_of_text_match_the_program(real_text, run_program):
    expected = _program_classes(run_program, real_text, "--text")
    assert stemkit.conflation_classes(real_text, text=True) == expected
    assert stemkit.conflation_classes(real_text.decode("utf-8", "surrogateescape"), text=True) == expected


def test_conflation_classes_of_several_texts_are_those_of_their_lines_joined(run_program):
    texts = ["The cats ran", "running cats", b"Cat"]
    joined = b"The cats ran\nrunning cats\nCat\n"
    assert stemkit.conflation_classes(texts, text=True) == _program_classes(run_program, joined, "--text")


def test_conflation_classes_of_the_word_list_match_the_program(word_list_bytes, run_program):
    expected = _program_classes(run_program, word_list_bytes)
    assert stemkit.conflation_classes(word_list_bytes.split(b"\n")[:-1]) == expected
