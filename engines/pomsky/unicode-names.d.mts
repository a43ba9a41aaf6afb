/** One value of a table: its canonical name and every spelling the language takes for it. */
export interface UnicodeName {
  canonical: string;
  spellings: string[];
  /** Scripts and blocks: the Unicode version that brought it (major * 10 + minor). */
  age?: number;
  /** Scripts and blocks: a code point of it from that version. */
  sample?: number;
}

export interface UnicodeNames {
  categories: UnicodeName[];
  scripts: UnicodeName[];
  blocks: UnicodeName[];
  booleans: UnicodeName[];
  titles: string[];
}

export function readUnicodeNames(folder: string): UnicodeNames;
