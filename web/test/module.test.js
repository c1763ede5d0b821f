// The WebAssembly module against the native stemmer, and the text rule on its edge cases.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { test } from "node:test";

import { packageFile } from "../build-location.mjs";

const {
  conflationClasses,
  createStemkit,
  explain,
  ruleTables,
  segments,
  stem,
  stemText,
  stemTextBytes,
  stemWords,
} = await import(pathToFileURL(packageFile("stemkit.js")).href);

const repository = fileURLToPath(new URL("../../", import.meta.url));
const wordList = process.env.STEMKIT_WORDS ?? "/usr/share/dict/american-english-huge";

// A native program of the repository's build: `variable` names it, else release, else debug.
function findProgram(variable, path) {
  const candidates = [
    process.env[variable],
    `${repository}build/release/${path}`,
    `${repository}build/debug/${path}`,
  ].filter(Boolean);
  const found = candidates.find((candidate) => existsSync(candidate));
  assert.ok(found, `no ${path} built (looked at ${candidates.join(", ")}); run make test`);
  return found;
}
const findQueryProgram = () => findProgram("STEMKIT_QUERY", "query/stemkit-query");
const stemkitProgram = (args, input) =>
  execFileSync(findProgram("STEMKIT_PROGRAM", "filter/stemkit"), args, { input, maxBuffer: 1 << 30 });
const nativeText = (bytes) => stemkitProgram(["--text"], bytes);
const jsonLines = (output) =>
  output.toString().split("\n").filter((line) => line !== "").map((line) => JSON.parse(line));

// Feeds every word to stemkit-query and returns its answers: the stem, or null if rejected.
function nativeStems(words) {
  return new Promise((resolve, reject) => {
    const child = spawn(findQueryProgram(), [], { stdio: ["pipe", "pipe", "inherit"] });
    const chunks = [];
    child.stdout.on("data", (chunk) => chunks.push(chunk));
    child.on("error", reject);
    child.on("close", (status) => {
      if (status !== 0) return reject(new Error(`stemkit-query exited with ${status}`));
      // One prompt per line read, and one more for the end of input.
      const answers = Buffer.concat(chunks).toString("latin1").split("Query-> ").slice(1, -1);
      resolve(answers.map((answer) => answer.match(/^Stemmed word: ([a-z]*)\n$/)?.[1] ?? null));
    });
    child.stdin.end(words.map((word) => `${word}\n`).join(""));
  });
}

const mismatches = (pairs) =>
  pairs
    .slice(0, 20)
    .map(([word, expected, actual]) => `  ${JSON.stringify(word)}: expected ${expected}, got ${actual}`)
    .join("\n");

test("stem agrees with stemkit-query on every word of the word list", async () => {
  assert.ok(existsSync(wordList), `${wordList} is missing: apt-get install wamerican-huge`);
  const words = readFileSync(wordList, "utf8").split("\n").filter((word) => word !== "");
  const expected = await nativeStems(words);
  assert.equal(expected.length, words.length, "stemkit-query answered every line");
  const wrong = [];
  words.forEach((word, i) => {
    const actual = stem(word);
    if (actual !== expected[i]) wrong.push([word, expected[i], actual]);
  });
  assert.equal(wrong.length, 0, `${wrong.length} of ${words.length} words differ:\n${mismatches(wrong)}`);
});

// The stems of `words` (ASCII letters alone) by stemkit --words, which takes words of any length.
const nativeWordStems = (words) => stemkitProgram(["--words"], words.join("\n")).toString("latin1").split("\n");

test("stem agrees with stemkit --words wherever the word's stem is made from it differently", () => {
  // Stems made from the word (a slice of it, a slice and letters of the module's, letters
  // alone) and compared with it in the module 8 bytes at a time, 16 of them kept aside: a
  // capital at every place, words around 8 and 16 letters and 2^15, where stem hands the word
  // to the module another way.
  const bases = ["running", "happy", "sing", "s", "is", "agreed", "abcdefgh", "abcdefghing",
    "abcdefghabcdefgh", "abcdefghabcdefgs", "abcdefghabcdefghs", "generalizations",
    "internationalizations", "conditionally"];
  const words = [];
  for (const base of bases) {
    words.push(base, base.toUpperCase());
    for (let i = 0; i < base.length; i += 1) {
      words.push(base.slice(0, i) + base[i].toUpperCase() + base.slice(i + 1));
    }
  }
  for (const size of [2 ** 15 - 2, 2 ** 15 - 1, 2 ** 15, 2 ** 15 + 1]) {
    words.push(`${"b".repeat(size - 3)}ing`, `B${"b".repeat(size - 4)}ing`, `${"b".repeat(size - 4)}ING`);
  }
  const expected = nativeWordStems(words);
  const wrong = [];
  words.forEach((word, i) => {
    const actual = stem(word);
    if (actual !== expected[i]) wrong.push([word.slice(0, 40), expected[i].slice(0, 40), actual?.slice(0, 40)]);
  });
  assert.equal(wrong.length, 0, `${wrong.length} of ${words.length} words differ:\n${mismatches(wrong)}`);
});

