// Serves web/ on localhost for the playground: `node web/serve.mjs [port]` (default 8000; 0
// picks a free one). Static files only, GET and HEAD, nothing outside this folder but the
// module itself, /stemkit.js and /stemkit.wasm, which come from the package the build made.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";

import { packageFile } from "./build-location.mjs";

const root = fileURLToPath(new URL(".", import.meta.url));
const fromPackage = new Set(["/stemkit.js", "/stemkit.wasm"]);

const types = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".txt": "text/plain; charset=utf-8",
};

function refuse(response, status, message) {
  response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" });
  response.end(`${message}\n`);
}

async function handle(request, response) {
  if (request.method !== "GET" && request.method !== "HEAD") {
    return refuse(response, 405, "only GET and HEAD");
  }
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
  } catch {
    return refuse(response, 400, "bad path");
  }
  if (path === "/") {
    response.writeHead(302, { Location: "/playground/" });
    return response.end();
  }
  const file = fromPackage.has(path) ? packageFile(path.slice(1)) : normalize(join(root, path));
  if ((!file.startsWith(root) && !fromPackage.has(path)) || path.includes("\0")) {
    return refuse(response, 403, "outside web/");
  }
  let target = file;
  let info = await stat(target).catch(() => null);
  if (info?.isDirectory()) {
    target = join(target, "index.html");
    info = await stat(target).catch(() => null);
  }
  if (!info?.isFile() || target.split(sep).includes("node_modules")) {
    return refuse(response, 404, `not found: ${path}`);
  }
  response.writeHead(200, {
    "Content-Type": types[extname(target)] ?? "application/octet-stream",
    "Content-Length": info.size,
    "Cache-Control": "no-cache",
  });
  if (request.method === "HEAD") return response.end();
  createReadStream(target).pipe(response);
}

/** Starts the server on 127.0.0.1; resolves to it and the playground's URL. */
export function startServer(port = 8000) {
  const server = createServer((request, response) => {
    handle(request, response).catch((error) => refuse(response, 500, error.message));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const url = `http://127.0.0.1:${server.address().port}/playground/`;
      resolve({ server, url });
    });
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const requested = process.argv[2] ?? process.env.PORT ?? "8000";
  const port = Number(requested);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve: ${requested}: not a port number`);
    process.exit(2);
  }
  try {
    const { url } = await startServer(port);
    console.log(`stemkit playground: ${url}  (Ctrl-C stops it)`);
  } catch (error) {
    const why = error.code === "EADDRINUSE" ? "the port is in use; try make web PORT=8001" : error.message;
    console.error(`serve: 127.0.0.1:${port}: ${why}`);
    process.exit(1);
  }
}
