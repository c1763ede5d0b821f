// Where the build assembles the npm package, stemkit.js beside stemkit.wasm: build/wasm/package
// at the top of the repository (make wasm), or $STEMKIT_WASM_PACKAGE. The tests and the
// playground's server use the module from there; the source tree holds no build output.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const buildDirectory = fileURLToPath(new URL("../build/wasm/", import.meta.url));
export const packageDirectory = process.env.STEMKIT_WASM_PACKAGE ?? join(buildDirectory, "package");

/** The package's file `name`, after checking that the build made it. */
export function packageFile(name) {
  const path = join(packageDirectory, name);
  if (!existsSync(path)) throw new Error(`${path} is missing: run make wasm at the top of the repository`);
  return path;
}