test("explain retraces stem on every word of the word list", () => {
  const words = readFileSync(wordList, "utf8").split("\n").filter((word) => word !== "");
  const rows = new Map();
  for (const table of ruleTables()) {
    for (const row of table.rows) rows.set(row.rule, { table: table.name, ...row });
  }
  const wrong = [];
  for (const word of words) {
    const trace = explain(word);
    if (trace.stem !== stem(word)) wrong.push([word, stem(word), trace.stem]);
    if (!trace.accepted) continue;
    // Each step rewrites the word before it by its own row.
    let current = word.toLowerCase();
    for (const step of trace.steps) {
      const row = rows.get(step.rule);
      const rewritten = current.slice(0, current.length - row.suffix.length) + row.replacement;
      if (row.table !== step.table || !current.endsWith(row.suffix) || step.word !== rewritten) {
        wrong.push([word, `${current} by rule ${step.rule} to ${rewritten}`, step.word]);
      }
      current = step.word;
    }
    if (current !== trace.stem) wrong.push([word, `last step ending at ${trace.stem}`, current]);
  }
  assert.equal(wrong.length, 0, `${wrong.length} traces are wrong:\n${mismatches(wrong)}`);
});

test("explain tells what stemkit --explain --refused --json tells, on every word of the list", () => {
  const words = readFileSync(wordList, "utf8").split("\n").filter((word) => word !== "");
  const native = jsonLines(stemkitProgram(["--explain", "--refused", "--json"], words.join("\n")));
  assert.equal(native.length, words.length);
  const wrong = [];
  words.forEach((word, i) => {
    const { skipped, ...ours } = explain(word);
    assert.ok(Array.isArray(skipped));
    if (JSON.stringify(ours) !== JSON.stringify(native[i])) {
      wrong.push([word, JSON.stringify(native[i]), JSON.stringify(ours)]);
    }
  });
  assert.equal(wrong.length, 0, `${wrong.length} explanations differ:\n${mismatches(wrong)}`);
});

test("conflationClasses lists what stemkit --classes --text --json lists", () => {
  const text = `${readFileSync(wordList, "utf8")}\nThe Connected connections were connecting; runs RUN ran.\n`;
  const native = jsonLines(stemkitProgram(["--classes", "--text", "--json"], text));
  assert.deepEqual(conflationClasses(text), native);
  assert.deepEqual(conflationClasses("Cats cat the cats; café"), [
    { stem: "cat", total: 3, words: [{ word: "cats", count: 2 }, { word: "cat", count: 1 }] },
    { stem: "the", total: 1, words: [{ word: "the", count: 1 }] },
  ]);
});

test("stemWords agrees with stemkit --words on every word of the word list", () => {
  const words = readFileSync(wordList, "utf8").split("\n").filter((word) => word !== "");
  const native = stemkitProgram(["--words"], `${words.join("\n")}\n`).toString().split("\n").slice(0, -1);
  const stems = stemWords(words);
  assert.equal(stems.length, words.length);
  const wrong = [];
  words.forEach((word, i) => {
    if (stems[i] !== native[i]) wrong.push([word, native[i], stems[i]]);
  });
  assert.equal(wrong.length, 0, `${wrong.length} of ${words.length} words differ:\n${mismatches(wrong)}`);
});

