"""stem_text: the --text rule, the same bytes as `stemkit --text`."""

import pytest

import stemkit

# text, expected (with the final line feed the program adds)
TEXT_CASES = [
    ("The ponies were running.", "the poni were run."),
    ("“Running” ponies’", "“run” poni’"),
    ("café naïve running", "café naïve run"),
    ("Ελληνικά cats", "Ελληνικά cat"),
    ("cats\r\ndogs\r\n", "cat\ndog\n"),
    ("lone\rreturn", "lone\rreturn"),
    ("don't", "don't"),
    ("x9cats", "x9cat"),
    ("", ""),
    ("\n", "\n"),
    ("ends with a line feed\n", "end with a line fe\n"),
]


@pytest.mark.parametrize("text, expected", TEXT_CASES)
def test_stem_text_of_str(text, expected, run_program):
    got = stemkit.stem_text(text)
    assert got == expected, f"stem_text({text!r}): expected {expected!r}, got {got!r}"
    assert got.encode() == run_program("--text", input=text.encode())


@pytest.mark.parametrize("text, expected", TEXT_CASES)
def test_stem_text_of_bytes(text, expected):
    got = stemkit.stem_text(text.encode())
    assert got == expected.encode(), f"stem_text({text.encode()!r}): expected {expected.encode()!r}, got {got!r}"


@pytest.mark.parametrize(
    "text, expected",
    [("The ponies", "the poni"), ("cats\n", "cat\n"), ("cats\r\n", "cat\n"), ("", "")],
)
def test_stem_text_keeps_the_end_of_the_text(text, expected):
    assert stemkit.stem_text(text) == expected


def test_stem_text_matches_the_program_on_a_real_text(real_text, run_program):
    expected = run_program("--text", input=real_text)
    got = stemkit.stem_text(real_text)
    assert got == expected, _first_difference(got, expected)
    as_str = stemkit.stem_text(real_text.decode("utf-8", "surrogateescape"))
    assert as_str.encode("utf-8", "surrogateescape") == expected


def test_stem_text_of_a_long_text_cut_into_pieces_inside(real_text, run_program):
    # Many times the size of a piece, with words, CR LF pairs and multi-byte characters at
    # every offset from the piece boundaries.
    text = b"".join(real_text[: 65536 + shift] + b"\xce\xb1running\r\n" for shift in range(0, 40))
    assert stemkit.stem_text(text) == run_program("--text", input=text)


def test_stem_text_of_every_byte_value(run_program):
    text = bytes(range(256)) * 3 + b"Running"
    assert stemkit.stem_text(text) == run_program("--text", input=text)


def _first_difference(got, expected):
    for index, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return f"first difference at byte {index}: got {got[index - 20:index + 20]!r}, expected {expected[index - 20:index + 20]!r}"
    return f"lengths differ: got {len(got)}, expected {len(expected)}"


# A str that is not all ASCII is transformed in its own width (1, 2 or 4 bytes a character):
# cases in each width, with escaped bytes (surrogateescape), letters and marks beyond ASCII
# joined to ASCII letters, and gaps beyond ASCII between them.
WIDE_TEXT_CASES = [
    "café running ponies",
    "Ärger über running ponies\r\n",
    "naïve\u00a0running\u00a0ponies",
    "x\u00b5running ponies",
    "running\u00d7ponies",
    "\u00e9",
    "é\r",
    "“Running” ponies’",
    "running\u0301 ponies",
    "Ελληνικά cats\r\ndogs\r\n",
    "\u2014running\u2014ponies\u2014",
    "\ufffd running \ufffd",
    "😀 running 😀runs",
    "\U0001d400running ponies",
    "cats\U00010000dogs running",
    "running\U0010ffff",
    "Ä 😀 ü ponies running",
    "fa\udce7ade running",
    "\udcff running \udc80",
    "running\udce9 ponies",
    "\udcc3 running \udca9",
    "\udcc3\udca9 running",
    "😀\udcf0\udc9f\udc98\udc80 running",
]


@pytest.mark.parametrize("text", WIDE_TEXT_CASES)
def test_stem_text_of_str_beyond_ascii_matches_the_program(text, run_program):
    raw = text.encode("utf-8", "surrogateescape")
    expected = run_program("--text", input=raw).decode("utf-8", "surrogateescape")
    got = stemkit.stem_text(text)
    assert got == expected, f"stem_text({text!r}): expected {expected!r}, got {got!r}"


@pytest.mark.parametrize("extra", ["é", "α", "😀", "\udce9"])
def test_stem_text_of_a_long_str_of_each_width_cut_into_pieces_inside(real_text, run_program, extra):
    # The real text in the width `extra` needs, many times the size of a piece, with words,
    # CR LF pairs and characters beyond ASCII at every offset from the piece boundaries.
    head = real_text[:65536].decode("utf-8", "surrogateescape")
    text = "".join(head[: 65500 + shift] + extra + "running\r\n" + extra for shift in range(0, 40))
    raw = text.encode("utf-8", "surrogateescape")
    expected = run_program("--text", input=raw).decode("utf-8", "surrogateescape")
    got = stemkit.stem_text(text)
    assert got == expected, _first_difference(got, expected)
