"""The C API of the shared libstemkit through ctypes, as any language with a C foreign-function
interface calls it. STEMKIT_LIBRARY names the library, STEMKIT_PROGRAM the stemkit program
whose output it must equal."""
import ctypes
import os
import subprocess

import pytest

OK, REJECTED, TOO_SMALL, BAD_LIST, OUT_OF_MEMORY, STOPPED, INVALID_ARGUMENT = range(7)


KEEP_CASE = 1
CLASSES_TSV, CLASSES_JSON = 0, 1


class Buffer(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("capacity", ctypes.c_size_t)]


class TextOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("flags", ctypes.c_uint), ("readable", ctypes.c_void_p)]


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
    lib.stemkit_explain_text.argtypes = lib.stemkit_explain_json.argtypes
    lib.stemkit_buffer_free.argtypes = [ctypes.POINTER(Buffer)]
    lib.stemkit_stem_words.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                                       ctypes.POINTER(ctypes.c_size_t), ctypes.c_size_t,
                                       ctypes.POINTER(Buffer), ctypes.POINTER(ctypes.c_size_t),
                                       ctypes.POINTER(ctypes.c_ubyte)]
    lib.stemkit_with_case_of.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                         ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
    lib.stemkit_readable_forms_new.restype = ctypes.c_void_p
    lib.stemkit_readable_forms_new.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
    lib.stemkit_readable_forms_from_text.restype = ctypes.c_void_p
    lib.stemkit_readable_forms_from_text.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                                     ctypes.POINTER(ctypes.c_void_p)]
    lib.stemkit_readable_forms_free.argtypes = [ctypes.c_void_p]
    lib.stemkit_stem_text_with.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                           ctypes.POINTER(TextOptions), ctypes.POINTER(Buffer)]
    lib.stemkit_stem_text_to_with.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                              ctypes.POINTER(TextOptions), SINK, ctypes.c_void_p]
    lib.stemkit_counter_new.restype = ctypes.c_void_p
    lib.stemkit_counter_free.argtypes = [ctypes.c_void_p]
    lib.stemkit_counter_add_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.stemkit_counter_add_word.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                             ctypes.c_uint64]
    lib.stemkit_counter_merge.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lib.stemkit_counter_distinct_words.restype = ctypes.c_size_t
    lib.stemkit_counter_distinct_words.argtypes = [ctypes.c_void_p]
    lib.stemkit_counter_classes.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                                            ctypes.POINTER(Buffer)]
    lib.stemkit_counter_display_forms.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                                  ctypes.POINTER(Buffer)]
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


def list_args(lists):
    return ["--protect", lists[0].decode(), "--override", lists[1].decode()]


def taken(lib, out):
    """The bytes of a Buffer, which is then freed."""
    try:
        return ctypes.string_at(out.data, out.size)
    finally:
        lib.stemkit_buffer_free(ctypes.byref(out))


def stem_words(lib, stemmer, words, out):
    count = len(words)
    ends = (ctypes.c_size_t * count)()
    accepted = (ctypes.c_ubyte * count)()
    status = lib.stemkit_stem_words(stemmer, (ctypes.c_char_p * count)(*words),
                                    (ctypes.c_size_t * count)(*map(len, words)), count,
                                    ctypes.byref(out), ends, accepted)
    return status, list(ends), list(accepted)


WORDS = [b"running", b"don't", b"News", b"mice", b"", b"ponies", b"cat\0s", b"Running", b"ox"]


def test_many_words_into_one_buffer_are_the_programs_words(lib, lists):
    stemmer = new_stemmer(lib, *lists)
    out = Buffer()
    try:
        lib.stemkit_stem_text(stemmer, b"kept ", 5, ctypes.byref(out))  # stems follow what is there
        status, ends, accepted = stem_words(lib, stemmer, WORDS, out)
        assert status == OK
        data = ctypes.string_at(out.data, out.size)
        begins = [5] + ends[:-1]
        stems = [data[b:e] for b, e in zip(begins, ends)]
    finally:
        lib.stemkit_buffer_free(ctypes.byref(out))
        lib.stemkit_stemmer_free(stemmer)
    assert data.startswith(b"kept ")
    lines = [w for w in WORDS if b"\0" not in w]
    program = stemkit(*list_args(lists), data=b"\n".join(lines) + b"\n").stdout.split(b"\n")
    expected = dict(zip(lines, program))
    for word, stem, ok in zip(WORDS, stems, accepted):
        if b"'" in word or b"\0" in word:
            assert (ok, stem) == (0, b""), word
        else:
            assert (ok, stem) == (1, expected[word]), word


