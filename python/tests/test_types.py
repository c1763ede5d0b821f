"""The type stubs against every example users read: the README's and docs/python.md's Python
blocks and the package's docstrings pass `mypy --strict`; every function and method has a
signature that inspect can read."""

import doctest
import inspect
import pathlib
import re
import subprocess
import sys

import pytest

import stemkit

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCUMENTS = [ROOT / "README.md", ROOT / "docs" / "python.md"]


def _public_objects():
    for name in stemkit.__all__:
        value = getattr(stemkit, name)
        if callable(value):
            yield f"stemkit.{name}", value
        if inspect.isclass(value):
            for attribute, member in vars(value).items():
                if not attribute.startswith("_") and callable(member):
                    yield f"stemkit.{name}.{attribute}", member


def _examples():
    """(where, source) of each example: doctest blocks become their statements. The README's
    quick start is its doctest blocks; docs/python.md's recipes are checked whole."""
    for document in DOCUMENTS:
        text = document.read_text(encoding="utf-8")
        for number, block in enumerate(re.findall(r"```python\n(.*?)```", text, re.S), 1):
            if "stemkit" not in block:
                continue
            if block.lstrip().startswith(">>>"):
                block = "".join(example.source for example in doctest.DocTestParser().get_examples(block))
            elif document.name == "README.md":
                continue
            yield f"{document.name} block {number}", block
    finder = doctest.DocTestFinder(recurse=False)
    for name, value in [("stemkit", stemkit), *_public_objects()]:
        for test in finder.find(value, name, globs={}):
            if test.examples:
                yield f"the docstring of {name}", "".join(example.source for example in test.examples)


def test_every_public_callable_has_a_signature():
    for name, value in _public_objects():
        parameters = inspect.signature(value).parameters
        assert all(parameter.kind is not parameter.VAR_POSITIONAL for parameter in parameters.values()), name
    assert list(inspect.signature(stemkit.stem_words).parameters) == ["words"]
    assert list(inspect.signature(stemkit.Stemmer).parameters) == ["protect", "overrides", "protect_file", "override_file"]
    assert list(inspect.signature(stemkit.Stemmer().explain).parameters) == ["word", "refused"]


def test_the_examples_pass_mypy_strict(tmp_path):
    examples = list(_examples())
    assert any(where.startswith("README.md") for where, _ in examples), "no Python example in the README"
    # The other packages of the recipes are taken as they are: their types are not ours.
    config = tmp_path / "mypy.ini"
    config.write_text(
        "[mypy]\nstrict = True\n"
        "[mypy-dask.*,distributed.*,pandas.*,sklearn.*,numpy.*]\nfollow_imports = skip\nignore_missing_imports = True\n"
    )
    for number, (where, source) in enumerate(examples):
        (tmp_path / f"example_{number}.py").write_text(f"# {where}\nimport stemkit\n{source}")
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--config-file", str(config), "--no-incremental",
         "--cache-dir", str(tmp_path / "cache"), str(tmp_path)],
        capture_output=True, text=True, check=False,
    )
    if "No module named mypy" in done.stderr:
        pytest.fail("mypy is missing (Debian package mypy)")
    assert done.returncode == 0, "\n".join(
        [done.stdout] + [f"{number}: {where}" for number, (where, _) in enumerate(examples)]
    )
