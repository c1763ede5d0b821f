// The playground's static server: the right types, and nothing outside web/.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startServer } from "../serve.mjs";

let server;
let origin;

before(async () => {
  let url;
  ({ server, url } = await startServer(0));
  origin = new URL(url).origin;
});

after(() => server.close());

test("the page, the module and the wasm are served with their types", async () => {
  const cases = [
    ["/", 200, "text/html; charset=utf-8"], // redirected to the playground
    ["/playground/", 200, "text/html; charset=utf-8"],
    ["/playground/playground.css", 200, "text/css; charset=utf-8"],
    ["/stemkit.js", 200, "text/javascript; charset=utf-8"],
    ["/stemkit.wasm", 200, "application/wasm"],
  ];
  for (const [path, status, type] of cases) {
    const response = await fetch(origin + path);
    assert.deepEqual([response.status, response.headers.get("content-type")], [status, type], path);
  }
});

test("paths outside web/ and missing files are refused", async () => {
  const cases = [
    ["/..%2f..%2fetc%2fpasswd", 403],
    ["/%2e%2e/%2e%2e/etc/passwd", 404], // the URL parser resolves the dots first
    ["/node_modules/playwright-core/package.json", 404],
    ["/playground/missing.html", 404],
    ["/%E0%A4%A", 400],
  ];
  for (const [path, status] of cases) {
    const response = await fetch(origin + path);
    assert.equal(response.status, status, path);
  }
  const post = await fetch(`${origin}/stemkit.js`, { method: "POST" });
  assert.equal(post.status, 405);
});