def test_many_words_need_their_arrays(lib):
    out = Buffer()
    assert lib.stemkit_stem_words(None, None, None, 0, ctypes.byref(out), None, None) == OK
    words = (ctypes.c_char_p * 1)(None)
    sizes = (ctypes.c_size_t * 1)(3)
    ends = (ctypes.c_size_t * 1)()
    assert lib.stemkit_stem_words(None, words, sizes, 1, ctypes.byref(out), ends, None) == INVALID_ARGUMENT
    assert lib.stemkit_stem_words(None, None, sizes, 1, ctypes.byref(out), ends, None) == INVALID_ARGUMENT
    lib.stemkit_buffer_free(ctypes.byref(out))


@pytest.mark.parametrize("word, stem, room, status, cased", [
    (b"Running", b"run", 8, OK, b"Run"),
    (b"RUNNING", b"run", 3, OK, b"RUN"),
    (b"RuNNing", b"run", 8, OK, b"run"),
    (b"Running", b"run", 2, TOO_SMALL, None),
])
def test_a_stem_in_its_words_case(lib, word, stem, room, status, cased):
    out = ctypes.create_string_buffer(room)
    assert lib.stemkit_with_case_of(word, len(word), stem, len(stem), out, room) == status
    if status == OK:
        assert out.raw[:len(stem)] == cased


READABLE_MAP = b"poni\tponies\t2\nrun\trunning\t2\n"
CASED_TEXT = b"Running RUNNING RuNNing; the PONIES ran.\nNews of mice.\n"


@pytest.mark.parametrize("flags, readable", [(0, False), (KEEP_CASE, False), (0, True),
                                             (KEEP_CASE, True)])
def test_text_options_are_the_programs(lib, lists, tmp_path, flags, readable):
    stemmer = new_stemmer(lib, *lists)
    map_path = tmp_path / "readable.tsv"
    map_path.write_bytes(READABLE_MAP)
    error = ctypes.c_void_p()
    forms = lib.stemkit_readable_forms_new(str(map_path).encode(), ctypes.byref(error)) if readable else None
    try:
        options = TextOptions(ctypes.sizeof(TextOptions), flags, forms)
        out = Buffer()
        assert lib.stemkit_stem_text_with(stemmer, CASED_TEXT, len(CASED_TEXT), ctypes.byref(options),
                                          ctypes.byref(out)) == OK
        made = taken(lib, out)
        pieces = []
        sink = SINK(lambda context, data, size: pieces.append(ctypes.string_at(data, size)) or 0)
        assert lib.stemkit_stem_text_to_with(stemmer, CASED_TEXT, len(CASED_TEXT),
                                             ctypes.byref(options), sink, None) == OK
    finally:
        lib.stemkit_readable_forms_free(forms)
        lib.stemkit_stemmer_free(stemmer)
    args = ["--text", *list_args(lists)]
    if flags & KEEP_CASE:
        args.append("--keep-case")
    if readable:
        args += ["--readable", str(map_path)]
    assert made == stemkit(*args, data=CASED_TEXT).stdout
    assert b"".join(pieces) == made


def test_text_options_from_an_older_or_newer_caller(lib):
    out = Buffer()
    text = b"Running ponies"
    # A caller whose struct ends before `readable` still has its flags read.
    short = TextOptions(TextOptions.readable.offset, KEEP_CASE, 12345)
    assert lib.stemkit_stem_text_with(None, text, len(text), ctypes.byref(short), ctypes.byref(out)) == OK
    assert taken(lib, out) == b"Run poni"
    for bad in [TextOptions(TextOptions.flags.offset, 0, None), TextOptions(ctypes.sizeof(TextOptions), 2, None)]:
        assert lib.stemkit_stem_text_with(None, text, len(text), ctypes.byref(bad),
                                          ctypes.byref(out)) == INVALID_ARGUMENT
        sink = SINK(lambda context, data, size: 0)
        assert lib.stemkit_stem_text_to_with(None, text, len(text), ctypes.byref(bad), sink,
                                             None) == INVALID_ARGUMENT
    assert lib.stemkit_stem_text_with(None, text, len(text), None, ctypes.byref(out)) == OK
    assert taken(lib, out) == b"run poni"


