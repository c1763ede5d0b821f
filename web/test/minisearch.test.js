// MiniSearch, the real package from npm (a devDependency), with stemkit's stem as its
// processTerm at index and query time: a query finds the documents that hold another form of
// its words. MiniSearch itself changes no word but by the processTerm it is given.
import assert from "node:assert/strict";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import MiniSearch from "minisearch";

import { packageFile } from "../build-location.mjs";

const { createStemmer, stem } = await import(pathToFileURL(packageFile("stemkit.js")).href);

const documents = [
  { id: 1, text: "She runs every morning before work." },
  { id: 2, text: "The connection was lost twice." },
  { id: 3, text: "Ponies graze in the meadow; a pony sleeps." },
  { id: 4, text: "Generalizations about mice are rarely useful." },
  { id: 5, text: "Breaking news: the café reopens." },
];

// A word stemkit rejects (café, don't) is indexed as MiniSearch would index it.
const processTermWith =
  (stemOf) =>
  (term) =>
    stemOf(term) ?? term.toLowerCase();

function index(processTerm) {
  const search = new MiniSearch({ fields: ["text"], processTerm });
  search.addAll(documents);
  return (query) => search.search(query).map(({ id }) => id).sort();
}

test("a search through stemkit's stems finds the documents that hold other forms of its words", () => {
  const search = index(processTermWith(stem));
  const plain = index((term) => term.toLowerCase());
  const cases = [
    // query, documents found with stems, and without them
    ["running", [1], []],
    ["RUN", [1], []],
    ["connected", [2], []],
    ["connections", [2], []],
    ["pony", [3], [3]],
    ["ponies", [3], [3]],
    ["general", [4], []],
    ["café", [5], [5]], // rejected by stemkit: kept as MiniSearch keeps it
    ["new", [5], []],
    ["walking", [], []],
  ];
  for (const [query, found, foundPlain] of cases) {
    assert.deepEqual([search(query), plain(query)], [found, foundPlain], query);
  }
});

test("a stemmer's lists reach the index: a protected word is only found as itself", () => {
  // An override names the stem that the other forms get: mouse stems to "mous".
  const search = index(processTermWith(createStemmer({ protect: ["news"], overrides: { mice: "mous" } }).stem));
  const cases = [
    // query, documents found
    ["news", [5]],
    ["new", []],
    ["mouse", [4]],
    ["MICE", [4]],
  ];
  for (const [query, found] of cases) assert.deepEqual(search(query), found, query);
});
