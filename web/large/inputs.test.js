// Inputs at the sizes where the module once broke: past 2 GiB of bytes (offsets read as
// signed numbers), a string as long as the JS engine makes them, a word too long to explain.
// Gigabytes each, so `make web-test` runs this file alone, after the other tests.
import assert from "node:assert/strict";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { packageFile } from "../build-location.mjs";

const { explain, segments, stem, stemText, stemTextBytes } = await import(pathToFileURL(packageFile("stemkit.js")).href);

// Each case leaves the module answering as before.
function assertStillWorks() {
  assert.equal(stem("running"), "run");
  assert.equal(stemText("Running ponies"), "run poni");
}

test("stemTextBytes takes inputs past 2 GiB, with a word across the 2 GiB mark", () => {
  const mark = 2 ** 31;
  const sizes = [mark - 1, mark, mark + 1, mark + 4];
  const whole = Buffer.alloc(Math.max(...sizes), " ");
  for (const size of sizes) {
    // "running" at the input's end; in the last two inputs it spans the mark.
    const at = size - 7;
    whole.write("running", at);
    const input = whole.subarray(0, size);
    const output = Buffer.from(stemTextBytes(input).buffer);
    assert.equal(output.length, size - 4, `${size} bytes`);
    assert.ok(output.subarray(0, at).equals(input.subarray(0, at)), `${size} bytes: blanks before`);
    assert.equal(output.toString("latin1", at), "run", `${size} bytes: the stem`);
    whole.fill(" ", at);
    assertStillWorks();
  }
});

test("stemText takes the longest string the engine makes", () => {
  const longest = 2 ** 29 - 24; // V8's limit on 64-bit machines
  assert.throws(() => "€".repeat(longest + 1), RangeError, "the engine's own limit");
  const text = "€".repeat(longest); // 1.6 GB of UTF-8
  assert.ok(stemText(text) === text);
  assertStillWorks();
});

test("explain takes words of up to 16 MiB of UTF-8 and refuses one byte more", () => {
  const longest = 2 ** 24;
  const word = "s".repeat(longest - 1);
  assert.equal(explain(`${word}s`).stem.length <= longest, true);
  assert.throws(() => explain(`${word}ss`), {
    name: "RangeError",
    message: `stemkit: explain takes words of up to ${longest} bytes of UTF-8, not ${longest + 1}`,
  });
  assertStillWorks();
});

test("a call that exhausts the module's memory is a RangeError, and the next call is answered", () => {
  // Half a billion runs of one byte each: their map alone would take 10 GB, past the 4 GiB
  // a module has.
  const text = "a ".repeat(2 ** 28 - 100);
  assert.throws(() => segments(text), { name: "RangeError", message: /^stemkit: segments: the module ran out of room/ });
  assertStillWorks();
  assert.deepEqual(segments("Running ponies").map((run) => run.output), ["run", " ", "poni"]);
});
