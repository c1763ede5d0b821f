// The playground: the text stemmed as you type, a word's passes drawn as the nine tables,
// and the conflation classes of the text. Every answer comes from the WebAssembly module.

const status = document.getElementById("status");
const source = document.getElementById("source");
const stemmed = document.getElementById("stemmed");
const explainTitle = document.getElementById("explain-title");
const explainSummary = document.getElementById("explain-summary");
const passes = document.getElementById("passes");
const pictureLegend = document.getElementById("picture-legend");
const refusalList = document.getElementById("refusals");
const limitNote = document.getElementById("limit-note");
const classesPanel = document.getElementById("panel-classes");
const classesBody = document.querySelector("#classes tbody");
const classesCaption = document.getElementById("classes-caption");

// What each table does, in words a reader of the picture knows.
const tableLabels = {
  plural_rules: "Plurals",
  inflection_rules: "-ed, -ing",
  inflection_repair_rules: "Repairs",
  terminal_y_rules: "Final y",
  compound_suffix_rules: "Compounds",
  derivational_suffix_rules: "Derivations",
  residual_suffix_rules: "Residues",
  final_e_rules: "Final e",
  double_l_rules: "Double l",
};
const guardLabels = {
  has_vowel: "vowel in stem",
  needs_final_e: "needs e",
  may_drop_final_e: "may drop e",
  stem_longer_than_one: "stem>1 letter",
};

let stemkit = null;
let runs = []; // the segments of the text now shown
let chosen = null; // the index of the run whose passes are drawn
let chosenText = ""; // and its text

function element(tag, properties = {}, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  node.append(...children);
  return node;
}

const shown = (text) => (text === "" ? "∅" : text);
const rowText = (row) => `${shown(row.suffix)}\u2009→\u2009${shown(row.replacement)}`;
// What a row asks of the stem it would leave: m is the stem's measure.
const condition = (row) =>
  [row.floor >= 0 ? `m>${row.floor}` : "", row.guard ? (guardLabels[row.guard] ?? row.guard) : ""]
    .filter(Boolean)
    .join(", ");

const refusalReason = (refusal) =>
  refusal.reason === "guard"
    ? `refused, the stem “${refusal.stem}” fails “${guardLabels[refusal.guard] ?? refusal.guard}”`
    : `refused, the stem “${refusal.stem}” has m=${refusal.stem_measure}, not more than ${refusal.floor}`;

// The condition most rows of a table share, shown once for the table, or "" if none does.
function commonCondition(rows) {
  const counts = new Map();
  for (const row of rows) counts.set(condition(row), (counts.get(condition(row)) ?? 0) + 1);
  const [best, count] = [...counts].sort((a, b) => b[1] - a[1])[0];
  return count >= 2 && count * 2 > rows.length ? best : "";
}
const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;

// ---- the stemmed text

// Laying out a button per word costs about 40 ms per thousand words; past this many, the
// rest of the text is shown as plain stemmed text.
const buttonLimit = 20000;

const escapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };
const escapeHtml = (text) => text.replace(/[&<>"]/g, (character) => escapes[character]);

function renderText() {
  runs = stemkit.segments(source.value);
  // One string of HTML: far quicker than a node at a time for a long text.
  const html = [];
  let words = 0;
  let changed = 0;
  let kept = 0;
  runs.forEach((run, index) => {
    if (run.kind === "other") {
      html.push(escapeHtml(run.text));
      return;
    }
    words += 1;
    const output = escapeHtml(run.output);
    if (words > buttonLimit) {
      html.push(output);
      return;
    }
    if (run.kind === "kept") {
      kept += 1;
      html.push(`<button type="button" class="kept" data-run="${index}" title="${output}: kept as written">${output}</button>`);
      return;
    }
    const text = escapeHtml(run.text);
    if (run.output === run.text.toLowerCase()) {
      html.push(`<button type="button" class="word" data-run="${index}" title="${text}">${output}</button>`);
    } else {
      changed += 1;
      html.push(
        `<button type="button" class="word changed" data-run="${index}" title="${text} → ${output}" ` +
          `aria-label="${output}, from ${text}">${output}</button>`,
      );
    }
  });
  stemmed.innerHTML = html.join("");
  limitNote.hidden = words <= buttonLimit;
  limitNote.textContent =
    `The text is long: its first ${buttonLimit.toLocaleString("en")} words can be chosen; ` +
    `the other ${(words - buttonLimit).toLocaleString("en")} are shown stemmed as plain text.`;
  status.textContent =
    words === 0
      ? "No words yet: type some text above."
      : `${plural(words, "word", "words")}: ${changed} changed by stemming, ` +
        `${words - changed - kept} already stems, ${kept} kept as written.`;

  // Keep explaining the chosen word while the text after it is edited.
  if (chosen !== null && runs[chosen]?.text === chosenText && runs[chosen].kind !== "other") {
    choose(chosen, false);
  } else {
    chosen = null;
    clearExplanation();
  }
  classesStale = true;
  if (!classesPanel.hidden) renderClasses();
}

function clearExplanation() {
  explainTitle.textContent = "Choose a word";
  explainSummary.textContent = "Click a word above, or move to it with Tab and press Enter.";
  passes.replaceChildren();
  refusalList.replaceChildren();
  pictureLegend.hidden = true;
}

// ---- one word's passes

function choose(index, announce = true) {
  chosen = index;
  chosenText = runs[index].text;
  for (const button of stemmed.querySelectorAll("[aria-current]")) {
    button.removeAttribute("aria-current");
  }
  stemmed.querySelector(`[data-run="${index}"]`)?.setAttribute("aria-current", "true");
  const run = runs[index];
  if (run.kind === "kept") {
    explainTitle.textContent = `${run.text} is kept as written`;
    explainSummary.textContent =
      "It holds letters outside A–Z, so the text rule copies it unchanged and no table runs.";
    passes.replaceChildren();
    refusalList.replaceChildren();
    pictureLegend.hidden = true;
    return;
  }
  drawPasses(stemkit.explain(run.text));
  if (announce) explainTitle.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
}

function drawPasses(trace) {
  explainTitle.textContent = `${trace.word} → ${trace.stem}`;
  const refusedCount = trace.refused.length;
  explainSummary.textContent =
    trace.skipped.length === 9
      ? `Words of one or two letters ending in “s” are left as they are: no table runs.`
      : `${plural(trace.steps.length, "row", "rows")} applied, ${refusedCount} refused ` +
        `(their suffix matched but the stem left was too short or failed a test).`;

  let word = trace.word.toLowerCase();
  const boxes = stemkit.ruleTables().map((table, pass) => {
    const skipped = trace.skipped.includes(table.name);
    const fired = trace.steps.find((step) => step.table === table.name);
    const refusals = trace.refused.filter((row) => row.table === table.name);
    const shared = commonCondition(table.rows);
    const rows = table.rows.map((row) => {
      const refusal = refusals.find((r) => r.rule === row.rule);
      const item = element("li", { className: "row", textContent: rowText(row) });
      const own = condition(row);
      if (own !== shared && own !== "") {
        item.append(element("span", { className: "condition", textContent: ` ${own}` }));
      }
      item.title = `rule ${row.rule}${own ? `: only if ${own}` : ""}`;
      if (fired?.rule === row.rule) {
        item.className = "row fired";
        item.append(element("span", { className: "visually-hidden", textContent: " (applied)" }));
      } else if (refusal) {
        item.className = "row refused";
        const why = refusalReason(refusal);
        item.title = `rule ${row.rule}: ${why}`;
        item.append(element("span", { className: "visually-hidden", textContent: ` (${why})` }));
      }
      return item;
    });
    if (fired) word = fired.word;
    let outcome;
    if (skipped) outcome = element("p", { className: "outcome", textContent: "skipped" });
    else if (fired) outcome = element("p", { className: "outcome", textContent: `→ ${fired.word}` });
    else {
      outcome = element("p", { className: "outcome", textContent: shown(word), title: "no row applied" });
      outcome.append(element("span", { className: "visually-hidden", textContent: " (no row applied)" }));
    }

    const box = element("li", { className: `pass${skipped ? " skipped" : ""}${fired ? " fired" : ""}` }, [
      element("h3", { title: table.name }, [
        element("span", { className: "pass-number", textContent: String(pass + 1) }),
        element("span", { textContent: tableLabels[table.name] ?? table.name }),
      ]),
      element("p", { className: "condition", textContent: shared ? `each: ${shared}` : "\u00a0" }),
      element("ul", { className: "rows" }, rows),
      outcome,
    ]);
    box.dataset.table = table.name;
    return box;
  });
  passes.replaceChildren(...boxes);
  refusalList.replaceChildren(
    ...trace.refused.map((refusal) =>
      element("li", {}, [
        element("span", { className: "row refused", textContent: rowText(refusal) }),
        ` ${tableLabels[refusal.table] ?? refusal.table}, rule ${refusal.rule}: ${refusalReason(refusal)}`,
      ]),
    ),
  );
  pictureLegend.hidden = false;
}

// ---- conflation classes

let classesStale = true; // the classes are built only while their tab is shown

function renderClasses() {
  if (!classesStale) return;
  classesStale = false;
  const classes = stemkit.conflationClasses(source.value);
  classesCaption.textContent =
    classes.length === 0
      ? "No words of ASCII letters in the text yet."
      : `${plural(classes.length, "class", "classes")}: the words of the text grouped by their stem, ` +
        "most occurrences first. Count: occurrences in the text; words: distinct words.";
  classesBody.replaceChildren(
    ...classes.map(({ stem, total, words }) =>
      element("tr", {}, [
        element("th", { scope: "row", className: "stem", textContent: stem }),
        element("td", { className: "number", textContent: String(total) }),
        element("td", { className: "number", textContent: String(words.length) }),
        element("td", {
          textContent: words.map(({ word, count }) => (count > 1 ? `${word} ×${count}` : word)).join(", "),
        }),
      ]),
    ),
  );
}

// ---- tabs: arrows, Home and End move between them

function setUpTabs() {
  const tabs = [...document.querySelectorAll('[role="tab"]')];
  const select = (tab) => {
    for (const other of tabs) {
      const selected = other === tab;
      other.setAttribute("aria-selected", String(selected));
      other.tabIndex = selected ? 0 : -1;
      document.getElementById(other.getAttribute("aria-controls")).hidden = !selected;
    }
    if (!classesPanel.hidden) renderClasses();
  };
  for (const tab of tabs) {
    tab.addEventListener("click", () => select(tab));
    tab.addEventListener("keydown", (event) => {
      const at = tabs.indexOf(tab);
      const next = {
        ArrowRight: (at + 1) % tabs.length,
        ArrowLeft: (at - 1 + tabs.length) % tabs.length,
        Home: 0,
        End: tabs.length - 1,
      }[event.key];
      if (next === undefined) return;
      event.preventDefault();
      select(tabs[next]);
      tabs[next].focus();
    });
  }
}

// ---- start

stemmed.addEventListener("click", (event) => {
  const button = event.target.closest("button[data-run]");
  if (button) choose(Number(button.dataset.run));
});

// A long text is stemmed again only once typing pauses.
let pending = 0;
source.addEventListener("input", () => {
  clearTimeout(pending);
  pending = setTimeout(renderText, source.value.length > 20000 ? 300 : 0);
});

setUpTabs();
try {
  stemkit = await import("../stemkit.js");
  renderText();
  document.body.dataset.ready = "true";
} catch (error) {
  status.textContent = `The stemmer could not be loaded: ${error.message}`;
  status.classList.add("error");
}
