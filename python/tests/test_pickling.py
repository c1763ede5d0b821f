"""Every public function and every method of a Stemmer goes through pickle and cloudpickle
(what Dask, joblib and other cluster engines use) and gives the same results after."""

import pickle

import pytest

import stemkit

cloudpickle = pytest.importorskip("cloudpickle")

STEMMER = stemkit.Stemmer(protect=["running"], overrides={"mice": "mouse"})

# (callable, the arguments it is tried with)
CALLS = [
    (stemkit.stem, ("ponies",)),
    (stemkit.stem_words, (["The", "ponies", "mice", b"running"],)),
    (stemkit.stem_text, ("The ponies were running.",)),
    (stemkit.explain, ("hoping", True)),
    (stemkit.conflation_classes, ("cats and a cat", True)),
    (STEMMER.stem, ("running",)),
    (STEMMER.stem_words, (["The", "ponies", "mice", b"running"],)),
    (STEMMER.stem_text, ("The mice were running.",)),
    (STEMMER.explain, ("mice",)),
    (STEMMER.conflation_classes, (["mice", "running", "runs"],)),
]


class LabelledStemmer(stemkit.Stemmer):
    """A subclass with an attribute of its own."""

    def __init__(self, label, **lists):
        super().__init__(**lists)
        self.label = label


@pytest.mark.parametrize("dumps, loads", [(pickle.dumps, pickle.loads), (cloudpickle.dumps, pickle.loads)], ids=["pickle", "cloudpickle"])
@pytest.mark.parametrize("function, arguments", CALLS, ids=lambda value: getattr(value, "__qualname__", None))
def test_functions_and_methods_pickle(dumps, loads, function, arguments):
    copy = loads(dumps(function))
    assert copy(*arguments) == function(*arguments)


@pytest.mark.parametrize("dumps", [pickle.dumps, cloudpickle.dumps], ids=["pickle", "cloudpickle"])
def test_a_subclass_comes_back_as_itself(dumps):
    stemmer = LabelledStemmer("brands", protect=["news"])
    copy = pickle.loads(dumps(stemmer))
    assert type(copy) is LabelledStemmer and copy.label == "brands"
    assert copy.stem_words(["news", "ponies"]) == ["news", "poni"]
    assert "LabelledStemmer with 1 listed words" in repr(copy)


def test_a_second_init_gives_what_its_pickle_gives():
    stemmer = stemkit.Stemmer(protect=["news"])
    stemmer.__init__(overrides={"mice": "mouse"})
    copy = pickle.loads(pickle.dumps(stemmer))
    words = ["news", "mice", "ponies"]
    assert stemmer.stem_words(words) == copy.stem_words(words) == ["new", "mouse", "poni"]


def test_a_failed_init_leaves_the_stemmer_as_it_was():
    stemmer = stemkit.Stemmer(protect=["news"])
    with pytest.raises(ValueError):
        stemmer.__init__(protect=["don't"])
    assert stemmer.stem("news") == "news"
    assert pickle.loads(pickle.dumps(stemmer)).stem("news") == "news"
