// Types for stemkit.js.

/** A run of a text: a word stemmed, a word kept as written, or the bytes between words. */
export interface Segment {
  kind: "word" | "kept" | "other";
  text: string;
  output: string;
}

/** A row that applied, and the word right after it. */
export interface AppliedStep {
  table: string;
  rule: number;
  suffix: string;
  replacement: string;
  word: string;
}

/** A row whose suffix matched but which was refused, and the stem it judged. */
export interface RefusedStep {
  table: string;
  rule: number;
  suffix: string;
  replacement: string;
  reason: "floor" | "guard";
  stem: string;
  stem_measure: number;
  floor: number;
  guard: string | null;
  /** How many rows had been applied when this one was refused. */
  steps_before: number;
}

/** The list entry that decided a word's stem: the option that holds it, and its place there. */
export interface ListEntry {
  kind: "protected" | "override";
  file: "protect" | "overrides";
  /** 1-based: the word's index in `protect`, or its entry's in `overrides`. */
  line: number;
}

/** The JSON explanation of the stemkit program, and the tables skipped. */
export interface Explanation {
  word: string;
  accepted: boolean;
  stem: string | null;
  /** Why a word was rejected, e.g. `holds a byte that is not an ASCII letter: byte 2 is "'"`. */
  reason?: string;
  /** Only for a stemmer with lists, when one of them decided (then no table ran). */
  list?: ListEntry;
  /** Tables the pipeline did not run for this word. */
  skipped: string[];
  steps: AppliedStep[];
  refused: RefusedStep[];
}

export interface RuleRow {
  rule: number;
  suffix: string;
  replacement: string;
  /** The stem's measure must be greater than this. */
  floor: number;
  guard: string | null;
}

export interface RuleTable {
  name: string;
  rows: readonly RuleRow[];
}

/** The words of a text that share one stem. */
export interface ConflationClass {
  stem: string;
  /** The members' counts added up. */
  total: number;
  /** Folded to lower case, most frequent first, ties by word. */
  words: { word: string; count: number }[];
}

/** A stem's readable form, as `stemkit --display-forms` writes it. */
export interface DisplayForm {
  stem: string;
  /** The lower-cased word that had the stem most often; ties: the first in byte order. */
  form: string;
  /** The stem's occurrences. */
  count: number;
}

export interface TextOptions {
  /**
   * Each stem in its word's case, as `stemkit --keep-case`: "RUNNING" gives "RUN", "Running"
   * "Run", any other word its stem in small letters. Default false.
   */
  keepCase?: boolean;
}

/**
 * Strings that are not well-formed UTF-16 (a lone surrogate, U+D800 to U+DFFF without its
 * pair) are refused with a TypeError by stemText, segments, conflationClasses, displayForms and explain,
 * which name the surrogate and its index; stem gives null for them and stemWords gives them
 * back unchanged, as for any word that is not made of A-Z, a-z. Texts of any length are
 * taken (a piece at a time); explain takes words of up to 2^24 bytes of UTF-8 (RangeError
 * beyond). A call that fails leaves the module as it was for the next.
 */
export interface Stemkit {
  /** The stem in lower case, or null when the word holds anything but A-Z, a-z. */
  stem(word: string): string | null;
  /** The stem of each word; a word holding anything but A-Z, a-z comes back as it is. */
  stemWords(words: readonly string[]): string[];
  stemText(text: string, options?: TextOptions): string;
  stemTextBytes(bytes: Uint8Array, options?: TextOptions): Uint8Array;
  segments(text: string): Segment[];
  conflationClasses(text: string): ConflationClass[];
  /** Each stem of the text with its readable form and count, sorted by stem in byte order. */
  displayForms(text: string): DisplayForm[];
  explain(word: string): Explanation;
  ruleTables(): readonly RuleTable[];
  /**
   * "sk1-" and 16 hexadecimal digits for the rule tables, then "-" and 16 more when lists
   * name any word: the string `stemkit --fingerprint` prints for the same tables and lists.
   */
  fingerprint(): string;
  /**
   * A stemmer of the same module with protect and override lists; its functions are these.
   * A TypeError when a list is not of words of the letters A-Z, a-z, or a word (in any case)
   * is overridden to two stems.
   */
  createStemmer(lists: StemmerLists): Stemkit;
}

/**
 * Lists as `stemkit --protect FILE --override FILE` reads them: words match whatever their
 * case; a protected word is its own stem, folded; an override wins over protection.
 */
export interface StemmerLists {
  protect?: readonly string[] | ReadonlySet<string>;
  overrides?: Readonly<Record<string, string>> | ReadonlyMap<string, string>;
}

export interface StemkitOptions {
  /** Code units of a string, or bytes, handed to the module at a time: 4 to 2^28, default 2^20. */
  pieceSize?: number;
}

export function createStemkit(
  source?: URL | string | ArrayBuffer | ArrayBufferView | WebAssembly.Module,
  options?: StemkitOptions,
): Promise<Stemkit>;

export const stem: Stemkit["stem"];
export const stemWords: Stemkit["stemWords"];
export const stemText: Stemkit["stemText"];
export const stemTextBytes: Stemkit["stemTextBytes"];
export const segments: Stemkit["segments"];
export const conflationClasses: Stemkit["conflationClasses"];
export const displayForms: Stemkit["displayForms"];
export const explain: Stemkit["explain"];
export const ruleTables: Stemkit["ruleTables"];
export const fingerprint: Stemkit["fingerprint"];
export const createStemmer: Stemkit["createStemmer"];
