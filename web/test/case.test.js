// stemText(text, {keepCase: true}) and displayForms(text) against `stemkit --text --keep-case`
// and `stemkit --display-forms` on the same input, with and without lists, whole and in pieces.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

import { packageFile } from "../build-location.mjs";

const { createStemkit, createStemmer, displayForms, stemText, stemTextBytes } = await import(
  pathToFileURL(packageFile("stemkit.js")).href
);

const repository = fileURLToPath(new URL("../../", import.meta.url));
const wordList = process.env.STEMKIT_WORDS ?? "/usr/share/dict/american-english-huge";
const program = [process.env.STEMKIT_PROGRAM, `${repository}build/release/filter/stemkit`, `${repository}build/debug/filter/stemkit`]
  .filter(Boolean)
  .find((path) => existsSync(path));
const native = (args, input) => {
  assert.ok(program, "no stemkit program built; run make web-test");
  return execFileSync(program, args, { input, maxBuffer: 1 << 30 }).toString();
};
const nativeForms = (args, input) =>
  native(["--display-forms", ...args], input)
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => {
      const [stem, form, count] = line.split("\t");
      return { stem, form, count: Number(count) };
    });

const scratch = mkdtempSync(join(tmpdir(), "stemkit-case-"));
after(() => rmSync(scratch, { recursive: true, force: true }));
// A protected word, an override to a longer stem and one whose word is in capitals.
const lists = { protect: ["News", "ponies"], overrides: { mice: "mouse", GEESE: "goose", a: "bbbb" } };
const listFiles = ["--protect", join(scratch, "protect.txt"), "--override", join(scratch, "overrides.txt")];
writeFileSync(listFiles[1], "News\nponies\n");
writeFileSync(listFiles[3], "mice => mouse\nGEESE => goose\na => bbbb\n");

// Words in every case, in texts of each kind of character around them.
const texts = [
  "Running RUNNING running RuNNing",
  "The PONIES were Running.",
  "I A a x9CATS DON'T Don't",
  "café CAFÉS Generalizations",
  "Ελληνικά ΚΑΛΗΜΕΡΑ Ponies RUNS",
  "😀 FLIES\r\nFlies\r\nNEWS News MICE Mice GEESE geese A a\r",
  "",
];
const wordListText = readFileSync(wordList, "utf8");
// The word list three times over: as it is, in capitals, capitalised.
const longText = [
  wordListText,
  wordListText.toUpperCase(),
  wordListText.replace(/^./gm, (first) => first.toUpperCase()),
].join("\n");

test("stemText with keepCase writes what stemkit --text --keep-case writes", () => {
  const stemmer = createStemmer(lists);
  for (const text of [...texts, longText]) {
    const shown = JSON.stringify(text.slice(0, 40));
    const expected = native(["--text", "--keep-case"], text);
    assert.equal(stemText(text, { keepCase: true }), expected, shown);
    assert.equal(Buffer.from(stemTextBytes(Buffer.from(text), { keepCase: true })).toString(), expected, shown);
    assert.equal(stemText(text, { keepCase: false }), native(["--text"], text), shown);
    assert.equal(stemText(text, {}), stemText(text), shown);
    assert.equal(stemmer.stemText(text, { keepCase: true }), native(["--text", "--keep-case", ...listFiles], text), shown);
  }
});

test("keepCase holds across pieces and only for the call that asks for it", async () => {
  const text = `${longText.slice(0, 100000)} “Running” CAFÉ RUNNERS\r`;
  const expected = native(["--text", "--keep-case"], text);
  for (const pieceSize of [4, 7, 1000]) {
    const pieces = await createStemkit(readFileSync(packageFile("stemkit.wasm")), { pieceSize });
    assert.equal(pieces.stemText(text, { keepCase: true }), expected, `pieces of ${pieceSize}`);
    assert.equal(pieces.stemText("RUNNING Ponies"), "run poni", `pieces of ${pieceSize}, afterwards`);
  }
});

test("stemText refuses options that are not {keepCase: true or false}", () => {
  for (const options of ["keepCase", true, null, { keepCase: 1 }, { keepCase: "yes" }]) {
    assert.throws(() => stemText("Running", options), { name: "TypeError", message: /^stemkit: stemText/ }, String(options));
    assert.throws(() => stemTextBytes(Buffer.from("Running"), options), { name: "TypeError" }, String(options));
  }
});

test("displayForms lists what stemkit --display-forms lists", () => {
  const stemmer = createStemmer(lists);
  for (const text of [...texts, "The ponies ran. A pony runs; ponies run.", longText]) {
    const shown = JSON.stringify(text.slice(0, 40));
    assert.deepEqual(displayForms(text), nativeForms([], text), shown);
    assert.deepEqual(stemmer.displayForms(text), nativeForms(listFiles, text), shown);
  }
  assert.deepEqual(displayForms("The ponies ran. A pony runs; ponies run."), [
    { stem: "a", form: "a", count: 1 },
    { stem: "poni", form: "ponies", count: 3 },
    { stem: "ran", form: "ran", count: 1 },
    { stem: "run", form: "run", count: 2 },
    { stem: "the", form: "the", count: 1 },
  ]);
});

test("displayForms of a text in pieces is that of the whole text", async () => {
  const text = `${wordListText.slice(0, 100000)} Running RUNNERS café`;
  const expected = displayForms(text);
  for (const pieceSize of [4, 7, 1000]) {
    const pieces = await createStemkit(readFileSync(packageFile("stemkit.wasm")), { pieceSize });
    assert.deepEqual(pieces.displayForms(text), expected, `pieces of ${pieceSize}`);
  }
  assert.throws(() => displayForms("running \ud800"), { name: "TypeError", message: /lone surrogate U\+D800 at index 8$/ });
  assert.throws(() => displayForms(["running"]), { name: "TypeError" });
});
