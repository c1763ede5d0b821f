// stemkit in JavaScript: the C++ stemmer compiled to WebAssembly, for browsers and Node.js.
//
//   import { stem, stemWords, stemText, explain } from "stemkit-wasm";
//   stem("running")                  // "run"
//   stemWords(["ponies", "don't"])   // ["poni", "don't"]
//   stemText("“Running” ponies")     // "“run” poni"
//   explain("running").steps         // the rows that fired, pass by pass
//   createStemmer({ protect: ["news"], overrides: { mice: "mouse" } }).stem("mice")  // "mouse"
//
// The module loads stemkit.wasm from beside this file before it resolves (top-level await).
// createStemkit(source) makes another instance from bytes, a Response or a URL.

const encoder = new TextEncoder();
// ignoreBOM: a byte-order mark the module wrote is text, at the start of a piece too.
const decoder = new TextDecoder("utf-8", { ignoreBOM: true });

// The module imports nothing: which characters are letters it knows from the library's own
// table, as the stemkit program does.
const imports = {};

// The names of the module's segment kinds, by number.
const segmentKinds = ["other", "word", "kept"];
const firstPiece = 1;
const lastPiece = 2;
const keepCasePiece = 4; // with firstPiece: stems in their words' case
// Texts go to the module a piece at a time: UTF-16 code units of a string, bytes of an array.
const defaultPieceSize = 1 << 20;
// Words handed over in one crossing by stemWords.
const wordsPerBatch = 1 << 16;
// An explanation holds the word several times over; longer words are refused.
const longestExplainedWord = 1 << 24;
// Sizes cross into the module as unsigned 32-bit numbers.
const largestModuleSize = 2 ** 32 - 2;
// The longest word that stem() hands to the module's stemkit_stem_letters, whose answer holds
// two sizes in one 32-bit number.
const longestLetterWord = 2 ** 15 - 1;
// The longest word that stem() gives the module's stemkit_stem_given as four 32-bit numbers.
const longestGivenWord = 16;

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

// A lone surrogate is a code point in the Cs category when the string is read as code points.
const loneSurrogate = /\p{Cs}/u;

// Texts and explained words must be well-formed UTF-16: a lone surrogate has no UTF-8 form, and
// replacing it would change the text where nobody asked for it. `offset`: where `value`
// starts in the text, for the message.
function requireWellFormed(value, what, offset = 0) {
  requireString(value, what);
  if (value.isWellFormed ? value.isWellFormed() : !loneSurrogate.test(value)) return;
  const at = loneSurrogate.exec(value).index;
  const unit = value.charCodeAt(at).toString(16).toUpperCase();
  throw new TypeError(
    `stemkit: ${what} is not well-formed UTF-16: a lone surrogate U+${unit} at index ${offset + at}`,
  );
}

function requireBytes(value) {
  if (!(value instanceof Uint8Array)) {
    throw new TypeError("stemkit: stemTextBytes takes a Uint8Array");
  }
}

// The flags of a text's first piece for stemText's options: {keepCase}.
function textFlags(options, what) {
  if (options === undefined) return firstPiece;
  if (options === null || typeof options !== "object") {
    throw new TypeError(`stemkit: ${what} takes its options as an object such as {keepCase: true}`);
  }
  const { keepCase = false } = options;
  if (typeof keepCase !== "boolean") {
    throw new TypeError(`stemkit: ${what}: keepCase must be true or false, not ${typeof keepCase}`);
  }
  return keepCase ? firstPiece | keepCasePiece : firstPiece;
}

function requirePieceSize(value) {
  if (!Number.isInteger(value) || value < 4 || value > 1 << 28) {
    throw new RangeError(`stemkit: pieceSize must be an integer from 4 to 2^28, not ${value}`);
  }
  return value;
}

const resizable = typeof ArrayBuffer.prototype.resize === "function";

const isHighSurrogate = (unit) => unit >= 0xd800 && unit <= 0xdbff;