@pytest.mark.parametrize("text, message", [
    (b"poni\tponies\n", b"map.tsv:1: "),
    (b"run\trunning\t1\nrun\trunner\t1\n", b"map.tsv:2: "),
])
def test_a_malformed_readable_map_is_the_programs_error(lib, tmp_path, text, message):
    error = ctypes.c_void_p()
    assert not lib.stemkit_readable_forms_from_text(text, len(text), b"map.tsv", ctypes.byref(error))
    try:
        assert lib.stemkit_error_status(error) == BAD_LIST
        from_text = lib.stemkit_error_message(error)
    finally:
        lib.stemkit_error_free(error)
    assert from_text.startswith(message)
    path = tmp_path / "map.tsv"
    path.write_bytes(text)
    assert not lib.stemkit_readable_forms_new(str(path).encode(), ctypes.byref(error))
    try:
        from_file = lib.stemkit_error_message(error)
    finally:
        lib.stemkit_error_free(error)
    program = stemkit("--text", "--readable", str(path), data=b"running\n")
    assert program.returncode != 0
    assert program.stderr == b"stemkit: " + from_file + b"\n"
    assert from_file.endswith(from_text[len(b"map.tsv"):])


CLASS_TEXTS = [b"Running runs, the RUNNER ran.\n", b"Ponies and a pony; news of mice.\n", b"runs \xc3\xa9t\xc3\xa9 ran\n"]


def counter_output(lib, counter, stemmer, format):
    out = Buffer()
    status = (lib.stemkit_counter_display_forms(counter, stemmer, ctypes.byref(out)) if format == "forms"
              else lib.stemkit_counter_classes(counter, stemmer, format, ctypes.byref(out)))
    assert status == OK
    return taken(lib, out)


@pytest.mark.parametrize("format, args", [(CLASSES_TSV, ["--text", "--classes"]),
                                          (CLASSES_JSON, ["--text", "--classes", "--json"]),
                                          ("forms", ["--display-forms"])])
def test_counters_merged_are_the_programs_classes(lib, lists, format, args):
    stemmer = new_stemmer(lib, *lists)
    whole = lib.stemkit_counter_new()
    parts = [lib.stemkit_counter_new() for _ in CLASS_TEXTS]
    try:
        for part, text in zip(parts, CLASS_TEXTS):
            assert lib.stemkit_counter_add_text(part, text, len(text)) == OK
            assert lib.stemkit_counter_merge(whole, part) == OK
        made = counter_output(lib, whole, stemmer, format)
        tables_alone = counter_output(lib, whole, None, format)
        distinct = lib.stemkit_counter_distinct_words(whole)
    finally:
        for counter in [whole, *parts]:
            lib.stemkit_counter_free(counter)
        lib.stemkit_stemmer_free(stemmer)
    joined = b"".join(CLASS_TEXTS)
    assert made == stemkit(*args, *list_args(lists), data=joined).stdout
    assert tables_alone == stemkit(*args, data=joined).stdout
    members = [line.split(b"\t")[2].split(b",") for line in
               stemkit("--text", "--classes", data=joined).stdout.splitlines()]
    assert distinct == sum(map(len, members))


def test_words_with_counts_are_the_programs_classes(lib):
    counter = lib.stemkit_counter_new()
    try:
        for word, times in [(b"running", 3), (b"Runs", 1), (b"ponies", 2)]:
            assert lib.stemkit_counter_add_word(counter, word, len(word), times) == OK
        for word in [b"", b"don't", b"caf\xc3\xa9"]:
            assert lib.stemkit_counter_add_word(counter, word, len(word), 1) == REJECTED
        assert lib.stemkit_counter_distinct_words(counter) == 3
        made = counter_output(lib, counter, None, CLASSES_TSV)
        assert lib.stemkit_counter_merge(counter, counter) == INVALID_ARGUMENT
        assert lib.stemkit_counter_classes(counter, None, 7, None) == INVALID_ARGUMENT
    finally:
        lib.stemkit_counter_free(counter)
    words = b"running\n" * 3 + b"Runs\n" + b"ponies\n" * 2
    assert made == stemkit("--classes", data=words).stdout


@pytest.mark.parametrize("word", [b"generalizations", b"News", b"mice"])
def test_explain_text_is_the_programs(lib, lists, word):
    stemmer = new_stemmer(lib, *lists)
    out = Buffer()
    try:
        assert lib.stemkit_explain_text(stemmer, word, len(word), 1, ctypes.byref(out)) == OK
        made = taken(lib, out)
    finally:
        lib.stemkit_stemmer_free(stemmer)
    assert made == stemkit("--explain", "--refused", *list_args(lists), word.decode()).stdout
