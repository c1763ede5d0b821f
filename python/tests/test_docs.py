"""docs/python.md's examples run as a reader would run them: its doctest blocks through
doctest, its scripts with Debian's python3 in a folder of their own (the Dask one starts a
LocalCluster of worker processes), checked against the program."""

import doctest
import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PAGE = ROOT / "docs" / "python.md"


def blocks(doctests):
    text = PAGE.read_text(encoding="utf-8")
    found = [block for block in re.findall(r"```python\n(.*?)```", text, re.S)]
    return [block for block in found if block.lstrip().startswith(">>>") == doctests]


@pytest.mark.parametrize("block", blocks(True), ids=lambda block: block.split("\n")[1][:40])
def test_the_doctest_blocks_hold(block):
    test = doctest.DocTestParser().get_doctest(block, {}, "docs/python.md", str(PAGE), 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.tries > 0 and runner.failures == 0


@pytest.mark.parametrize("block", blocks(False))
def test_the_scripts_run(block, tmp_path, real_text, run_program):
    (tmp_path / "a.txt").write_bytes(real_text[:20000])
    (tmp_path / "b.txt").write_bytes(real_text[20000:])
    script = tmp_path / "recipe.py"
    script.write_text(block)
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    if (tmp_path / "stems.txt").exists():
        assert (tmp_path / "stems.txt").read_bytes() == run_program("--text", tmp_path / "a.txt", tmp_path / "b.txt")
    classes = run_program("--classes", "--text", tmp_path / "a.txt", tmp_path / "b.txt").decode().splitlines()
    if "conflation_classes(totals)" in block:
        assert done.stdout.splitlines() == [" ".join(line.split("\t")[:2]) for line in classes[:3]]
