"""The package itself: its version, its documentation and its wheel in a clean environment."""

import doctest
import importlib.metadata
import os
import pathlib
import pydoc
import subprocess
import tarfile
import sys
import venv

import pytest

import stemkit

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_the_version_is_the_projects(run_program):
    assert stemkit.__version__ == importlib.metadata.version("stemkit")
    assert run_program("--version").decode().split()[-1] == stemkit.__version__


PUBLIC = ["stem", "stem_words", "stem_text", "explain", "conflation_classes", "Stemmer"]


@pytest.mark.parametrize("name", PUBLIC)
def test_every_docstring_example_holds(name):
    value = getattr(stemkit, name)
    assert value.__doc__ and ">>>" in value.__doc__, f"stemkit.{name} has no example"
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for test in doctest.DocTestFinder(recurse=False).find(value, name, globs={"stemkit": stemkit}):
        runner.run(test)
    assert runner.failures == 0, f"stemkit.{name}: {runner.failures} example(s) failed"


def test_the_module_docstring_example_holds():
    results = doctest.testmod(stemkit, extraglobs={"stemkit": stemkit}, report=False)
    assert results.attempted > 0 and results.failed == 0


def test_help_teaches_the_package():
    shown = pydoc.render_doc(stemkit, renderer=pydoc.plaintext)
    for name in PUBLIC + ["surrogateescape", "Dask"]:
        assert name in shown, f"help(stemkit) does not mention {name}"


def test_the_stubs_ship_with_the_package():
    folder = pathlib.Path(stemkit.__file__).parent
    assert (folder / "py.typed").exists()
    stubs = (folder / "__init__.pyi").read_text()
    for name in PUBLIC:
        assert f"def {name}" in stubs or f"class {name}" in stubs, f"no stub for {name}"


def test_the_wheel_installs_into_a_clean_environment(tmp_path):
    wheel = os.environ.get("STEMKIT_WHEEL")
    if not wheel:
        subprocess.run(
            [sys.executable, "-m", "pip", "wheel", "-q", "--no-build-isolation", "--no-deps", "--no-index",
             str(ROOT / "python"), "-w", str(tmp_path / "dist")],
            check=True,
        )
        wheel = str(next((tmp_path / "dist").glob("stemkit-*.whl")))
    environment = tmp_path / "clean"
    venv.EnvBuilder(with_pip=True, system_site_packages=False).create(environment)
    python = environment / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "-q", "--no-index", "--no-deps", wheel], check=True)
    check = "import stemkit, sys; print(stemkit.__file__); print(stemkit.stem_text('The ponies were running.'), end='')"
    done = subprocess.run([str(python), "-I", "-c", check], capture_output=True, text=True, cwd=tmp_path, check=True)
    location, output = done.stdout.split("\n", 1)
    assert location.startswith(str(environment)), location
    assert output == "the poni were run."


@pytest.mark.parametrize("guide", ["README.md", "docs/usage.md"])
def test_the_guides_examples_hold(guide):
    text = (ROOT / guide).read_text(encoding="utf-8")
    start = text.index("```python\n>>> import stemkit") + len("```python\n")
    block = text[start:text.index("```", start)]
    test = doctest.DocTestParser().get_doctest(block, {}, guide, str(ROOT / guide), 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.failures == 0 and runner.tries > 0


def test_the_source_distribution_installs_alone(tmp_path):
    # make python-sdist's tarball, copied by itself to another folder, into a virtual
    # environment that sees the build packages: nothing fetched, nothing of the repository.
    made = subprocess.run(["python/make-sdist"], cwd=ROOT, capture_output=True, text=True, check=True)
    tarball = ROOT / made.stdout.split()[-1]
    assert tarball.name == f"stemkit-{stemkit.__version__}.tar.gz"
    alone = tmp_path / "elsewhere"
    alone.mkdir()
    copy = alone / tarball.name
    copy.write_bytes(tarball.read_bytes())
    with tarfile.open(copy) as archive:
        names = {name.split("/", 1)[1] for name in archive.getnames() if "/" in name}
        metadata = archive.extractfile(f"stemkit-{stemkit.__version__}/PKG-INFO").read().decode()
    assert {"VERSION", "setup.py", "src/module.cpp", "cpp/CMakeLists.txt"} <= names
    assert "License :: OSI Approved :: MIT License" in metadata
    if (ROOT / "LICENSE").exists():
        assert "LICENSE" in names
    environment = tmp_path / "venv"
    venv.EnvBuilder(with_pip=True, system_site_packages=True).create(environment)
    python = environment / "bin" / "python"
    subprocess.run(
        [str(python), "-m", "pip", "install", "-q", "--no-build-isolation", "--no-index", "--no-deps", copy.name],
        cwd=alone, check=True, env={**os.environ, "CMAKE_BUILD_PARALLEL_LEVEL": "4"},
    )
    check = "import stemkit; print(stemkit.__version__, stemkit.stem_text('The ponies were running.'))"
    done = subprocess.run([str(python), "-c", check], capture_output=True, text=True, cwd=alone, check=True)
    assert done.stdout == f"{stemkit.__version__} the poni were run.\n"