test("stemWords stems what stem stems and gives back every other word as it is", () => {
  const cases = [
    // word, its stem or the word itself
    ["running", "run"],
    ["Generalizations", "gener"],
    ["run", "run"], // its own stem
    ["Run", "run"], // its own stem but for the capital
    ["happy", "happi"], // as long as its stem
    [`${"ba".repeat(150)}ing`, "ba".repeat(150)], // a stem longer than 254 letters
    ["Ba".repeat(127), "ba".repeat(127)], // and one of 254
    [`B${"ab".repeat(126)}`, `b${"ab".repeat(126)}`], // 253, the longest told in a byte
    // Stems an earlier word has, which the module hands back by that word's index...
    ["Connections", "connect"],
    ["connect", "connect"],
    ["CONNECTING", "connect"],
    ["Internationalizations", "internation"],
    ["INTERNATIONALIZE", "internation"],
    // ...and stems alike in their first 8 or 16 letters, or up to the last of 16 or 17.
    ["Abcdefgz", "abcdefgz"],
    ["abcdefgq", "abcdefgq"],
    ["Abcdefghabcdefgh", "abcdefghabcdefgh"],
    ["abcdefghabcdefgx", "abcdefghabcdefgx"],
    ["Abcdefghabcdefghq", "abcdefghabcdefghq"],
    ["abcdefghabcdefghz", "abcdefghabcdefghz"],
    ["Abcdefghabcdefghz", "abcdefghabcdefghz"],
    ["ba".repeat(150), "ba".repeat(150)],
    ["", ""],
    ["don't", "don't"],
    ["café", "café"],
    ["a\nb", "a\nb"], // a line feed, the batch's own separator
    ["a\0b", "a\0b"],
    ["x\ud800", "x\ud800"], // a lone surrogate
    ["😀", "😀"],
  ];
  const words = cases.map(([word]) => word);
  const expected = cases.map(([, stemmed]) => stemmed);
  assert.deepEqual(stemWords(words), expected);
  // Each word alone, and more words than one crossing takes.
  for (const [word, stemmed] of cases) assert.equal(stemWords([word])[0], stemmed, JSON.stringify(word));
  const many = Array.from({ length: 150000 }, (_, i) => words[i % words.length]);
  const stems = stemWords(many);
  const wrong = [];
  many.forEach((word, i) => {
    if (stems[i] !== expected[i % words.length]) wrong.push([word, expected[i % words.length], stems[i]]);
  });
  assert.equal(wrong.length, 0, `${wrong.length} words differ:\n${mismatches(wrong)}`);
  assert.deepEqual(stemWords([]), []);
});

test("explain records refused rows with their reason", () => {
  const cases = [
    // word, rule refused, reason, stem judged, guard
    ["sing", 107, "guard", "s", "has_vowel"],
    ["feed", 105, "floor", "f", null],
  ];
  for (const [word, rule, reason, judged, guard] of cases) {
    const refusal = explain(word).refused.find((row) => row.rule === rule);
    assert.ok(refusal, `${word}: rule ${rule} refused`);
    assert.deepEqual(
      [refusal.reason, refusal.stem, refusal.guard],
      [reason, judged, guard],
      `${word}: rule ${rule}`,
    );
  }
});

test("explain marks the tables a word never reaches", () => {
  const cases = [
    ["running", []],
    ["cats", ["inflection_repair_rules"]],
    ["is", ruleTables().map((table) => table.name)],
  ];
  for (const [word, skipped] of cases) {
    assert.deepEqual(explain(word).skipped, skipped, word);
  }
  assert.deepEqual(
    explain("running").steps.map((step) => [step.table, step.rule, step.word]),
    [
      ["inflection_rules", 107, "runn"],
      ["inflection_repair_rules", 116, "run"],
    ],
  );
});

test("words holding anything but ASCII letters are rejected", () => {
  // š and Ł: code units whose low byte is a letter ("a", "A").
  for (const word of ["café", "don't", "a b", "a\0b", "x1", "ＡＢ", "\u0161", "abcdefghijklmno\u0141"]) {
    assert.equal(stem(word), null, JSON.stringify(word));
    assert.equal(explain(word).accepted, false, JSON.stringify(word));
  }
  assert.equal(explain("don't").reason, `holds a byte that is not an ASCII letter: byte 4 is "'"`);
  assert.equal(stem(""), "");
  assert.equal(stem("Generalizations"), "gener");
});

