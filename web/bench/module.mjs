// One measurement of the WebAssembly module, in this process, printed as "name value" lines;
// web/bench/run.sh runs it beside the native programs and compares.
//
//   node web/bench/module.mjs words VOCABULARY   stemWords and stem(word), ns per word
//   node web/bench/module.mjs text TEXT          stemText, seconds, then its stages
//   node web/bench/module.mjs classes TEXT       conflationClasses, seconds and memory added
//
// Times are taken after the file is read and decoded, around the call alone.
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import { pathToFileURL } from "node:url";

import { packageFile } from "../build-location.mjs";

const [mode, path] = process.argv.slice(2);
if (!["words", "text", "classes"].includes(mode) || !path) {
  console.error("usage: node web/bench/module.mjs words|text|classes FILE");
  process.exit(2);
}
const stemkit = await import(pathToFileURL(packageFile("stemkit.js")).href);

const seconds = (run) => {
  const start = performance.now();
  const value = run();
  return [(performance.now() - start) / 1000, value];
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The median of several passes, in ns per word, after passes that are not counted: until the
// engine's optimising compilers have run, on JavaScript and on the module's functions (V8
// compiles WebAssembly quickly first and better later, on another thread), a pass takes up
// to twice as long, and how many passes that lasts differs between processes.
const warmUpPasses = 4;
function nanosecondsPerWord(words, pass, passes = 7) {
  const times = [];
  for (let i = 0; i < warmUpPasses + passes; i += 1) {
    const time = seconds(() => pass(words))[0];
    if (i >= warmUpPasses) times.push(time);
  }
  return (median(times) * 1e9) / words.length;
}

// The module's own C functions, for the stages of stem(word): the copy into the module's
// memory, the crossing with stem_word, and the copy of the stem out.
async function rawModule() {
  const { instance } = await WebAssembly.instantiate(readFileSync(packageFile("stemkit.wasm")), {});
  instance.exports.__wasm_call_ctors?.();
  return instance.exports;
}

// stemText taken apart, as stemkit.js does it, on a fresh instance of the module (the same
// compiled code, an empty stem cache): each piece of the string encoded into the module's
// memory, the module's text rule on it, its output decoded, and the pieces' strings joined.
// Seconds summed over the pieces; the memory's size before and after, in MiB.
const isHighSurrogate = (unit) => unit >= 0xd800 && unit <= 0xdbff;

async function textStages(text, expected) {
  const wasm = await rawModule();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  const pieceSize = 1 << 20;
  const memoryBefore = wasm.memory.buffer.byteLength;
  const spent = { encode: 0, module: 0, decode: 0, join: 0 };
  const timed = (stage, run) => {
    const [time, value] = seconds(run);
    spent[stage] += time;
    return value;
  };
  const pointer = wasm.stemkit_input(3 * pieceSize) >>> 0;
  const pieces = [];
  for (let at = 0, end = 0; at < text.length; at = end) {
    end = Math.min(at + pieceSize, text.length);
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end -= 1; // as stemkit.js
    const piece = text.substring(at, end);
    const flags = (at === 0 ? 1 : 0) | (end === text.length ? 2 : 0);
    const { written } = timed("encode", () =>
      encoder.encodeInto(piece, new Uint8Array(wasm.memory.buffer, pointer, 3 * pieceSize)),
    );
    const size = timed("module", () => wasm.stemkit_stem_text(written, flags) >>> 0);
    pieces.push(timed("decode", () =>
      decoder.decode(new Uint8Array(wasm.memory.buffer, wasm.stemkit_text_data() >>> 0, size)),
    ));
  }
  const output = timed("join", () => pieces.join(""));
  if (output !== expected) throw new Error("web/bench: the stages' output differs from stemText's");
  const stages = {};
  for (const [stage, time] of Object.entries(spent)) stages[`${stage}_seconds`] = time.toFixed(4);
  stages.memory_mebibytes = `${(memoryBefore / 2 ** 20).toFixed(1)}->${(wasm.memory.buffer.byteLength / 2 ** 20).toFixed(1)}`;
  return stages;
}

// A word of up to 16 letters as stem(word) hands it to the module: checked, and four code
// units to a number, the first in the low byte. Returns the word's length, or -1 when it holds
// anything but A-Z, a-z.
const notLetter = (unit) => ((unit | 0x20) - 0x61) >>> 0 > 25;
const numbers = new Int32Array(4);
const pack = (word) => {
  const length = word.length;
  let first = 0;
  let i = 0;
  for (; i < length && i < 4; i += 1) {
    const unit = word.charCodeAt(i);
    if (notLetter(unit)) return -1;
    first |= unit << (i << 3);
  }
  let second = 0;
  for (; i < length && i < 8; i += 1) {
    const unit = word.charCodeAt(i);
    if (notLetter(unit)) return -1;
    second |= unit << ((i & 3) << 3);
  }
  let third = 0;
  for (; i < length && i < 12; i += 1) {
    const unit = word.charCodeAt(i);
    if (notLetter(unit)) return -1;
    third |= unit << ((i & 3) << 3);
  }
  let fourth = 0;
  for (; i < length; i += 1) {
    const unit = word.charCodeAt(i);
    if (notLetter(unit)) return -1;
    fourth |= unit << ((i & 3) << 3);
  }
  numbers[0] = first;
  numbers[1] = second;
  numbers[2] = third;
  numbers[3] = fourth;
  return length;
};

if (mode === "words") {
  const words = readFileSync(path, "latin1").split("\n").filter((word) => word !== "");
  const wasm = await rawModule();
  // stem(word)'s stages over the words it gives the module as four numbers (all but the
  // longest): the letters checked and packed, and that with the module's export.
  const short = words.filter((word) => word.length <= 16);
  const stemGiven = wasm.stemkit_stem_given ?? (() => 0); // a build before it had none
  const emptyCall = wasm.stemkit_numbers_size;
  let sink = 0;
  const stages = {
    stem_words: nanosecondsPerWord(words, (all) => (sink += stemkit.stemWords(all).length)),
    stem: nanosecondsPerWord(words, (all) => {
      for (const word of all) sink += stemkit.stem(word)?.length ?? 0;
    }),
    stem_short: nanosecondsPerWord(short, (all) => {
      for (const word of all) sink += stemkit.stem(word)?.length ?? 0;
    }),
    pack: nanosecondsPerWord(short, (all) => {
      for (const word of all) sink += pack(word) + numbers[0];
    }),
    pack_and_stem_given: nanosecondsPerWord(short, (all) => {
      for (const word of all) {
        const length = pack(word);
        sink += length < 0 ? 0 : stemGiven(length, numbers[0], numbers[1], numbers[2], numbers[3]);
      }
    }),
    crossing_alone: nanosecondsPerWord(words, (all) => {
      for (let i = 0; i < all.length; i += 1) sink += emptyCall();
    }),
  };
  console.log(`words ${words.length}`);
  for (const [name, value] of Object.entries(stages)) console.log(`${name}_ns ${value.toFixed(1)}`);
  if (sink === -1) console.log("");
} else if (mode === "text") {
  const text = readFileSync(path, "utf8");
  const [time, output] = seconds(() => stemkit.stemText(text));
  console.log(`seconds ${time.toFixed(4)}`);
  // Only after the call that is compared: the same call again, the module's code compiled by
  // then and its stem cache holding the first call's words.
  console.log(`second_call_seconds ${seconds(() => stemkit.stemText(text))[0].toFixed(4)}`);
  const stages = await textStages(text, output);
  for (const [name, value] of Object.entries(stages)) console.log(`${name} ${value}`);
} else {
  const text = readFileSync(path, "utf8");
  global.gc?.();
  const before = process.memoryUsage().rss;
  const [time, classes] = seconds(() => stemkit.conflationClasses(text));
  const peak = process.resourceUsage().maxRSS * 1024;
  console.log(`seconds ${time.toFixed(4)}`);
  console.log(`classes ${classes.length}`);
  console.log(`added_megabytes ${((peak - before) / 2 ** 20).toFixed(1)}`);
}
