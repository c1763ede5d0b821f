#!/usr/bin/env python3
"""Builds a groups file for `stemkit --evaluate` from Debian's word lists.

    scripts/make_groups.py OUTPUT

Groups of words that belong together come from two sources:
  * Hunspell's en_US dictionary (hunspell-en-us): each entry of three or more letters with
    the forms its inflection flags and its -ly and -ness flags give, expanded by `unmunch`
    (hunspell-tools), one flag at a time. Prefix flags are left out (a prefix makes
    another word: "undo" is not "do"), and so are the other suffix flags, which the
    dictionary uses to pack unrelated words into one entry ("forge" gives "forgive").
  * WordNet (wordnet-base): the lexical links between lemmas of the derivationally
    related (+), pertainym or derived-from (\\) and participle (<) kinds, and the exception
    lists of irregular forms (noun.exc, verb.exc, adj.exc, adv.exc).

Only lower-case words of two or more letters a-z are kept (names, abbreviations,
collocations, possessives, single letters and words with other characters are left out).
Links join words into groups, with these guards against chains that grow one group out of
unrelated words:
  * a link joins two groups only if every word of the joined group would still share its
    first four letters (or, in a group holding a shorter word, all of that word), and only
    if that shared prefix is at most two letters shorter than the shorter of the two
    groups' own shared prefixes ("contain" and "content" share "cont", three letters
    short of "contain": refused; "decide" and "decision" share "deci": joined);
  * a WordNet link joins only words of three or more letters;
  * an irregular form from the exception lists joins its base's group only while it is a
    group of its own: such a form that is also a word of its own ("found", of "find" and
    of "found" a town) keeps its own group.

Every run over the same packages writes the same file; its SHA-256 is printed.
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile

WORDNET = "/usr/share/wordnet"
HUNSPELL = "/usr/share/hunspell"
SHARED_PREFIX = 4
PREFIX_SHRINK = 2
WORD = re.compile(r"[a-z][a-z]+\Z")
DERIVATION_POINTERS = {"+", "\\", "<"}
DATA_FILES = {"n": "data.noun", "v": "data.verb", "a": "data.adj", "s": "data.adj", "r": "data.adv"}
SENTINEL = "@@"
# The suffix flags whose forms are taken, and the WordNet part of speech the entry must have
# for each (None: any): plural and third person (S), -ing (G), -ed (D), -ings (J); -er and
# -est (R, T), -ly (Y) and -ness (P) of adjectives; -ers (Z) of verbs. The others (-ive, -ion,
# -en, -th, -ment, -able) pack unrelated words into one entry too often ("forge" gives
# "forgive"); WordNet's links give those derivations.
HUNSPELL_FLAGS = {"S": None, "G": None, "D": None, "J": None,
                  "R": "a", "T": "a", "Y": "a", "P": "a", "Z": "v"}


def fail(message):
    sys.exit(f"make_groups: {message}")


def package_version(name):
    try:
        done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                              capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        fail(f"{name}: not installed (deps/install groups installs it)")
    return done.stdout


class Groups:
    """Union-find over words, each group knowing its words' common prefix and shortest length."""

    def __init__(self):
        self.parent = {}
        self.prefix = {}
        self.shortest = {}
        self.size = {}
        self.refused = 0

    def add(self, word):
        if word not in self.parent:
            self.parent[word] = word
            self.prefix[word] = word
            self.shortest[word] = len(word)
            self.size[word] = 1

    def find(self, word):
        root = word
        while self.parent[root] != root:
            root = self.parent[root]
        while self.parent[word] != root:
            self.parent[word], word = root, self.parent[word]
        return root

    def join(self, a, b):
        """Joins the groups of a and b if the shared-prefix guard allows it."""
        self.add(a)
        self.add(b)
        ra, rb = self.find(a), self.find(b)
        if ra == rb:
            return
        prefix = os.path.commonprefix([self.prefix[ra], self.prefix[rb]])
        shortest = min(self.shortest[ra], self.shortest[rb])
        shorter_prefix = min(len(self.prefix[ra]), len(self.prefix[rb]))
        if len(prefix) < min(SHARED_PREFIX, shortest) or len(prefix) < shorter_prefix - PREFIX_SHRINK:
            self.refused += 1
            return
        self._link(ra, rb, prefix, shortest)

    def attach_irregular(self, form, base):
        """Puts an irregular form into its base's group while the form is alone."""
        if base not in self.parent:
            return
        self.add(form)
        rf, rb = self.find(form), self.find(base)
        if rf == rb:
            return
        if self.size[rf] != 1:
            self.refused += 1
            return
        self._link(rb, rf, self.prefix[rb], self.shortest[rb])

    def _link(self, keep, other, prefix, shortest):
        if self.size[keep] < self.size[other]:
            keep, other = other, keep
        self.parent[other] = keep
        self.size[keep] += self.size[other]
        self.prefix[keep] = prefix
        self.shortest[keep] = shortest

    def groups(self):
        members = {}
        for word in self.parent:
            members.setdefault(self.find(word), []).append(word)
        return sorted(sorted(words) for words in members.values())


