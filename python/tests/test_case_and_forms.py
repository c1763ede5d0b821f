"""keep_case, display_forms and readable=: the same as `stemkit --keep-case`,
`--display-forms` and `--readable MAP` on the same input."""

import pytest

import stemkit

# Each width a str can have (ASCII, Latin-1, two bytes, four bytes), words in every case.
CASE_TEXTS = [
    "Running RUNNING running RuNNing",
    "The PONIES were Running.",
    "I A a x9CATS DON'T Don't",
    "café CAFÉS Generalizations",
    "Ελληνικά ΚΑΛΗΜΕΡΑ Ponies RUNS",
    "😀 FLIES\r\nFlies\r\n",
    "",
]


@pytest.mark.parametrize("text", CASE_TEXTS)
def test_stem_text_keeps_case_as_the_program_does(text, run_program):
    expected = run_program("--text", "--keep-case", input=text.encode())
    assert stemkit.stem_text(text, keep_case=True).encode() == expected
    assert stemkit.stem_text(text.encode(), keep_case=True) == expected
    assert stemkit.stem_text(text, keep_case=False) == stemkit.stem_text(text)


def test_stem_text_keeps_case_in_long_text(real_text, run_program):
    expected = run_program("--text", "--keep-case", input=real_text)
    assert stemkit.stem_text(real_text, keep_case=True) == expected
    assert stemkit.stem_text(real_text.decode("utf-8", "surrogateescape"), keep_case=True) == expected.decode(
        "utf-8", "surrogateescape"
    )


WORDS = ["Running", "RUNNING", "running", "RuNNing", "The", "I", "PONIES", "Ponies", "café", "CAFÉ", "x9", "don't"]


def test_stem_words_keeps_case_as_the_program_does(run_program):
    expected = run_program("--words", "--keep-case", input="".join(w + "\n" for w in WORDS).encode())
    assert stemkit.stem_words(WORDS, keep_case=True) == expected.decode().splitlines()
    assert stemkit.stem_words([w.encode() for w in WORDS], keep_case=True) == expected.splitlines()
    assert stemkit.Stemmer().stem_words(iter(WORDS), keep_case=True) == expected.decode().splitlines()


def test_stem_words_keeps_case_over_a_word_list(word_list_bytes, run_program):
    words = word_list_bytes.decode("utf-8", "surrogateescape").splitlines()
    expected = run_program("--words", "--keep-case", input=word_list_bytes).decode("utf-8", "surrogateescape")
    assert stemkit.stem_words(words, keep_case=True) == expected.splitlines()


def _program_forms(output):
    forms = {}
    for line in output.decode().splitlines():
        stem, form, count = line.split("\t")
        forms[stem] = stemkit.DisplayForm(form, int(count))
    return forms


DISPLAY_TEXTS = [
    ["The ponies ran.", "A pony runs; ponies run."],
    ["Running RUNNING runs", "RUNS"],
    ["café naïve", "x9 don't"],
    [],
]


@pytest.mark.parametrize("texts", DISPLAY_TEXTS)
def test_display_forms_are_the_programs(texts, tmp_path, run_program):
    files = []
    for number, text in enumerate(texts):
        files.append(tmp_path / f"text{number}")
        files[-1].write_text(text)
    expected = _program_forms(run_program("--display-forms", *files)) if files else {}
    got = stemkit.display_forms(texts)
    assert got == expected
    assert list(got) == sorted(got, key=str.encode)
    assert stemkit.display_forms(text.encode() for text in texts) == expected
    if len(texts) == 1:
        assert stemkit.display_forms(texts[0]) == expected


def test_display_forms_of_long_text_with_lists(real_text, tmp_path, run_program):
    protect = tmp_path / "protect"
    protect.write_text("news\nlicense\n")
    overrides = tmp_path / "overrides"
    overrides.write_text("software, programs => program\n")
    expected = _program_forms(
        run_program("--display-forms", "--protect", protect, "--override", overrides, input=real_text)
    )
    stemmer = stemkit.Stemmer(protect_file=protect, override_file=overrides)
    assert stemmer.display_forms(real_text) == expected
    assert stemmer.display_forms(real_text.decode("utf-8", "surrogateescape")) == expected


READABLE_MAPS = [
    # stem<TAB>form<TAB>count lines; the same map as the Python mapping
    ({"poni": "ponies", "run": "running"}, "poni\tponies\t0\nrun\trunning\t0\n"),
    ({"poni": ("pony", 3)}, "poni\tpony\t3\n"),
    ({"poni": "poñies", "cat": "felines"}, "poni\tpoñies\t0\ncat\tfelines\t0\n"),
    ({b"gener": b"general"}, "gener\tgeneral\t0\n"),
]


@pytest.mark.parametrize("keep_case", [False, True])
@pytest.mark.parametrize("readable, lines", READABLE_MAPS)
@pytest.mark.parametrize("text", CASE_TEXTS + ["Ponies run; cats RUN, Cats Generalizations"])
def test_readable_forms_are_the_programs(text, readable, lines, keep_case, tmp_path, run_program):
    map_file = tmp_path / "map"
    map_file.write_bytes(lines.encode())
    options = ["--keep-case"] if keep_case else []
    expected = run_program("--text", "--readable", map_file, *options, input=text.encode())
    assert stemkit.stem_text(text, keep_case=keep_case, readable=readable).encode() == expected
    assert stemkit.stem_text(text.encode(), keep_case=keep_case, readable=readable) == expected
    words = text.split()
    expected_words = run_program("--words", "--readable", map_file, *options, input="\n".join(words).encode())
    assert stemkit.stem_words(words, keep_case=keep_case, readable=readable) == expected_words.decode().splitlines()


def test_the_forms_of_a_text_make_it_readable(real_text, tmp_path, run_program):
    map_file = tmp_path / "map"
    map_file.write_bytes(run_program("--display-forms", input=real_text))
    forms = stemkit.display_forms(real_text)
    for keep_case in (False, True):
        options = ["--keep-case"] if keep_case else []
        expected = run_program("--text", "--readable", map_file, *options, input=real_text)
        assert stemkit.stem_text(real_text, keep_case=keep_case, readable=forms) == expected
        assert stemkit.stem_text(
            real_text.decode("utf-8", "surrogateescape"), keep_case=keep_case, readable=forms
        ) == expected.decode("utf-8", "surrogateescape")


@pytest.mark.parametrize(
    "readable, error, message",
    [
        ({"poni": ""}, ValueError, 'stemkit.stem_text: readable:1: the form of "poni" is empty'),
        ({"cat": "feline", "": "x"}, ValueError, "stemkit.stem_text: readable:2: the stem is empty"),
        ({"poni": "pony", b"poni": "pony"}, ValueError, 'readable:2: the stem "poni" is listed twice'),
        ({"poni": 3}, TypeError, "the stem 'poni': its form is of type int"),
        ({"poni": ("pony",)}, TypeError, "not (form, count)"),
        ({"poni": ("pony", -1)}, ValueError, "has the count -1; expected an int of 0 or more"),
        (["poni", "pony"], TypeError, "readable expects a mapping of stem to form"),
    ],
)
def test_a_malformed_readable_map_is_refused(readable, error, message):
    with pytest.raises(error) as raised:
        stemkit.stem_text("ponies", readable=readable)
    assert message in str(raised.value)
