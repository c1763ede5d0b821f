// createStemmer's protect and override lists against the stemkit program given the same lists
// as files, and the lists that createStemmer refuses.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

import { packageFile } from "../build-location.mjs";

const { createStemmer, fingerprint, stem, stemText } = await import(pathToFileURL(packageFile("stemkit.js")).href);

const repository = fileURLToPath(new URL("../../", import.meta.url));
const wordList = process.env.STEMKIT_WORDS ?? "/usr/share/dict/american-english-huge";
const program = [process.env.STEMKIT_PROGRAM, `${repository}build/release/filter/stemkit`]
  .filter(Boolean)
  .find((path) => existsSync(path));

// Lists with what matters in them: words in any case, a protected word also overridden (the
// override wins), stems longer than their words (one far longer), words of the word list's
// first letters and last, and a word that stems to another listed word's stem.
const protect = ["news", "Running", "ponies", "Mice", "aardvarks", "zyzzyvas"];
const overrides = {
  mice: "mouse",
  Geese: "goose",
  a: "b".repeat(300),
  ran: "run",
  aback: "abacus",
  connections: "connectivity",
};

const scratch = mkdtempSync(join(tmpdir(), "stemkit-lists-"));
after(() => rmSync(scratch, { recursive: true, force: true }));
const protectFile = join(scratch, "protect.txt");
const overrideFile = join(scratch, "overrides.txt");
writeFileSync(protectFile, `${protect.join("\n")}\n`);
writeFileSync(overrideFile, `${Object.entries(overrides).map(([word, to]) => `${word} => ${to}`).join("\n")}\n`);

const native = (args, input) => {
  assert.ok(program, "no build/release/filter/stemkit: run make web-test");
  return execFileSync(program, ["--protect", protectFile, "--override", overrideFile, ...args], {
    input,
    maxBuffer: 1 << 30,
  }).toString();
};
const jsonLines = (output) => output.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));

const listed = [...protect, ...Object.keys(overrides)];
const words = [
  ...readFileSync(wordList, "utf8").split("\n").filter((word) => word !== ""),
  ...listed,
  ...listed.map((word) => word.toUpperCase()),
];
const stemmer = createStemmer({ protect, overrides });

test("the stemmer with lists stems words as stemkit --words does with the same lists", () => {
  const expected = native(["--words"], `${words.join("\n")}\n`).split("\n").slice(0, -1);
  assert.deepEqual(stemmer.stemWords(words), expected);
  // stem: the same, but null for a word that is rejected.
  const wrong = words.filter((word, i) => stemmer.stem(word) !== (/^[A-Za-z]+$/.test(word) ? expected[i] : null));
  assert.deepEqual(wrong, []);
});

test("stemText and conflationClasses with lists agree with stemkit --text and --classes", () => {
  const text = `${words.join(" ")}\r\nThe news: Mice ran, a café; GEESE and “ponies”.`;
  assert.equal(stemmer.stemText(text), native(["--text"], text));
  assert.deepEqual(stemmer.conflationClasses(text), jsonLines(native(["--classes", "--text", "--json"], text)));
});

test("explain tells which list decided, as stemkit --explain --json does", () => {
  const sample = [...listed, "MICE", "running", "ran", "connected", "don't"];
  const expected = jsonLines(native(["--explain", "--refused", "--json"], sample.join("\n")));
  const names = { [protectFile]: "protect", [overrideFile]: "overrides" };
  sample.forEach((word, i) => {
    const { skipped, ...ours } = stemmer.explain(word);
    if (expected[i].list) expected[i].list.file = names[expected[i].list.file];
    assert.deepEqual(ours, expected[i], word);
  });
  assert.deepEqual(stemmer.explain("mice").list, { kind: "override", file: "overrides", line: 1 });
  assert.deepEqual(stemmer.explain("NEWS").list, { kind: "protected", file: "protect", line: 1 });
});

test("lists belong to their stemmer: the module's own functions and other stemmers have none", () => {
  const other = createStemmer({ overrides: new Map([["news", "paper"]]) });
  const cases = [
    // function, word or text, without lists, with `stemmer`'s, with `other`'s
    ["stem", "news", "new", "news", "paper"],
    ["stem", "Mice", "mice", "mouse", "mice"],
    ["stemText", "News of Mice", "new of mice", "news of mouse", "paper of mice"],
  ];
  const plain = { stem, stemText };
  for (const [name, input, alone, withLists, withOther] of cases) {
    assert.deepEqual(
      [plain[name](input), stemmer[name](input), other[name](input)],
      [alone, withLists, withOther],
      `${name}(${JSON.stringify(input)})`,
    );
  }
  // No lists at all is the module's stemmer.
  assert.equal(createStemmer({}).stem("news"), "new");
  assert.equal(createStemmer({ protect: [], overrides: {} }).stemText("News"), "new");
});

test("lists that are not lists of words are refused with a TypeError that says why", () => {
  const cases = [
    // options, what the message says
    ["news", /takes an object/],
    [null, /takes an object/],
    [{ protect: "news" }, /protect must be an array of words, not a string/],
    [{ protect: ["news", "don't"] }, /protect\[1\] is "don't", not one word of the letters A-Z and a-z/],
    [{ protect: [""] }, /protect\[0\] is "", not one word/],
    [{ protect: [7] }, /protect\[0\] is a number, not one word/],
    [{ protect: ["café"] }, /protect\[0\] is "café"/],
    [{ overrides: ["ab"] }, /overrides must be an object or a Map/],
    [{ overrides: "a => b" }, /overrides must be an object or a Map/],
    [{ overrides: { "new york": "ny" } }, /a word of overrides is "new york", not one word/],
    [{ overrides: { mice: "mo use" } }, /the stem of mice is "mo use", not one word/],
    [{ overrides: { mice: "" } }, /the stem of mice is "", not one word/],
    [{ overrides: { mice: 3 } }, /the stem of mice is a number/],
    [{ overrides: { Mice: "mouse", mice: "mices" } }, /"mice" is overridden to both "mouse" and "mices"/],
  ];
  for (const [options, message] of cases) {
    assert.throws(() => createStemmer(options), { name: "TypeError", message }, JSON.stringify(options));
  }
  // The same word in two cases with one stem is one override, as in a list file.
  assert.equal(createStemmer({ overrides: { Mice: "mouse", mice: "MOUSE" } }).stem("MICE"), "mouse");
});

test("fingerprints are those of stemkit --fingerprint, and follow what the lists decide", () => {
  assert.ok(program, "no build/release/filter/stemkit: run make web-test");
  const plain = execFileSync(program, ["--fingerprint"]).toString();
  assert.match(plain, /^sk1-[0-9a-f]{16}\n$/);
  assert.equal(`${fingerprint()}\n`, plain);
  assert.equal(`${stemmer.fingerprint()}\n`, native(["--fingerprint"]));
  const cases = [
    // lists, whether they give stemmer's fingerprint
    [{ protect: [...protect].reverse(), overrides: Object.fromEntries(Object.entries(overrides).reverse()) }, true],
    [{ protect: protect.map((word) => word.toUpperCase()), overrides }, true],
    [{ protect, overrides: { ...overrides, mice: "mice" } }, false],
    [{ protect: protect.slice(1), overrides }, false],
    [{}, false],
  ];
  for (const [lists, same] of cases) {
    assert.equal(createStemmer(lists).fingerprint() === stemmer.fingerprint(), same, JSON.stringify(lists));
  }
  assert.equal(createStemmer({}).fingerprint(), fingerprint());
});
