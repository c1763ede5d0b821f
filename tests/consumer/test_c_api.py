"""The C API of the shared libstemkit through ctypes, as any language with a C foreign-function
interface calls it. STEMKIT_LIBRARY names the library, STEMKIT_PROGRAM the stemkit program
whose output it must equal."""
import ctypes
import os
import subprocess

import pytest

OK, REJECTED, TOO_SMALL, BAD_LIST, OUT_OF_MEMORY, STOPPED, INVALID_ARGUMENT = range(7)


class Buffer(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("capacity", ctypes.c_size_t)]


SINK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)


@pytest.fixture(scope="module")
def lib():
    lib = ctypes.CDLL(os.environ["STEMKIT_LIBRARY"])
    lib.stemkit_version.restype = ctypes.c_char_p
    lib.stemkit_fingerprint.restype = ctypes.c_char_p
    lib.stemkit_fingerprint.argtypes = [ctypes.c_void_p]
    lib.stemkit_stemmer_new.restype = ctypes.c_void_p
    lib.stemkit_stemmer_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
    lib.stemkit_stemmer_free.argtypes = [ctypes.c_void_p]
    lib.stemkit_error_message.restype = ctypes.c_char_p
    lib.stemkit_error_message.argtypes = [ctypes.c_void_p]
    lib.stemkit_error_status.argtypes = [ctypes.c_void_p]
    lib.stemkit_error_free.argtypes = [ctypes.c_void_p]
    lib.stemkit_stem_word.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                      ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    lib.stemkit_stem_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                      ctypes.POINTER(Buffer)]
    lib.stemkit_stem_text_to.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, SINK,
                                         ctypes.c_void_p]
    lib.stemkit_explain_json.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                         ctypes.c_int, ctypes.POINTER(Buffer)]
    lib.stemkit_buffer_free.argtypes = [ctypes.POINTER(Buffer)]
    return lib


def stemkit(*args, data=b""):
    return subprocess.run([os.environ["STEMKIT_PROGRAM"], *args], input=data,
                          capture_output=True, check=False)


@pytest.fixture
def lists(tmp_path):
    protect = tmp_path / "protect.txt"
    protect.write_bytes(b"News\n")
    override = tmp_path / "override.txt"
    override.write_bytes(b"mice => mouse\nox => oxygenate\n")
    return str(protect).encode(), str(override).encode()


def new_stemmer(lib, protect, override):
    error = ctypes.c_void_p()
    stemmer = lib.stemkit_stemmer_new(protect, override, ctypes.byref(error))
    assert stemmer, lib.stemkit_error_message(error)
    return stemmer


def stem_text(lib, stemmer, text):
    out = Buffer()
    assert lib.stemkit_stem_text(stemmer, text, len(text), ctypes.byref(out)) == OK
    try:
        return ctypes.string_at(out.data, out.size)
    finally:
        lib.stemkit_buffer_free(ctypes.byref(out))


TEXTS = [b"", b"The ponies were running.\r\n", b"News of mice and an ox, caf\xc3\xa9s \xff hoping",
         b"connected " * 20000]


@pytest.mark.parametrize("text", TEXTS, ids=range(len(TEXTS)))
def test_text_is_the_programs_text(lib, lists, text):
    stemmer = new_stemmer(lib, *lists)
    try:
        assert stem_text(lib, stemmer, text) == stemkit("--text", "--protect", lists[0].decode(),
                                                        "--override", lists[1].decode(), data=text).stdout
        pieces = []
        sink = SINK(lambda context, data, size: pieces.append(ctypes.string_at(data, size)) or 0)
        assert lib.stemkit_stem_text_to(stemmer, text, len(text), sink, None) == OK
        assert b"".join(pieces) == stem_text(lib, stemmer, text)
    finally:
        lib.stemkit_stemmer_free(stemmer)
    assert stem_text(lib, None, text) == stemkit("--text", data=text).stdout


def test_a_callback_may_stop_the_text(lib):
    sink = SINK(lambda context, data, size: 1)
    text = b"running " * 100000
    assert lib.stemkit_stem_text_to(None, text, len(text), sink, None) == STOPPED


@pytest.mark.parametrize("word, room, status, stem", [
    (b"ponies", 64, OK, b"poni"),
    (b"ponies", 4, OK, b"poni"),
    (b"ponies", 3, TOO_SMALL, None),
    (b"ox", 64, OK, b"oxygenate"),
    (b"ox", 2, TOO_SMALL, None),
    (b"don't", 64, REJECTED, None),
    (b"cat\0s", 64, REJECTED, None),
])
def test_a_word_into_the_callers_buffer(lib, lists, word, room, status, stem):
    stemmer = new_stemmer(lib, *lists)
    try:
        out = ctypes.create_string_buffer(room)
        size = ctypes.c_size_t()
        assert lib.stemkit_stem_word(stemmer, word, len(word), out, room, ctypes.byref(size)) == status
        if status == OK:
            assert out.raw[:size.value] == stem
        if status == TOO_SMALL:
            bigger = ctypes.create_string_buffer(size.value)
            assert lib.stemkit_stem_word(stemmer, word, len(word), bigger, size.value,
                                         ctypes.byref(size)) == OK
    finally:
        lib.stemkit_stemmer_free(stemmer)


@pytest.mark.parametrize("word", [b"generalizations", b"don't", b"News"])
@pytest.mark.parametrize("refused", [0, 1])
def test_explain_is_the_programs_json(lib, lists, word, refused):
    stemmer = new_stemmer(lib, *lists)
    out = Buffer()
    try:
        assert lib.stemkit_explain_json(stemmer, word, len(word), refused, ctypes.byref(out)) == OK
        args = ["--explain", "--json", "--protect", lists[0].decode(), "--override", lists[1].decode()]
        if refused:
            args.append("--refused")
        assert ctypes.string_at(out.data, out.size) == stemkit(*args, word.decode()).stdout
    finally:
        lib.stemkit_buffer_free(ctypes.byref(out))
        lib.stemkit_stemmer_free(stemmer)


def test_errors_come_back_as_a_status_and_the_programs_message(lib, tmp_path):
    bad = tmp_path / "bad.txt"
    bad.write_bytes(b"# list\nmice mouse\n")
    error = ctypes.c_void_p()
    assert not lib.stemkit_stemmer_new(None, str(bad).encode(), ctypes.byref(error))
    try:
        assert lib.stemkit_error_status(error) == BAD_LIST
        message = lib.stemkit_error_message(error)
    finally:
        lib.stemkit_error_free(error)
    program = stemkit("--override", str(bad), data=b"cats\n")
    assert program.returncode != 0
    assert program.stderr == b"stemkit: " + message + b"\n"
    size = ctypes.c_size_t()
    assert lib.stemkit_stem_word(None, b"cats", 4, None, 0, None) == INVALID_ARGUMENT


def test_fingerprint_and_version(lib, lists):
    tables = lib.stemkit_fingerprint(None)
    assert tables.startswith(b"sk1-")
    stemmer = new_stemmer(lib, *lists)
    try:
        listed = lib.stemkit_fingerprint(stemmer)
        assert listed.startswith(tables + b"-")
    finally:
        lib.stemkit_stemmer_free(stemmer)
    plain = new_stemmer(lib, None, b"")
    try:
        assert lib.stemkit_fingerprint(plain) == tables
    finally:
        lib.stemkit_stemmer_free(plain)
    assert lib.stemkit_version() == stemkit("--version").stdout.split()[1]
