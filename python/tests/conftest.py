"""What the tests share: the stemkit program they compare with, and the texts they use."""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
WORD_LIST = pathlib.Path("/usr/share/dict/american-english-huge")


def _find_program():
    given = os.environ.get("STEMKIT_PROGRAM")
    if given:
        return pathlib.Path(given)
    for build in ("release", "debug"):
        candidate = ROOT / "build" / build / "batch" / "stemkit"
        if candidate.exists():
            return candidate
    pytest.exit("no stemkit program: set STEMKIT_PROGRAM or build the debug preset", returncode=2)


@pytest.fixture(scope="session")
def program():
    path = _find_program()
    assert os.access(path, os.X_OK), f"{path} is not an executable stemkit"
    return path


@pytest.fixture(scope="session")
def run_program(program):
    """Runs `stemkit ARGS...` on the given input bytes; returns its standard output."""

    def run(*args, input=b""):
        done = subprocess.run([str(program), *map(str, args)], input=input, capture_output=True, check=False)
        assert done.returncode == 0, f"stemkit {' '.join(map(str, args))}: status {done.returncode}: {done.stderr!r}"
        return done.stdout

    return run


@pytest.fixture(scope="session")
def word_list_bytes():
    if not WORD_LIST.exists():
        pytest.fail(f"{WORD_LIST} is missing (Debian package wamerican-huge)")
    return WORD_LIST.read_bytes()


@pytest.fixture(scope="session")
def real_text():
    """English prose with some of everything: licences, this project's README and manual
    pages, words in other scripts, Latin-1 bytes, CR LF lines and a last line without a line
    feed."""
    parts = [pathlib.Path("/usr/share/common-licenses/GPL-3").read_bytes(), (ROOT / "README.md").read_bytes()]
    parts += [page.read_bytes() for page in sorted((ROOT / "man").glob("*.1"))]
    parts.append("“Running” ponies’ café, naïve Ελληνικά ΚΑΛΗΜΕΡΑ 日本語 don't\r\nflies\r\n".encode())
    parts.append(b"caf\xe9 r\xe9sum\xe9s \xff\xfe running\rcats\r\n\r\nend of it")
    return b"".join(parts)