def hunspell_entries():
    with open(os.path.join(HUNSPELL, "en_US.dic"), encoding="utf-8") as dictionary:
        words = [line.rstrip("\n").split("/")[0] for line in dictionary][1:]
    return sorted({word for word in words if WORD.match(word)})


def hunspell_forms(parts_of_speech):
    """(entry, form) for each form an entry's suffix flags give, one flag at a time.

    A form that several entries give alike is taken only from the entry that shares the
    longest beginning with it ("mated" from "mate", not "mat"), and not at all when two
    entries tie. A form that is an entry of its own and a WordNet noun is not taken
    ("tuber" is no form of "tub"; "decided" is a form of "decide").
    """
    with open(os.path.join(HUNSPELL, "en_US.aff"), encoding="utf-8") as affixes:
        suffix_only = [line for line in affixes if not line.startswith("PFX")]
    with open(os.path.join(HUNSPELL, "en_US.dic"), encoding="utf-8") as dictionary:
        entries = [line.rstrip("\n").split("/") for line in dictionary][1:]
    # (word, flag) for each flag kept of each entry of three letters or more.
    wanted = sorted({(entry[0], flag) for entry in entries if len(entry) == 2
                     and len(entry[0]) >= 3 and WORD.match(entry[0])
                     for flag in entry[1] if flag in HUNSPELL_FLAGS
                     and HUNSPELL_FLAGS[flag] in (None, *parts_of_speech.get(entry[0], ()))})
    listed = {entry[0] for entry in entries}
    with tempfile.TemporaryDirectory() as scratch:
        aff = os.path.join(scratch, "suffixes.aff")
        dic = os.path.join(scratch, "entries.dic")
        with open(aff, "w", encoding="utf-8") as out:
            out.writelines(suffix_only)
        with open(dic, "w", encoding="utf-8") as out:
            # Each entry followed by a word without flags, which unmunch writes back alone:
            # the end of that entry's forms.
            out.write(f"{2 * len(wanted)}\n")
            for word, flag in wanted:
                out.write(f"{word}/{flag}\n{SENTINEL}\n")
        try:
            done = subprocess.run(["unmunch", dic, aff], capture_output=True, check=True)
        except (OSError, subprocess.CalledProcessError) as error:
            fail(f"unmunch: {error}")
    sources = {}  # form -> the entries that give it
    block = []
    for line in done.stdout.decode("utf-8").splitlines():
        if line != SENTINEL:
            block.append(line)
            continue
        for form in block[1:]:
            # An entry of its own that WordNet knows as a noun names a thing of its own.
            if form not in listed or "n" not in parts_of_speech.get(form, ()):
                sources.setdefault(form, set()).add(block[0])
        block = []
    for form in sorted(sources):
        ranked = sorted(sources[form], key=lambda entry: -len(os.path.commonprefix([entry, form])))
        if len(ranked) > 1 and (len(os.path.commonprefix([ranked[0], form])) ==
                                len(os.path.commonprefix([ranked[1], form]))):
            continue
        yield ranked[0], form