test("stemText replaces each word of ASCII letters by its stem and copies all else", () => {
  const cases = [
    ["“running”", "“run”"],
    ["ponies’", "poni’"],
    ["café", "café"],
    ["I'M RUNNING", "i'm run"],
    ["cats123dogs", "cat123dog"],
    ["cafe\u0301s", "cafe\u0301s"], // a combining mark keeps the word whole
    ["日本running", "日本running"],
    ["ponies😀cats", "poni😀cat"],
    ["ponies٣cats", "poni٣cat"], // a digit of another script separates words
    ["ponies\u00a0cats", "poni\u00a0cat"],
    ["\ufeffrunning", "\ufeffrun"], // a byte-order mark is copied, at the start too
    ["", ""],
  ];
  for (const [text, expected] of cases) {
    assert.equal(stemText(text), expected, JSON.stringify(text));
  }
});

test("a carriage return right before a line feed is dropped wherever the first one lies", () => {
  // The module looks for a text's first carriage return sixteen bytes at a time, then byte by
  // byte: one at every place of the first blocks and the bytes after them, and a lone one
  // after it, which stays.
  for (let at = 0; at <= 40; at += 1) {
    const text = `${"-".repeat(at)}\r\n-\r-\r\n`;
    const expected = `${"-".repeat(at)}\n-\r-\n`;
    assert.equal(stemText(text), expected, `first at ${at}`);
    assert.equal(Buffer.from(stemTextBytes(Buffer.from(text))).toString(), expected, `bytes, first at ${at}`);
    assert.equal(stemText(`${"-".repeat(at)}\r-`), `${"-".repeat(at)}\r-`, `lone at ${at}`);
  }
});

test("stemTextBytes agrees with stemkit --text on the word list read as text", () => {
  const list = readFileSync(wordList);
  // Ends in a line feed: the program ends its output with one, stemText adds none.
  const bytes = Buffer.concat([list, Buffer.from("Ponies\r\nran\r\r\n\r\n")]);
  assert.ok(Buffer.from(stemTextBytes(bytes)).equals(nativeText(bytes)));
});

test("every code point separates or joins words as in stemkit --text", () => {
  // One line a code point, between two words: "cats<c>ponies". The module reads the
  // library's table of letters and marks, as stemkit does, so every line is the program's.
  const lines = [];
  for (let codePoint = 0x80; codePoint <= 0x10ffff; codePoint += 1) {
    if (codePoint < 0xd800 || codePoint > 0xdfff) lines.push(`cats${String.fromCodePoint(codePoint)}ponies`);
  }
  const input = Buffer.from(`${lines.join("\n")}\n`);
  const ours = Buffer.from(stemTextBytes(input)).toString().split("\n");
  const native = nativeText(input).toString().split("\n");
  const wrong = [];
  lines.forEach((line, i) => {
    if (ours[i] !== native[i]) wrong.push([line, `${native[i]} (stemkit --text)`, ours[i]]);
  });
  assert.equal(wrong.length, 0, `${wrong.length} code points differ:\n${mismatches(wrong)}`);
  // Letters and marks join the words; anything else parts them.
  assert.equal(stemText("cats\u00e9ponies cats\u0301ponies cats\u2014ponies"), "cats\u00e9ponies cats\u0301ponies cat\u2014poni");
});

test("bytes that are not UTF-8 belong to the word they touch", () => {
  const cases = [
    [[0x63, 0x61, 0x74, 0x73, 0xff, 0x20, 0x64, 0x6f, 0x67, 0x73], "cats\xff dog"],
    [[0x20, 0xed, 0xa0, 0x80, 0x20], " \xed\xa0\x80 "], // an encoded surrogate
    [[0xc0, 0xaf, 0x63, 0x61, 0x74, 0x73], "\xc0\xafcats"], // an overlong "/"
    [[0x63, 0x61, 0x74, 0x73, 0x20, 0xe2, 0x80], "cat \xe2\x80"], // cut short at the end
  ];
  for (const [bytes, expected] of cases) {
    const output = stemTextBytes(Uint8Array.from(bytes));
    assert.equal(Buffer.from(output).toString("latin1"), expected, JSON.stringify(bytes));
  }
});

test("segments cover the text and its stemmed output exactly", () => {
  const text = "“Running” ponies’ café,\r\n naïve RUNNERS!\r\r\n";
  const runs = segments(text);
  assert.equal(runs.map((run) => run.text).join(""), text);
  assert.equal(runs.map((run) => run.output).join(""), stemText(text));
  assert.deepEqual(
    runs.filter((run) => run.kind !== "other").map((run) => [run.kind, run.text, run.output]),
    [
      ["word", "Running", "run"],
      ["word", "ponies", "poni"],
      ["kept", "café", "café"],
      ["kept", "naïve", "naïve"],
      ["word", "RUNNERS", "runner"],
    ],
  );
});

