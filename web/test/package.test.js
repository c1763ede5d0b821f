// The npm package as its users get it: packed into a tarball, installed into a clean project,
// and used from CommonJS and from an ES module there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { packageDirectory, packageFile } from "../build-location.mjs";

const repository = fileURLToPath(new URL("../../", import.meta.url));
const npm = (args, cwd) =>
  execFileSync("npm", [...args, "--no-audit", "--no-fund"], { cwd, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
const node = (args, cwd) => execFileSync(process.execPath, args, { cwd, encoding: "utf8" });

let scratch;
let project;
let packed; // npm pack's account of the tarball

before(() => {
  packageFile("stemkit.wasm");
  scratch = mkdtempSync(join(tmpdir(), "stemkit-package-"));
  [packed] = JSON.parse(npm(["pack", "--json", "--pack-destination", scratch], packageDirectory));
  project = join(scratch, "project");
  execFileSync("mkdir", [project]);
  writeFileSync(join(project, "package.json"), '{"name": "project", "private": true}\n');
  npm(["install", "--offline", join(scratch, packed.filename)], project);
  // MiniSearch as npm ci installed it for these tests, for the README's recipe.
  symlinkSync(fileURLToPath(new URL("../node_modules/minisearch", import.meta.url)), join(project, "node_modules", "minisearch"));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

test("require() gives CommonJS a promise of the module, which stems", () => {
  writeFileSync(
    join(project, "main.cjs"),
    `const { load, createStemkit } = require("stemkit-wasm");
load().then(async ({ stem, stemText }) => {
  const other = await createStemkit();
  console.log(stem("running"), stemText("Ponies running"), other.stem("connections"));
});
`,
  );
  assert.equal(node(["main.cjs"], project), "run poni run connect\n");
});

test("import gives an ES module the loaded functions at once", () => {
  writeFileSync(
    join(project, "main.mjs"),
    'import { stem } from "stemkit-wasm";\nconsole.log(stem("running"));\n',
  );
  assert.equal(node(["main.mjs"], project), "run\n");
  // The CommonJS entry hands out that same instance.
  assert.equal(
    node(["--input-type=module", "-e", 'import { createRequire } from "node:module";\n' +
      'import * as stemkit from "stemkit-wasm";\n' +
      'const loaded = await createRequire(import.meta.url)("stemkit-wasm").load();\n' +
      "console.log(loaded.stem === stemkit.stem);"], project),
    "true\n",
  );
});

test("the tarball holds the module, both entries, their types and the licence", () => {
  const files = packed.files.map(({ path }) => path).sort();
  const expected = ["README.md", "package.json", "stemkit.cjs", "stemkit.d.cts", "stemkit.d.ts", "stemkit.js", "stemkit.wasm"];
  const licence = join(repository, "LICENSE");
  if (existsSync(licence)) expected.push("LICENSE");
  assert.deepEqual(files, expected.sort());
  const installed = join(project, "node_modules", "stemkit-wasm");
  assert.equal(JSON.parse(readFileSync(join(installed, "package.json"), "utf8")).license, "MIT");
  if (existsSync(licence)) {
    assert.equal(readFileSync(join(installed, "LICENSE"), "utf8"), readFileSync(licence, "utf8"));
  }
});

// The README's examples, each a program of its own: `console.log(...); // shown` prints what the
// comment shows.
test("every example in the package's README runs and prints what its comments say", () => {
  const readme = readFileSync(fileURLToPath(new URL("../README.md", import.meta.url)), "utf8");
  const examples = [...readme.matchAll(/^```js\n([\s\S]*?)^```$/gm)].map(([, code]) => code);
  assert.ok(examples.length > 0, "the README has examples");
  examples.forEach((code, i) => {
    const file = join(project, `example-${i}.${code.includes("require(") ? "cjs" : "mjs"}`);
    writeFileSync(file, code);
    const shown = [...code.matchAll(/console\.log\(.*\);\s*\/\/ (.*)$/gm)].map(([, comment]) => `${comment}\n`);
    assert.equal(node([file], project), shown.join(""), code);
  });
});

// The types as TypeScript users get them, from either entry, under the strictest settings.
test("the package's types accept its use from ES modules and CommonJS and refuse misuse", () => {
  const tsc = fileURLToPath(new URL("../node_modules/typescript/bin/tsc", import.meta.url));
  const check = (files) => {
    writeFileSync(
      join(project, "tsconfig.json"),
      JSON.stringify({
        compilerOptions: { strict: true, noEmit: true, module: "nodenext", moduleResolution: "nodenext", target: "es2022", types: [] },
        files,
      }),
    );
    try {
      execFileSync(process.execPath, [tsc, "-p", "tsconfig.json"], { cwd: project, encoding: "utf8" });
      return "";
    } catch (error) {
      return error.stdout;
    }
  };
  writeFileSync(
    join(project, "uses.mts"),
    `import { createStemmer, displayForms, stem, stemWords, stemText, explain, type DisplayForm, type Explanation } from "stemkit-wasm";
const stemmer = createStemmer({ protect: ["news"], overrides: { mice: "mous" } });
const stems: (string | null)[] = [stem("running"), stemmer.stem("News")];
const words: string[] = stemWords(["ponies"]).concat(stemmer.stemWords(["mice"]));
const trace: Explanation = explain("running");
const list: string | undefined = stemmer.explain("mice").list?.file;
const other = createStemmer({ protect: new Set(["news"]), overrides: new Map([["geese", "goos"]]) });
console.log(stems, words, trace.steps.length, list, other.stemText("Geese"));
const cased: string = stemText("Running", { keepCase: true }) + other.stemText("GEESE", {});
const forms: DisplayForm[] = displayForms("ponies").concat(other.displayForms("geese"));
console.log(cased, forms[0]?.stem, forms[0]?.form, forms[0]?.count.toFixed());
`,
  );
  writeFileSync(
    join(project, "uses.cts"),
    `import stemkit = require("stemkit-wasm");
stemkit.load().then(({ stem }) => {
  const stemmed: string | null = stem("running");
  console.log(stemmed);
});
void stemkit.createStemkit().then((other) => other.stemText("text").length);
`,
  );
  assert.equal(check(["uses.mts", "uses.cts"]), "");
  writeFileSync(
    join(project, "misuses.mts"),
    `import { createStemmer, stem, stemText, displayForms } from "stemkit-wasm";
createStemmer({ protect: "news" });
createStemmer({ overrides: [["mice", "mous"]] });
const stemmed: string = stem("running");
stem(3);
stemText("Running", { keepCase: "yes" });
const form: string = displayForms("ponies");
`,
  );
  const errors = check(["misuses.mts"]);
  for (const line of [2, 3, 4, 5, 6, 7]) assert.match(errors, new RegExp(`^misuses\\.mts\\(${line},`, "m"), errors);
});
