// Types for stemkit.cjs, the CommonJS entry.
import type * as Stemkit from "./stemkit.js";

/** The ES module's namespace, once its WebAssembly module is loaded. */
export function load(): Promise<typeof Stemkit>;
export const createStemkit: typeof Stemkit.createStemkit;
