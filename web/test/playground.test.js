// The playground in a real browser: Debian's chromium driven by playwright-core, against the
// page served on localhost. Also takes the README's screenshot: into the build folder, or where
// $STEMKIT_SCREENSHOT says (STEMKIT_SCREENSHOT=$PWD/docs/playground.png renews the README's).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { chromium } from "playwright-core";

import { buildDirectory } from "../build-location.mjs";
import { startServer } from "../serve.mjs";

const screenshot = process.env.STEMKIT_SCREENSHOT ?? join(buildDirectory, "playground.png");

// The browser on PATH; playwright never downloads one here.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
  } catch {
    assert.fail("chromium is not on PATH: apt-get install chromium");
  }
}

let server;
let url;
let browser;
const problems = []; // errors the page logged

before(async () => {
  ({ server, url } = await startServer(0));
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: [
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function openPage(viewport = { width: 1280, height: 900 }, colorScheme = "light") {
  const page = await browser.newPage({ viewport, colorScheme });
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  await page.goto(url);
  await page.waitForSelector("body[data-ready]");
  return page;
}

async function typeText(page, text) {
  await page.getByLabel("Your text").fill(text);
  await page.waitForFunction(
    (expected) => document.getElementById("status").textContent.startsWith(expected),
    `${text.trim().split(/\s+/).length} word`,
  );
}

// The page puts thin spaces around arrows.
const plain = (texts) => texts.map((text) => text.replaceAll("\u2009", " "));
const shownWords = (page) => page.locator("#stemmed button").allTextContents();
const changedWords = (page) => page.locator("#stemmed button.changed").allTextContents();

test("typed text is shown with every word stemmed and the changed ones marked", async () => {
  const page = await openPage();
  await typeText(page, "The runners were running happily to the ponies’ café");
  assert.deepEqual(await shownWords(page), [
    "the", "runner", "were", "run", "happili", "to", "the", "poni", "café",
  ]);
  assert.deepEqual(await changedWords(page), ["runner", "run", "happili", "poni"]);
  assert.equal(await page.locator("#stemmed").textContent(), "the runner were run happili to the poni’ café");
  assert.deepEqual(await page.locator("#stemmed button.kept").allTextContents(), ["café"]);
  await page.close();
});

test("clicking a word draws its passes through the nine tables", async () => {
  const page = await openPage();
  await typeText(page, "She was running");
  await page.getByRole("button", { name: "run, from running" }).click();
  assert.equal(await page.locator("#explain-title").textContent(), "running → run");
  const passes = page.locator("#passes > li");
  assert.equal(await passes.count(), 9);
  assert.deepEqual(plain(await page.locator("#passes .row.fired").allTextContents()), [
    "ing → ∅ (applied)",
    "nn → n (applied)",
  ]);
  const outcomes = await page.locator("#passes .outcome").allTextContents();
  assert.deepEqual(outcomes.slice(0, 4), ["running (no row applied)", "→ runn", "→ run", "run (no row applied)"]);
  assert.equal(await page.locator("#passes li.skipped").count(), 0);
  // Typing after the word keeps it explained; changing the word itself clears the picture.
  await page.getByLabel("Your text").press("End");
  await page.getByLabel("Your text").pressSequentially(" fast");
  await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("4 words"));
  assert.equal(await page.locator("#explain-title").textContent(), "running → run");
  await typeText(page, "She was hopping");
  assert.equal(await page.locator("#explain-title").textContent(), "Choose a word");
  await page.close();
});

test("refused rows are greyed and a table not run is marked skipped", async () => {
  const page = await openPage();
  await typeText(page, "relational");
  await page.getByRole("button", { name: "relat, from relational" }).click();
  assert.deepEqual(await page.locator("#passes li.skipped").evaluateAll((boxes) =>
    boxes.map((box) => box.dataset.table)), ["inflection_repair_rules"]);
  const refused = page.locator('#passes [data-table="residual_suffix_rules"] .row.refused');
  assert.equal(await refused.count(), 1);
  assert.match(plain([await refused.textContent()])[0], /^ate → ∅/);
  assert.match(await page.locator("#refusals").textContent(), /rule 417: refused, the stem “rel” has m=1, not more than 1/);
  await page.close();
});

test("a word can be explained from the keyboard", async () => {
  const page = await openPage();
  await typeText(page, "hopping mad");
  await page.getByLabel("Your text").focus();
  await page.keyboard.press("Tab"); // the selected tab
  await page.keyboard.press("Tab"); // the first word
  assert.equal(await page.evaluate(() => document.activeElement.textContent), "hop");
  const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.notEqual(outline, "none", "the focused word shows where focus is");
  await page.keyboard.press("Enter");
  assert.equal(await page.locator("#explain-title").textContent(), "hopping → hop");
  assert.equal(await page.locator('#stemmed [aria-current="true"]').textContent(), "hop");
  await page.close();
});

test("the classes tab lists the conflation classes, most occurrences first", async () => {
  const page = await openPage();
  await typeText(page, "cat Connect connected running connecting connection run runs connect");
  const classesTab = page.getByRole("tab", { name: "Conflation classes" });
  await classesTab.click();
  assert.equal(await classesTab.getAttribute("aria-selected"), "true");
  assert.equal(await page.getByRole("tab", { name: "Stemmed text" }).getAttribute("aria-selected"), "false");
  assert.ok(await page.locator("#panel-classes").isVisible());
  assert.ok(!(await page.locator("#panel-stems").isVisible()));
  const rows = await page.locator("#classes tbody tr").evaluateAll((trs) =>
    trs.map((tr) => [...tr.children].map((cell) => cell.textContent)));
  assert.deepEqual(rows, [
    ["connect", "5", "4", "connect ×2, connected, connecting, connection"],
    ["run", "3", "3", "run, running, runs"],
    ["cat", "1", "1", "cat"],
  ]);
  // Arrow keys move between the tabs.
  await classesTab.focus();
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.getByRole("tab", { name: "Stemmed text" }).getAttribute("aria-selected"), "true");
  assert.ok(await page.locator("#panel-stems").isVisible());
  await page.close();
});

test("a long text is shown whole, its first 20,000 words as buttons", async () => {
  const page = await openPage();
  const text = Array.from({ length: 20005 }, (_, i) => (i % 2 ? "ponies" : "running")).join(" ");
  await typeText(page, text);
  assert.equal(await page.locator("#stemmed button").count(), 20000);
  assert.equal(await page.locator("#stemmed").textContent(), text.replaceAll("ponies", "poni").replaceAll("running", "run"));
  assert.match(await page.locator("#limit-note").textContent(), /the other 5 are shown stemmed as plain text/);
  await page.close();
});

// The WCAG contrast ratio of each element's text with the background it is drawn on.
function contrasts(page, selectors) {
  return page.evaluate((selectors) => {
    const rgb = (color) => color.match(/[\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => {
      const linear = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const background = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const color = rgb(getComputedStyle(at).backgroundColor);
        if (color.length < 4 || color[3] > 0) return color;
      }
      return rgb(getComputedStyle(document.documentElement).backgroundColor);
    };
    return selectors.map((selector) => {
      const element = document.querySelector(selector);
      const [a, b] = [luminance(rgb(getComputedStyle(element).color)), luminance(background(element))];
      return [selector, Math.round(((Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)) * 10) / 10];
    });
  }, selectors);
}

for (const scheme of ["light", "dark"]) {
  test(`text keeps a contrast of 4.5:1 or more (${scheme})`, async () => {
    const page = await openPage(undefined, scheme);
    await page.getByRole("button", { name: "relat, from relational" }).click();
    const selectors = [
      "h1", ".page-header p", "#status", '[role="tab"][aria-selected="false"]', ".legend",
      "#stemmed .word.changed", "#stemmed .word:not(.changed)", '#stemmed [aria-current="true"]',
      "#passes .row.fired", "#passes .row.refused", "#passes .row:not(.fired):not(.refused)",
      "#passes .condition", "#passes .pass:not(.fired) .outcome", "#source",
    ];
    const low = (await contrasts(page, selectors)).filter(([, ratio]) => ratio < 4.5);
    assert.deepEqual(low, [], "contrast below 4.5:1");
    await page.close();
  });
}

test("on a phone the page fits the screen's width", async () => {
  const page = await openPage({ width: 390, height: 844 });
  const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  await page.getByRole("button", { name: "relat, from relational" }).click();
  assert.ok((await overflow()) <= 0, `the passes make the page ${await overflow()}px too wide`);
  await page.getByRole("tab", { name: "Conflation classes" }).click();
  assert.ok((await overflow()) <= 0, `the classes make the page ${await overflow()}px too wide`);
  await page.close();
});

test("a stemmer with lists is made at once in the browser's main thread too", async () => {
  const page = await openPage();
  const stems = await page.evaluate(async () => {
    const { createStemmer } = await import("../stemkit.js");
    const stemmer = createStemmer({ protect: ["news"], overrides: { mice: "mous" } });
    return [stemmer.stem("News"), stemmer.stemText("Mice running")];
  });
  assert.deepEqual(stems, ["news", "mous run"]);
  await page.close();
});

test("the sample text explained, as in the README's screenshot", async () => {
  const page = await openPage();
  await page.getByRole("button", { name: "relat, from relational" }).click();
  await page.locator("#passes > li").nth(8).waitFor();
  mkdirSync(dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot, fullPage: true });
  await page.close();
  assert.deepEqual(problems, [], "the page logged no errors");
});
