// The stemkit library built for wasm32-wasi (web/library/check.cpp, through its public header
// alone) against the stemkit program: the same lists give the same text and fingerprint, and
// the module takes no imports, so nothing of WASI came in with the library.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";

import { buildDirectory } from "../build-location.mjs";

const repository = fileURLToPath(new URL("../../", import.meta.url));
const program = [process.env.STEMKIT_PROGRAM, `${repository}build/release/filter/stemkit`]
  .filter(Boolean)
  .find((path) => existsSync(path));
const modulePath = join(buildDirectory, "library-check.wasm");

const scratch = mkdtempSync(join(tmpdir(), "stemkit-library-"));
after(() => rmSync(scratch, { recursive: true, force: true }));
const protectText = "# names\nNews\n  Hoping \n";
const overrideText = "mice, mouse => mouse\r\nran => run\nox => oxygenate\n";
const protectFile = join(scratch, "protect.txt");
const overrideFile = join(scratch, "override.txt");
writeFileSync(protectFile, protectText);
writeFileSync(overrideFile, overrideText);

function load() {
  assert.ok(existsSync(modulePath), `${modulePath} is missing: run make wasm`);
  const module = new WebAssembly.Module(readFileSync(modulePath));
  const instance = new WebAssembly.Instance(module, {});
  const exports = instance.exports;
  exports.__wasm_call_ctors();
  const put = (bytes) => {
    const at = exports.library_input(bytes.length);
    new Uint8Array(exports.memory.buffer, at, bytes.length).set(bytes);
  };
  const result = (size) => Buffer.from(new Uint8Array(exports.memory.buffer, exports.library_result_data(), size));
  return {
    module,
    setLists(protect, overrides) {
      const protectBytes = Buffer.from(protect);
      put(Buffer.concat([protectBytes, Buffer.from(overrides)]));
      exports.library_set_lists(protectBytes.length);
    },
    stemText(bytes, pieceSize) {
      put(bytes);
      return result(exports.library_stem_text(pieceSize));
    },
    fingerprint: () => result(exports.library_fingerprint()).toString(),
  };
}

const native = (args, input) => {
  assert.ok(program, "no build/release/filter/stemkit: run make web-test");
  return execFileSync(program, args, { input, maxBuffer: 1 << 30 });
};

// Texts that reach the text rule's paths: letters and marks beyond ASCII, carriage returns,
// bytes that are not UTF-8, listed words, and a text longer than one of the library's chunks.
const longText = Array.from({ length: 4000 }, (_, k) => (k % 7 === 0 ? "Mice ran,\r\n" : "the ponies were running; ")).join("");
const texts = [
  ["empty", Buffer.alloc(0)],
  ["a sentence", Buffer.from("The ponies were running, generalizations aside.\n")],
  ["letters beyond ASCII", Buffer.from("cafés café\u0301s naïve running\u2014walking 漢字")],
  ["bytes that are not UTF-8", Buffer.from([0x72, 0x75, 0x6e, 0x73, 0xff, 0x20, 0xc3, 0x20, 0x63, 0x61, 0x74, 0x73, 0xe2, 0x82])],
  ["listed words", Buffer.from("News of mice and an OX: hoping, ran.\n")],
  ["long text", Buffer.from(longText)],
];

test("the library takes no imports", () => {
  assert.deepEqual(WebAssembly.Module.imports(load().module), []);
});

test("its stem_text and stream_text are stemkit --text, with lists and without", () => {
  const library = load();
  for (const [lists, options] of [
    [null, []],
    [[protectText, overrideText], ["--protect", protectFile, "--override", overrideFile]],
  ]) {
    if (lists) library.setLists(...lists);
    for (const [name, text] of texts) {
      const expected = native(["--text", ...options], text);
      for (const pieceSize of [0, 1, 7, 4096]) {
        assert.deepEqual(library.stemText(text, pieceSize), expected, `${name}, ${options.length ? "lists" : "no lists"}, pieces of ${pieceSize}`);
      }
    }
    assert.equal(`${library.fingerprint()}\n`, native(["--fingerprint", ...options]).toString());
  }
});