test("arguments of the wrong type are refused", () => {
  assert.throws(() => stem(5), TypeError);
  assert.throws(() => stemText(null), TypeError);
  assert.throws(() => explain(undefined), TypeError);
  assert.throws(() => stemTextBytes("text"), TypeError);
  assert.throws(() => stemWords("running"), TypeError);
  assert.throws(() => stemWords(["running", 5]), { name: "TypeError", message: /word 1 must be a string/ });
});

test("a string that is not well-formed UTF-16 is refused by the text functions and explain", () => {
  const texts = [
    // text, index of its first lone surrogate, that surrogate
    ["\ud800", 0, "D800"],
    ["cats\udc00dogs", 4, "DC00"],
    ["😀 ponies \ud83d", 10, "D83D"], // a high surrogate at the end, after a whole pair
    ["\ude00\ud83d", 0, "DE00"], // a pair in the wrong order
  ];
  for (const [text, index, unit] of texts) {
    const message = new RegExp(`not well-formed UTF-16: a lone surrogate U\\+${unit} at index ${index}$`);
    for (const call of [stemText, segments, conflationClasses, explain]) {
      assert.throws(() => call(text), { name: "TypeError", message }, `${call.name}(${JSON.stringify(text)})`);
    }
    // A lone surrogate is not one of the letters A-Z, a-z: the word is rejected, as it is.
    assert.equal(stem(text), null, JSON.stringify(text));
    assert.deepEqual(stemWords([text, "running"]), [text, "run"], JSON.stringify(text));
  }
  assert.equal(stemText("😀 running"), "😀 run"); // a pair is one code point
});

test("a text in pieces of any size gives what it gives whole", async () => {
  const list = readFileSync(wordList, "utf8");
  // Byte-order marks here and there, so that some piece's output starts with one.
  const text = `${list.slice(0, 200000)}\r\n“Running” \ufeffponies’ \ufeff\ufeffcafé\r\r\n naïve 😀RUNNERS\ufeff\r`;
  const bytes = new TextEncoder().encode(text);
  const expected = [stemText(text), Buffer.from(stemTextBytes(bytes)), conflationClasses(text)];
  for (const pieceSize of [4, 5, 7, 64, 1000]) {
    const pieces = await createStemkit(readFileSync(packageFile("stemkit.wasm")), { pieceSize });
    assert.equal(pieces.stemText(text), expected[0], `stemText, pieces of ${pieceSize}`);
    assert.ok(Buffer.from(pieces.stemTextBytes(bytes)).equals(expected[1]), `stemTextBytes, pieces of ${pieceSize}`);
    assert.deepEqual(pieces.conflationClasses(text), expected[2], `conflationClasses, pieces of ${pieceSize}`);
  }
  // A lone surrogate in a later piece fails the call; the next text starts afresh.
  const pieces = await createStemkit(readFileSync(packageFile("stemkit.wasm")), { pieceSize: 4 });
  for (const call of [pieces.stemText, pieces.conflationClasses]) {
    assert.throws(() => call("running ponies \ud800 cats"), { name: "TypeError", message: /at index 15$/ });
  }
  assert.equal(pieces.stemText("cats running"), "cat run");
  assert.deepEqual(pieces.conflationClasses("cats"), [{ stem: "cat", total: 1, words: [{ word: "cats", count: 1 }] }]);
  for (const pieceSize of [0, 3, 2.5, 2 ** 29, "1000"]) {
    await assert.rejects(createStemkit(undefined, { pieceSize }), RangeError, String(pieceSize));
  }
});

test("the module imports nothing", () => {
  const module = new WebAssembly.Module(readFileSync(packageFile("stemkit.wasm")));
  assert.deepEqual(WebAssembly.Module.imports(module), []);
});

test("createStemkit makes an instance from the module's bytes", async () => {
  const bytes = readFileSync(packageFile("stemkit.wasm"));
  const other = await createStemkit(bytes);
  assert.equal(other.stem("hopping"), "hop");
  assert.equal(other.stemText("hopping mad"), "hop mad");
});