// The string of the `count` bytes at bytes[at], each a code unit: one call for up to eight.
function stringOf(bytes, at, count) {
  let string = "";
  for (; count > 8; at += 8, count -= 8) {
    string += String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3],
      bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
  }
  switch (count) {
    case 0: return string;
    case 1: return string + String.fromCharCode(bytes[at]);
    case 2: return string + String.fromCharCode(bytes[at], bytes[at + 1]);
    case 3: return string + String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2]);
    case 4: return string + String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
    case 5:
      return string + String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3], bytes[at + 4]);
    case 6:
      return string + String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3], bytes[at + 4],
        bytes[at + 5]);
    case 7:
      return string + String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3], bytes[at + 4],
        bytes[at + 5], bytes[at + 6]);
    default:
      return string + String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3], bytes[at + 4],
        bytes[at + 5], bytes[at + 6], bytes[at + 7]);
  }
}

// The UTF-16 code units that the well-formed UTF-8 of bytes[from, to) decodes to: one for
// each byte that starts a character, two for the four-byte ones.
function utf16Length(bytes, from, to) {
  let units = 0;
  for (let i = from; i < to; i += 1) {
    const byte = bytes[i];
    if ((byte & 0xc0) !== 0x80) units += byte >= 0xf0 ? 2 : 1;
  }
  return units;
}

const listWord = /^[A-Za-z]+$/;

function requireListWord(value, what) {
  if (typeof value !== "string" || !listWord.test(value)) {
    const shown = typeof value === "string" ? JSON.stringify(value) : `a ${typeof value}`;
    throw new TypeError(`stemkit: createStemmer: ${what} is ${shown}, not one word of the letters A-Z and a-z`);
  }
}

// The lists of createStemmer's options as the texts of the stemkit program's list files, one
// entry a line in the order given, or null when there are none. Checked here, as the module
// cannot report a malformed list: the words A-Z, a-z alone, and no word overridden to two
// stems (words match ignoring case).
function listTexts(options) {
  if (options === null || typeof options !== "object") {
    throw new TypeError(`stemkit: createStemmer takes an object {protect, overrides}, not ${options}`);
  }
  const { protect = [], overrides = {} } = options;
  if (typeof protect === "string" || typeof protect?.[Symbol.iterator] !== "function") {
    throw new TypeError(`stemkit: createStemmer: protect must be an array of words, not a ${typeof protect}`);
  }
  if (overrides === null || typeof overrides !== "object" || Array.isArray(overrides)) {
    throw new TypeError("stemkit: createStemmer: overrides must be an object or a Map of word: stem");
  }
  const protectLines = [];
  let index = 0;
  for (const word of protect) {
    requireListWord(word, `protect[${index}]`);
    protectLines.push(word);
    index += 1;
  }
  const overrideLines = [];
  const stems = new Map();
  for (const [word, stemmed] of overrides instanceof Map ? overrides : Object.entries(overrides)) {
    requireListWord(word, "a word of overrides");
    requireListWord(stemmed, `the stem of ${word}`);
    const key = word.toLowerCase();
    const earlier = stems.get(key);
    if (earlier !== undefined && earlier !== stemmed.toLowerCase()) {
      throw new TypeError(`stemkit: createStemmer: "${word}" is overridden to both "${earlier}" and "${stemmed}"`);
    }
    stems.set(key, stemmed.toLowerCase());
    overrideLines.push(`${word} => ${stemmed}`);
  }
  if (protectLines.length === 0 && overrideLines.length === 0) return null;
  return { protect: protectLines.join("\n"), overrides: overrideLines.join("\n") };
}

/**
 * Instantiates the module from `source` (a URL, bytes or a compiled WebAssembly.Module;
 * by default stemkit.wasm beside this file) and returns its functions. `options.pieceSize`:
 * how much of a text goes to the module at a time (default 2^20 code units or bytes).
 */