def wordnet_links(parts_of_speech):
    """The lexical derivation links between WordNet's lemmas; fills `parts_of_speech`,
    lemma -> the set of its parts of speech (n, v, a, r)."""
    words = {}
    pointers = []
    for pos_file in sorted(set(DATA_FILES.values())):
        with open(os.path.join(WORDNET, pos_file), encoding="utf-8") as data:
            for line in data:
                if line.startswith("  "):
                    continue  # the licence at the top
                fields = line.split(" | ")[0].split()
                offset, pos, count = fields[0], fields[2], int(fields[3], 16)
                lemmas = [re.sub(r"\(.*\)$", "", fields[4 + 2 * i]) for i in range(count)]
                key = (DATA_FILES[pos], offset)
                words[key] = lemmas
                for lemma in lemmas:
                    parts_of_speech.setdefault(lemma, set()).add("a" if pos == "s" else pos)
                at = 4 + 2 * count
                pointer_count = int(fields[at])
                for p in range(pointer_count):
                    symbol, target, target_pos, source_target = fields[at + 1 + 4 * p:at + 5 + 4 * p]
                    if symbol in DERIVATION_POINTERS and source_target != "0000":
                        pointers.append((key, int(source_target[:2], 16),
                                         (DATA_FILES[target_pos], target),
                                         int(source_target[2:], 16)))
    for source, source_word, target, target_word in pointers:
        yield words[source][source_word - 1], words[target][target_word - 1]


def exception_forms():
    for name in ("adj.exc", "adv.exc", "noun.exc", "verb.exc"):
        with open(os.path.join(WORDNET, name), encoding="utf-8") as exceptions:
            for line in exceptions:
                form, *bases = line.split()
                for base in bases:
                    yield form, base


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: scripts/make_groups.py OUTPUT")
    output = sys.argv[1]
    versions = {name: package_version(name) for name in ("wordnet-base", "hunspell-en-us")}
    groups = Groups()
    parts_of_speech = {}
    links = sorted({(a, b) for a, b in wordnet_links(parts_of_speech)
                    if WORD.match(a) and WORD.match(b)})
    # Every word of either source is in some group, alone if nothing links it.
    for lemma in sorted(parts_of_speech):
        if WORD.match(lemma):
            groups.add(lemma)
    for entry in hunspell_entries():
        groups.add(entry)
    for entry, form in hunspell_forms(parts_of_speech):
        groups.add(entry)
        if WORD.match(form):
            groups.join(entry, form)
    for a, b in links:
        if len(a) >= 3 and len(b) >= 3:
            groups.join(a, b)
    for form, base in sorted(exception_forms()):
        if WORD.match(form) and WORD.match(base):
            groups.attach_irregular(form, base)

    listed = groups.groups()
    text = (
        "# Word groups for stemkit --evaluate, made by scripts/make_groups.py from\n"
        f"# wordnet-base {versions['wordnet-base']} and hunspell-en-us "
        f"{versions['hunspell-en-us']}: one group a line.\n"
        + "".join(" ".join(words) + "\n" for words in listed)
    ).encode("ascii")
    with open(output, "wb") as out:
        out.write(text)
    words = sum(len(words) for words in listed)
    print(f"make_groups: {words} words in {len(listed)} groups "
          f"({sum(1 for w in listed if len(w) > 1)} of more than one word), "
          f"{groups.refused} links refused by the guards", file=sys.stderr)
    print(f"{hashlib.sha256(text).hexdigest()}  {output}")


if __name__ == "__main__":
    main()
