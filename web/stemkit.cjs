// stemkit for CommonJS. The ES module (stemkit.js) loads stemkit.wasm with a top-level
// await, which require() cannot wait for; this entry hands out the ES module through
// promises instead:
//
//   const { load } = require("stemkit-wasm");
//   load().then(({ stem }) => console.log(stem("running")));   // run
//
// Every call gives the one instance that `import "stemkit-wasm"` gives.
"use strict";

/** The ES module's namespace: stem, stemWords, stemText, createStemmer and the others. */
const load = () => import("./stemkit.js");

module.exports = {
  load,
  /** Another instance, as the ES module's createStemkit makes it. */
  createStemkit: (...args) => load().then((stemkit) => stemkit.createStemkit(...args)),
};
