"""Files stemmed on a dask.distributed cluster of two worker processes on this machine, the
joined output compared byte for byte with `stemkit --text` on the same files."""

import functools
import pathlib

import pytest

import stemkit

dask_bag = pytest.importorskip("dask.bag")
distributed = pytest.importorskip("distributed")
dask_dataframe = pytest.importorskip("dask.dataframe")
pandas = pytest.importorskip("pandas")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1", dashboard_address=None
    )
    try:
        with distributed.Client(cluster) as connected:
            yield connected
    finally:
        cluster.close()


@pytest.fixture
def text_files(tmp_path, real_text):
    """Six files cut from the real text at odd places: one ends without a line feed, one
    is empty, one holds CR LF lines."""
    cuts = [0, 7001, 7002, 15000, 15000, 40017, len(real_text)]
    paths = []
    for number, (start, end) in enumerate(zip(cuts, cuts[1:])):
        path = tmp_path / f"part{number}.txt"
        path.write_bytes(real_text[start:end])
        paths.append(path)
    return paths


def stem_file(path, stemmer):
    with open(path, "rb") as file:
        return stemmer.stem_text(file.read())


def test_files_stemmed_on_the_cluster_match_the_program(client, text_files, run_program, tmp_path):
    protect = tmp_path / "protect.txt"
    protect.write_text("running\nGeneral\n")
    plain = stemkit.Stemmer()
    ponies = tmp_path / "ponies.txt"
    ponies.write_text("ponies\n")
    protecting = stemkit.Stemmer(protect=["ponies"], protect_file=protect)
    for stemmer, flags in [(plain, []), (protecting, ["--protect", protect, "--protect", ponies])]:
        bag = dask_bag.from_sequence([str(path) for path in text_files], npartitions=len(text_files))
        pieces = bag.map(stem_file, stemmer).compute()
        expected = run_program("--text", *flags, *text_files)
        assert b"".join(pieces) == expected, f"flags {flags}: the cluster's output differs from stemkit --text"
    workers = client.run(lambda: __import__("os").getpid())
    assert len(workers) == 2 and len(set(workers.values())) == 2


def test_a_dataframe_column_stemmed_on_the_cluster_matches_the_program(client, word_list_bytes, run_program, tmp_path):
    words = word_list_bytes.decode("utf-8").split("\n")[:-1][:50000]
    frame = dask_dataframe.from_pandas(pandas.DataFrame({"word": words}), npartitions=6)
    stemmer = stemkit.Stemmer(protect=["running"])
    stems = frame["word"].map_partitions(
        lambda column: pandas.Series(stemmer.stem_words(column), index=column.index), meta=("word", object)
    )
    got = stems.compute().tolist()
    protect = tmp_path / "protect.txt"
    protect.write_text("running\n")
    expected = run_program("--words", "--protect", protect, input="\n".join(words).encode() + b"\n")
    assert "\n".join(got).encode() + b"\n" == expected


def test_a_pipeline_of_maps_through_the_module_functions(client, text_files, run_program):
    # Each map sends a function of the package itself to the workers (cloudpickle), with
    # a Stemmer's bound method among them.
    decode = functools.partial(bytes.decode, encoding="utf-8", errors="surrogateescape")
    encode = functools.partial(str.encode, encoding="utf-8", errors="surrogateescape")
    protecting = stemkit.Stemmer(protect=["ponies"])
    bag = dask_bag.from_sequence([str(path) for path in text_files], npartitions=3)
    texts = bag.map(pathlib.Path).map(pathlib.Path.read_bytes).map(decode)
    plain = texts.map(stemkit.stem_text).map(encode).compute()
    assert b"".join(plain) == run_program("--text", *text_files)
    stems = texts.map(str.split).map(protecting.stem_words).flatten().compute()
    local = [stemkit.Stemmer(protect=["ponies"]).stem_words(text.split()) for text in texts.compute()]
    assert stems == [stem for part in local for stem in part] and "ponies" in stems
