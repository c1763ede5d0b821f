// stemkit in JavaScript: the C++ stemmer compiled to WebAssembly, for browsers and Node.js.
//
//   import { stem, stemText, explain } from "stemkit-wasm";
//   stem("running")              // "run"
//   stemText("“Running” ponies") // "“run” poni"
//   explain("running").steps     // the rows that fired, pass by pass
//
// The module loads stemkit.wasm from beside this file before it resolves (top-level await).
// createStemkit(source) makes another instance from bytes, a Response or a URL.

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const fatalDecoder = new TextDecoder("utf-8", { fatal: true });

// The text rule's letters outside ASCII: general category L* or M*, by the JS engine's tables.
const letterOrMark = /^[\p{L}\p{M}]$/u;
const imports = {
  stemkit: {
    is_letter_or_mark: (codePoint) => (letterOrMark.test(String.fromCodePoint(codePoint)) ? 1 : 0),
  },
};

const segmentKinds = ["other", "word", "kept"];

async function compile(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    return WebAssembly.compile(source);
  }
  const url = source instanceof URL ? source : new URL(String(source), import.meta.url);
  if (url.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    return WebAssembly.compile(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`stemkit: ${url}: ${response.status} ${response.statusText}`);
  }
  // Streaming compilation needs the application/wasm type; a plain server may not send it.
  if (response.headers.get("Content-Type")?.startsWith("application/wasm")) {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

function requireString(value, what) {
  if (typeof value !== "string") {
    throw new TypeError(`stemkit: ${what} must be a string, not ${typeof value}`);
  }
}

function requireBytes(value) {
  if (!(value instanceof Uint8Array)) {
    throw new TypeError("stemkit: stemTextBytes takes a Uint8Array");
  }
}

/**
 * Instantiates the module from `source` (a URL, bytes or a compiled WebAssembly.Module;
 * by default stemkit.wasm beside this file) and returns its functions.
 */
export async function createStemkit(source = new URL("./stemkit.wasm", import.meta.url)) {
  const instance = await WebAssembly.instantiate(await compile(source), imports);
  const wasm = instance.exports;
  wasm.__wasm_call_ctors?.();

  const bytesAt = (pointer, size) => new Uint8Array(wasm.memory.buffer, pointer, size);

  // One buffer for words, kept between calls and grown as needed.
  let scratch = 0;
  let scratchSize = 0;
  const reserve = (size) => {
    if (size <= scratchSize) return scratch;
    const grown = Math.max(size, scratchSize * 2, 64);
    const pointer = wasm.stemkit_alloc(grown);
    if (pointer === 0) throw new RangeError(`stemkit: no memory for ${grown} bytes`);
    wasm.stemkit_free(scratch);
    scratch = pointer;
    scratchSize = grown;
    return scratch;
  };

  // Copies bytes into the module, runs `use(pointer, size)`, then frees them.
  const withBytes = (bytes, use) => {
    const pointer = wasm.stemkit_alloc(bytes.length);
    if (pointer === 0) throw new RangeError(`stemkit: no memory for ${bytes.length} bytes`);
    try {
      bytesAt(pointer, bytes.length).set(bytes);
      return use(pointer, bytes.length);
    } finally {
      wasm.stemkit_free(pointer);
    }
  };

  const resultBytes = (size) => bytesAt(wasm.stemkit_result_data(), size);
  const resultJson = (size) => JSON.parse(decoder.decode(resultBytes(size)));

  // Writes `word` and a NUL into the scratch buffer; returns its UTF-8 length.
  const putWord = (word) => {
    const pointer = reserve(word.length * 3 + 1);
    const { written } = encoder.encodeInto(word, bytesAt(pointer, scratchSize));
    bytesAt(pointer + written, 1)[0] = 0;
    return written;
  };

  function stem(word) {
    requireString(word, "the word");
    // A NUL would end the word early in C; it is a non-letter like any other.
    if (word.includes("\0")) return null;
    const size = putWord(word);
    if (wasm.stemkit_stem(scratch) === 0) return null;
    const bytes = bytesAt(scratch, size + 1);
    return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  function explain(word) {
    requireString(word, "the word");
    const size = putWord(word);
    return resultJson(wasm.stemkit_explain(scratch, size));
  }

  // The text rule on bytes.
  const runText = (bytes) =>
    withBytes(bytes, (pointer, size) => resultBytes(wasm.stemkit_stem_text(pointer, size)).slice());

  // The same, with the runs as numbers, five a run.
  const segmentText = (bytes) =>
    withBytes(bytes, (pointer, size) => {
      const output = resultBytes(wasm.stemkit_segment_text(pointer, size)).slice();
      const numbers = new Uint32Array(
        wasm.memory.buffer,
        wasm.stemkit_segments_data(),
        wasm.stemkit_segments_size(),
      ).slice();
      return { output, numbers };
    });

  function stemTextBytes(bytes) {
    requireBytes(bytes);
    return runText(bytes);
  }

  function stemText(text) {
    requireString(text, "the text");
    return decoder.decode(runText(encoder.encode(text)));
  }

  function segments(text) {
    requireString(text, "the text");
    const input = encoder.encode(text);
    const { output, numbers } = segmentText(input);
    const runs = [];
    for (let i = 0; i < numbers.length; i += 5) {
      runs.push({
        kind: segmentKinds[numbers[i]],
        text: fatalDecoder.decode(input.subarray(numbers[i + 1], numbers[i + 2])),
        output: fatalDecoder.decode(output.subarray(numbers[i + 3], numbers[i + 4])),
      });
    }
    return runs;
  }

  // Groups the stemmed words of the text; the same classes, in the same order, as
  // `stemkit --classes --text --json`.
  function conflationClasses(text) {
    const classes = new Map(); // stem -> Map(folded word -> count)
    for (const run of segments(text)) {
      if (run.kind !== "word") continue;
      const members = classes.get(run.output) ?? new Map();
      const word = run.text.toLowerCase();
      members.set(word, (members.get(word) ?? 0) + 1);
      classes.set(run.output, members);
    }
    const byText = (a, b) => (a < b ? -1 : a > b ? 1 : 0); // ASCII only: byte order
    return [...classes]
      .map(([stem, members]) => {
        const words = [...members]
          .map(([word, count]) => ({ word, count }))
          .sort((a, b) => b.count - a.count || byText(a.word, b.word));
        return { stem, total: words.reduce((sum, member) => sum + member.count, 0), words };
      })
      .sort((a, b) => b.total - a.total || byText(a.stem, b.stem));
  }

  let tables = null;
  function ruleTables() {
    tables ??= deepFreeze(resultJson(wasm.stemkit_rule_tables()));
    return tables;
  }

  return { stem, stemText, stemTextBytes, segments, conflationClasses, explain, ruleTables };
}

function deepFreeze(value) {
  if (value !== null && typeof value === "object") {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

const stemkit = await createStemkit();

/** The stem of `word`, or null when it holds anything but the ASCII letters A-Z, a-z. */
export const stem = stemkit.stem;
/**
 * What `stemkit --text` makes of `text`: every word of ASCII letters replaced by its stem,
 * a carriage return right before a line feed dropped, all else copied.
 */
export const stemText = stemkit.stemText;
/** stemText on UTF-8 bytes; bytes that are not UTF-8 count as letters of a kept word. */
export const stemTextBytes = stemkit.stemTextBytes;
/** The runs of `text`: {kind: "word" | "kept" | "other", text, output}. */
export const segments = stemkit.segments;
/**
 * The words of `text` grouped by stem, as `stemkit --classes --text --json` lists them:
 * [{stem, total, words: [{word, count}]}], largest total first, ties by stem.
 */
export const conflationClasses = stemkit.conflationClasses;
/**
 * How `word` was stemmed, as `stemkit --explain --json` tells it, with the tables that did
 * not run: {word, accepted, stem, reason?, steps, refused, skipped}.
 */
export const explain = stemkit.explain;
/** The nine rule tables in pass order: [{name, rows: [{rule, suffix, replacement, floor, guard}]}]. */
export const ruleTables = stemkit.ruleTables;