export async function createStemkit(
  source = new URL("./stemkit.wasm", import.meta.url),
  options = {},
) {
  const pieceSize = requirePieceSize(options.pieceSize ?? defaultPieceSize);
  const module = await compile(source);
  return instantiate(module, pieceSize, null, await WebAssembly.instantiate(module, imports));
}

// The functions of an instance of `module` whose lists are `lists` (listTexts), made from
// `first` or, when that is not given, made here at once.
function instantiate(module, pieceSize, lists, first = new WebAssembly.Instance(module, imports)) {
  let wasm;
  let heap; // a view of the module's memory, made again when the memory grows
  let inputPointer = 0;
  let inputRoom = -1; // the bytes the input buffer is known to hold
  let givenPointer = 0; // where stemkit_stem_given leaves its stem

  const begin = (instance) => {
    wasm = instance.exports;
    wasm.__wasm_call_ctors?.();
    heap = new Uint8Array(wasm.memory.buffer);
    givenPointer = wasm.stemkit_given_word_data() >>> 0;
    inputPointer = 0;
    inputRoom = -1;
    if (lists !== null) {
      // ASCII: a byte a code unit.
      putText(`${lists.protect}${lists.overrides}`, "createStemmer");
      wasm.stemkit_add_lists(lists.protect.length, lists.overrides.length);
    }
  };

  // Growing the memory detaches its old buffer, which leaves the old view empty; asking the
  // memory for its buffer on every call would cost more than the stemming of a short word.
  const memory = () => {
    if (heap.length === 0) heap = new Uint8Array(wasm.memory.buffer);
    return heap;
  };

  // The input buffer, for `size` bytes.
  const input = (size, what) => {
    if (size <= inputRoom) return inputPointer;
    if (size > largestModuleSize) {
      throw new RangeError(`stemkit: ${what} needs ${size} bytes in one piece, more than 2^32 - 2`);
    }
    let granted = Math.min(largestModuleSize, Math.max(size, 2 * inputRoom, 256));
    let pointer = wasm.stemkit_input(granted) >>> 0;
    if (pointer === 0 && granted > size) {
      granted = size;
      pointer = wasm.stemkit_input(granted) >>> 0;
    }
    if (pointer === 0) throw new RangeError(`stemkit: ${what}: no memory for ${size} bytes`);
    inputPointer = pointer;
    inputRoom = granted;
    return pointer;
  };

  const bytesAt = (pointer, size) => memory().subarray(pointer, pointer + size);
  const result = (size) => bytesAt(wasm.stemkit_result_data() >>> 0, size);
  const textResult = (size) => bytesAt(wasm.stemkit_text_data() >>> 0, size);
  const resultJson = (size) => JSON.parse(decoder.decode(result(size)));
  const numbers = () =>
    new Uint32Array(wasm.memory.buffer, wasm.stemkit_numbers_data() >>> 0, wasm.stemkit_numbers_size() >>> 0);

  // Writes `text` into the input buffer as UTF-8; returns its size. Room for ASCII first.
  const putText = (text, what) => {
    let pointer = input(text.length, what);
    let { read, written } = encoder.encodeInto(text, memory().subarray(pointer, pointer + inputRoom));
    while (read < text.length) {
      const rest = text.substring(read);
      const before = memory().slice(pointer, pointer + written);
      pointer = input(written + rest.length * 3, what);
      memory().set(before, pointer);
      const more = encoder.encodeInto(rest, memory().subarray(pointer + written, pointer + inputRoom));
      read += more.read;
      written += more.written;
    }
    return written;
  };

  begin(first);

  // TextEncoder writes U+FFFD for a lone surrogate, so a text must be checked for them
  // before it goes in; a piece that encodes to one byte a code unit is ASCII and holds none.
  const requireNoLoneSurrogate = (piece, written, what, offset) => {
    if (written !== piece.length) requireWellFormed(piece, what, offset);
  };

  // Runs the module's stream `feed(size, flags)` over `text` a piece at a time; `take(size)`
  // reads what each piece made. A lone surrogate is a TypeError, before anything is taken.
  const streamText = (text, what, feed, take, first = firstPiece) => {
    requireString(text, "the text");
    let at = 0;
    let flags = first;
    do {
      let end = Math.min(at + pieceSize, text.length);
      if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end -= 1;
      const piece = at === 0 && end === text.length ? text : text.substring(at, end);
      const room = (end - at) * 3;
      const pointer = input(room, what);
      const { written } = encoder.encodeInto(piece, memory().subarray(pointer, pointer + room));
      requireNoLoneSurrogate(piece, written, "the text", at);
      if (end === text.length) flags |= lastPiece;
      take(feed(written, flags) >>> 0);
      flags = 0;
      at = end;
    } while (at < text.length);
  };

  // A trap (memory exhausted inside the module, say) leaves its state unknown: the call fails
  // with a RangeError and a fresh instance answers the next one. Returns what to throw.
  const recovered = (name, error) => {
    if (!(error instanceof WebAssembly.RuntimeError)) return error;
    begin(new WebAssembly.Instance(module, imports));
    return new RangeError(`stemkit: ${name}: the module ran out of room (${error.message})`, {
      cause: error,
    });
  };
  const guarded =
    (name, run) =>
    (argument, options) => {
      try {
        return run(argument, options);
      } catch (error) {
        throw recovered(name, error);
      }
    };

  // The stem as a string. Most stems are the folded word's first letters and a short tail:
  // slicing the word is quicker than making a string byte by byte.
  const stemString = (bytes, pointer, size, folded) => {
    let same = 0;
    while (same < size && bytes[pointer + same] === folded.charCodeAt(same)) same += 1;
    if (same === folded.length) return folded;
    let stemmed = folded.slice(0, same);
    for (let i = same; i < size; i += 1) stemmed += String.fromCharCode(bytes[pointer + i]);
    return stemmed;
  };

  // Guarded as the other functions are, but with a function of its own: a search library
  // calls it once a token, and the shared wrapper's call costs a few per cent of that.
  function stem(word) {
    try {
      return stemOf(word);
    } catch (error) {
      throw recovered("stem", error);
    }
  }

  // The letters of stemkit_stem_given's answer after the `shared` ones the stem takes from the
  // word: up to three in the answer itself, more from the module's memory.
  const givenTail = (code, shared, count) => {
    switch (count) {
      case 1: return String.fromCharCode((code >>> 11) & 0x7f);
      case 2: return String.fromCharCode((code >>> 11) & 0x7f, (code >>> 18) & 0x7f);
      case 3: return String.fromCharCode((code >>> 11) & 0x7f, (code >>> 18) & 0x7f, code >>> 25);
      default: return stringOf(memory(), givenPointer + shared, count);
    }
  };

  // stem() of a word of up to 16 code units, for a stemmer without lists: its letters go to
  // the module as four numbers of four bytes each, checked on the way (anything but A-Z, a-z
  // is rejected without crossing into the module), and the answer says how much of the stem is
  // the word's own, the first letter folded when it is a capital, and what follows.
  const stemGiven = (word, length) => {
    let first = 0;
    let i = 0;
    for (; i < length && i < 4; i += 1) {
      const unit = word.charCodeAt(i);
      if (((unit | 0x20) - 0x61) >>> 0 > 25) return null;
      first |= unit << (i << 3);
    }
    let second = 0;
    for (; i < length && i < 8; i += 1) {
      const unit = word.charCodeAt(i);
      if (((unit | 0x20) - 0x61) >>> 0 > 25) return null;
      second |= unit << ((i & 3) << 3);
    }
    let third = 0;
    for (; i < length && i < 12; i += 1) {
      const unit = word.charCodeAt(i);
      if (((unit | 0x20) - 0x61) >>> 0 > 25) return null;
      third |= unit << ((i & 3) << 3);
    }
    let fourth = 0;
    for (; i < length; i += 1) {
      const unit = word.charCodeAt(i);
      if (((unit | 0x20) - 0x61) >>> 0 > 25) return null;
      fourth |= unit << ((i & 3) << 3);
    }
    const code = wasm.stemkit_stem_given(length, first, second, third, fourth);
    const size = code & 0x1f;
    const shared = (code >>> 5) & 0x1f;
    let head;
    if ((code & 0x400) === 0) {
      if (shared === length) return word;
      head = word.slice(0, shared);
    } else {
      // A capital first, and small letters after it up to `shared`: the stem starts with them.
      head = word.slice(0, shared).toLowerCase();
    }
    return shared === size ? head : head + givenTail(code, shared, size - shared);
  };

  function stemOf(word) {
    requireString(word, "the word");
    const length = word.length;
    if (length <= longestGivenWord && lists === null) return stemGiven(word, length);
    const pointer = input(length, "stem");
    const bytes = memory();
    // Only the letters A-Z, a-z make a word here, one byte each; anything else is rejected
    // without crossing into the module.
    for (let i = 0; i < length; i += 1) {
      const unit = word.charCodeAt(i);
      if (((unit | 0x20) - 0x61) >>> 0 > 25) return null;
      bytes[pointer + i] = unit;
    }
    if (lists === null && length <= longestLetterWord) {
      // The module says how many of the stem's first letters are the word's own: most stems
      // are a slice of the word, and the rest a slice and a few letters.
      const code = wasm.stemkit_stem_letters(length);
      const size = code & 0xffff;
      const shared = code >>> 16;
      if (shared === length) return word;
      if (shared === size) return word.slice(0, size);
      const tail = stringOf(memory(), pointer + shared, size - shared);
      return shared === 0 ? tail : word.slice(0, shared) + tail;
    }
    const size = wasm.stemkit_stem(length);
    if (size < 0) return size === -1 ? null : decoder.decode(result(-2 - size)); // -2 - size: listed
    return stemString(memory(), pointer, size, word.toLowerCase());
  }

  // Writes words[from, to) joined by line feeds into the input buffer, one byte for each code
  // unit: the letters A-Z, a-z as they are, a blank for anything else. A word holding a blank
  // is rejected, as the word itself would be, and every rejected word is put back as it was,
  // so its bytes never matter. Returns the size.
  const putWords = (words, from, to) => {
    let size = to - from - 1;
    for (let i = from; i < to; i += 1) size += words[i].length;
    const pointer = input(size, "stemWords");
    const bytes = memory();
    let at = pointer;
    for (let i = from; i < to; i += 1) {
      const word = words[i];
      if (i !== from) bytes[at++] = 0x0a;
      for (let k = 0; k < word.length; k += 1) {
        const unit = word.charCodeAt(k);
        bytes[at++] = ((unit | 0x20) - 0x61) >>> 0 > 25 ? 0x20 : unit;
      }
    }
    return size;
  };

  // Stems words[from, to) into stems[from, to), which hold the words. The module tells, a
  // byte a word, which words are their own answer and which have the stem of an earlier word
  // (those cost no new string), and how long each other stem is; the stems come as one
  // string, decoded once and cut, which is quicker than splitting it.
  function stemBatch(words, from, to, stems) {
    const size = wasm.stemkit_stem_words(putWords(words, from, to), to - from, from);
    const stemmed = decoder.decode(textResult(size));
    const bytes = memory();
    const codes = wasm.stemkit_result_data() >>> 0;
    let more = null; // the numbers, for the codes 254 and 255
    let moreAt = 0;
    let at = 0;
    for (let i = from, code = codes; i < to; i += 1, code += 1) {
      let length = bytes[code];
      if (length === 0) continue; // stems[i] is words[i] already
      if (length >= 254) {
        more ??= numbers();
        const number = more[moreAt++];
        if (length === 254) {
          stems[i] = stems[number];
          continue;
        }
        length = number;
      }
      stems[i] = stemmed.slice(at, at + length);
      at += length;
    }
  }

  function stemWords(words) {
    if (!Array.isArray(words)) {
      throw new TypeError(`stemkit: stemWords takes an array of strings, not ${typeof words}`);
    }
    for (let i = 0; i < words.length; i += 1) {
      if (typeof words[i] !== "string") {
        throw new TypeError(`stemkit: stemWords: word ${i} must be a string, not ${typeof words[i]}`);
      }
    }
    // A copy of the words, which every word that is its own answer leaves as it is.
    const stems = words.slice();
    for (let from = 0; from < words.length; from += wordsPerBatch) {
      stemBatch(words, from, Math.min(from + wordsPerBatch, words.length), stems);
    }
    return stems;
  }

  function explain(word) {
    requireWellFormed(word, "the word");
    if (word.length * 3 > longestExplainedWord) {
      const size = encoder.encode(word).length;
      if (size > longestExplainedWord) {
        throw new RangeError(
          `stemkit: explain takes words of up to ${longestExplainedWord} bytes of UTF-8, not ${size}`,
        );
      }
    }
    const { explanation, skipped } = resultJson(wasm.stemkit_explain(putText(word, "explain")));
    explanation.skipped = skipped;
    return explanation;
  }

  function stemTextBytes(bytes, options) {
    requireBytes(bytes);
    const first = textFlags(options, "stemTextBytes");
    // The output is never longer than the text: a stem is never longer than its word. Where
    // the engine can shrink a buffer in place, the output ends up in the one made for it.
    const output = new Uint8Array(
      resizable ? new ArrayBuffer(bytes.length, { maxByteLength: bytes.length }) : bytes.length,
    );
    let written = 0;
    let at = 0;
    let flags = first;
    do {
      const end = Math.min(at + pieceSize, bytes.length);
      const pointer = input(end - at, "stemTextBytes");
      memory().set(bytes.subarray(at, end), pointer);
      if (end === bytes.length) flags |= lastPiece;
      const made = textResult(wasm.stemkit_stem_text(end - at, flags) >>> 0);
      output.set(made, written);
      written += made.length;
      flags = 0;
      at = end;
    } while (at < bytes.length);
    if (written === output.length) return output;
    if (!resizable) return output.slice(0, written);
    output.buffer.resize(written);
    return output;
  }

  function stemText(text, options) {
    const first = textFlags(options, "stemText");
    const pieces = [];
    streamText(
      text,
      "stemText",
      wasm.stemkit_stem_text,
      (size) => {
        pieces.push(decoder.decode(textResult(size)));
      },
      first,
    );
    return pieces.length === 1 ? pieces[0] : pieces.join("");
  }

  function segments(text) {
    requireString(text, "the text");
    const size = putText(text, "segments");
    requireNoLoneSurrogate(text, size, "the text", 0);
    const output = textResult(wasm.stemkit_segment_text(size) >>> 0);
    const runs = numbers();
    const count = runs.length / 5;
    const list = new Array(count);
    // Byte offsets become string offsets: the same for ASCII; else counted run by run.
    const stemmed = decoder.decode(output);
    const bytes = memory();
    const units = size === text.length ? null : (from, to) => utf16Length(bytes, from, to);
    const pointer = inputPointer;
    const outputPointer = output.byteOffset;
    let textAt = 0;
    let outputAt = 0;
    for (let run = 0, i = 0; run < count; run += 1, i += 5) {
      const textEnd = units ? textAt + units(pointer + runs[i + 1], pointer + runs[i + 2]) : runs[i + 2];
      const outputEnd = units
        ? outputAt + units(outputPointer + runs[i + 3], outputPointer + runs[i + 4])
        : runs[i + 4];
      list[run] = {
        kind: segmentKinds[runs[i]],
        text: text.slice(textAt, textEnd),
        output: stemmed.slice(outputAt, outputEnd),
      };
      textAt = textEnd;
      outputAt = outputEnd;
    }
    return list;
  }

  function conflationClasses(text) {
    let classes = [];
    streamText(text, "conflationClasses", wasm.stemkit_conflation_classes, (size) => {
      if (size !== 0) classes = resultJson(size);
    });
    return classes;
  }

  function displayForms(text) {
    let forms = [];
    streamText(text, "displayForms", wasm.stemkit_display_forms, (size) => {
      if (size === 0) return;
      // ASCII lines "stem<TAB>form<TAB>count", by stem.
      const lines = decoder.decode(result(size)).split("\n");
      lines.pop();
      forms = lines.map((line) => {
        const [stem, form, count] = line.split("\t");
        return { stem, form, count: Number(count) };
      });
    });
    return forms;
  }

  let print = null;
  function fingerprint() {
    print ??= decoder.decode(result(wasm.stemkit_fingerprint()));
    return print;
  }

  let tables = null;
  function ruleTables() {
    tables ??= deepFreeze(resultJson(wasm.stemkit_rule_tables()));
    return tables;
  }

  return {
    stem,
    stemWords: guarded("stemWords", stemWords),
    stemText: guarded("stemText", stemText),
    stemTextBytes: guarded("stemTextBytes", stemTextBytes),
    segments: guarded("segments", segments),
    conflationClasses: guarded("conflationClasses", conflationClasses),
    displayForms: guarded("displayForms", displayForms),
    explain: guarded("explain", explain),
    ruleTables: guarded("ruleTables", ruleTables),
    fingerprint: guarded("fingerprint", fingerprint),
    createStemmer: (options) => instantiate(module, pieceSize, listTexts(options)),
  };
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
 * The stem of each word, by the `stemkit --words` rule: a word holding anything but the
 * ASCII letters A-Z, a-z comes back as it is. One crossing into the module per batch.
 */
export const stemWords = stemkit.stemWords;
/**
 * What `stemkit --text` makes of `text`: every word of ASCII letters replaced by its stem,
 * a carriage return right before a line feed dropped, all else copied. With {keepCase: true},
 * as `--keep-case`: a word in capitals gets its stem in capitals, a capital followed by small
 * letters a capitalised stem, any other word its stem in small letters.
 */
export const stemText = stemkit.stemText;
/** stemText on UTF-8 bytes (the same options); bytes that are not UTF-8 count as letters of a kept word. */
export const stemTextBytes = stemkit.stemTextBytes;
/** The runs of `text`: {kind: "word" | "kept" | "other", text, output}. */
export const segments = stemkit.segments;
/**
 * The words of `text` grouped by stem, as `stemkit --classes --text --json` lists them:
 * [{stem, total, words: [{word, count}]}], largest total first, ties by stem.
 */
export const conflationClasses = stemkit.conflationClasses;
/**
 * A readable word for each stem of `text`, as `stemkit --display-forms` writes them:
 * [{stem, form, count}] sorted by stem, form being the lower-cased word that had the stem
 * most often (ties: the first in byte order) and count the stem's occurrences.
 */
export const displayForms = stemkit.displayForms;
/**
 * How `word` was stemmed, as `stemkit --explain --json` tells it, with the tables that did
 * not run: {word, accepted, stem, reason?, steps, refused, skipped}.
 */
export const explain = stemkit.explain;
/** The nine rule tables in pass order: [{name, rows: [{rule, suffix, replacement, floor, guard}]}]. */
export const ruleTables = stemkit.ruleTables;
/**
 * A short string for the rule tables and the lists' contents, "sk1-" and 16 hexadecimal
 * digits (and "-" and 16 more with lists), as `stemkit --fingerprint` prints it: stemmers with
 * the same fingerprint give the same stems. An index keeps it to know when to rebuild.
 */
export const fingerprint = stemkit.fingerprint;
/**
 * A stemmer with protect and override lists, as `stemkit --protect --override` takes them:
 * createStemmer({protect: ["news"], overrides: {mice: "mouse"}}). Its functions are these,
 * each word the lists name getting the lists' stem; an override wins over protection.
 */
export const createStemmer = stemkit.createStemmer;
