// The string-literal writers the languages share, and the small text helpers the generators use.

import type { CodeGroup, DetailCase, GeneratedLines } from './tables';

/** U+0000 to U+001F and U+007F. */
const controlPattern = /[\0-\x1f\x7f]/;
export const hasControl = (text: string): boolean => controlPattern.test(text);

/** A character's code in hexadecimal, at least `digits` long. */
export const hexCode = (c: string, digits = 0): string => c.charCodeAt(0).toString(16).padStart(digits, '0');

/**
 * How one language escapes a string: the characters it writes by a name of their own, and the
 * form of every other control character.
 */
export interface EscapeTable {
  readonly names: Readonly<Record<string, string>>;
  readonly control: (c: string) => string;
}

/** `text` with each character the table names written by its name and every other control character in the table's form. */
export function escapeWith(text: string, table: EscapeTable): string {
  let out = '';
  for (const c of text) out += table.names[c] ?? (controlPattern.test(c) ? table.control(c) : c);
  return out;
}

/** The names most languages share: backslash and `quote` escaped, LF, CR and tab by letter. */
export const backslashNames = (quote: string): Record<string, string> => ({ '\\': '\\\\', [quote]: '\\' + quote, '\n': '\\n', '\r': '\\r', '\t': '\\t' });

const unicodeEscapes: Readonly<Record<string, EscapeTable>> = {
  "'": { names: backslashNames("'"), control: (c) => '\\u' + hexCode(c, 4) },
  '"': { names: backslashNames('"'), control: (c) => '\\u' + hexCode(c, 4) },
};

/**
 * Quoted with escapes: backslashes doubled, `quote` escaped, LF, CR and tab by name and every
 * other control character as `\u` and four hexadecimal digits, between two `quote`s.
 */
export function quotedWithEscapes(text: string, quote: "'" | '"'): string {
  return quote + escapeWith(text, unicodeEscapes[quote]) + quote;
}

const bracedTable: EscapeTable = { names: backslashNames('"'), control: (c) => '\\u{' + hexCode(c) + '}' };

/** Quoted with braced escapes, without the quotes: control characters as `\u{…}`. */
export function bracedEscapes(text: string): string {
  return escapeWith(text, bracedTable);
}

/** Between single quotes with backslashes doubled and quotes escaped; control characters stay. */
export function singleQuoted(text: string): string {
  return "'" + text.replace(/[\\']/g, '\\$&') + "'";
}

/**
 * Between double quotes in the C way: LF, CR and tab by name, backslash and quote escaped and
 * every other control character as three octal digits. A `??` is written `?\?` so that no
 * trigraph forms (unless `trigraphs` is false).
 */
export function cQuoted(text: string, names: Readonly<Record<string, string>> = cNames, trigraphs = true): string {
  const out = escapeWith(text, { names, control: octal });
  return '"' + (trigraphs ? out.replace(/(?<=\?)\?/g, '\\?') : out) + '"';
}

const octal = (c: string): string => '\\' + c.charCodeAt(0).toString(8).padStart(3, '0');
const cNames = backslashNames('"');

/**
 * `text` with each character outside a backslash pair written by `write`: a backslash and the
 * character after it are a pair, written by `pair` (as they are, unless given).
 */
export function outsidePairs(text: string, write: (c: string) => string, pair: (next: string) => string = (next) => '\\' + next): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\\' && i + 1 < text.length) out += pair(text[++i]);
    else out += write(text[i]);
  }
  return out;
}

/**
 * Every character `target` that is not escaped preceded by a backslash: a backslash and the
 * character after it are copied as a pair.
 */
export function escapeUnescaped(text: string, target: string): string {
  return outsidePairs(text, (c) => (c === target ? '\\' + c : c));
}

/** The lines with `indent` before every non-empty one. */
export function indent(lines: readonly string[], by: string | number): string[] {
  const pad = typeof by === 'number' ? ' '.repeat(by) : by;
  return lines.map((line) => (line === '' ? '' : pad + line));
}

/** The flag letters of `flags` that `table` names, in the order of the flags. */
export function optionsOf(flags: string, table: Readonly<Record<string, string>>): string[] {
  const out: string[] = [];
  for (const letter of flags) if (table[letter] !== undefined && !out.includes(table[letter])) out.push(table[letter]);
  return out;
}

/** The flag letters of `flags` among `letters`, in the order of the flags, each once. */
export function lettersOf(flags: string, letters: string): string {
  let out = '';
  for (const letter of flags) if (letters.includes(letter) && !out.includes(letter)) out += letter;
  return out;
}

/** The three template blocks every test file has: should match, should not, and none. */
export interface TestBlocks {
  match?: string[];
  noMatch?: string[];
  none: string[];
}

/** The blocks that apply: those with strings, or the none block when both lists are empty. */
export function testBlocks(match: readonly string[], noMatch: readonly string[], blocks: TestBlocks): string[] {
  if (match.length === 0 && noMatch.length === 0) return blocks.none;
  return [...(match.length > 0 ? blocks.match ?? [] : []), ...(noMatch.length > 0 ? blocks.noMatch ?? [] : [])];
}

/**
 * A generated test file: a helper that runs the body and answers whether the text matched,
 * then one test over the texts that should match and one over those that should not.
 */
export interface TestFile {
  /** Everything before the body: imports, the test class and the helper's opening lines. */
  opening: readonly string[];
  /** How deep the body stands inside the helper. */
  depth: string | number;
  /** The helper's last lines, from its answer to its close. */
  answer: readonly string[];
  /** The test over `texts`, which should match when `expected` is true and should not otherwise. */
  test: (expected: boolean, texts: readonly string[]) => string[];
  /** What stands instead of the tests when there are none. */
  none: string[];
  /** The helpers and tests of the strings that ask more than a match (`detailLines`). */
  details?: readonly string[];
  /** The closing lines. */
  closing: readonly string[];
}

/** The lines of a generated test file around `body`. */
export function testFile(body: readonly string[], match: readonly string[], noMatch: readonly string[], file: TestFile): string[] {
  return [
    ...file.opening,
    ...indent(body, file.depth),
    ...file.answer,
    ...testBlocks(match, noMatch, { match: file.test(true, match), noMatch: file.test(false, noMatch), none: file.none }),
    ...(file.details ?? []),
    ...file.closing,
  ];
}

/** How a test file checks the strings that ask more than a match. */
export interface DetailParts {
  /** The helper that answers the first match of its text, written when a string asks its text or groups. */
  search: () => string[];
  /** The helper that answers its text replaced, around the `replace` operation's body. */
  replaced: (body: readonly string[]) => string[];
  /** The test of one string. */
  test: (one: DetailCase) => string[];
}

/** The helpers the cases need, then a test for each case; nothing without cases. */
export function detailLines(details: readonly DetailCase[] | undefined, replace: GeneratedLines | undefined, parts: DetailParts): string[] {
  if (!details || details.length === 0) return [];
  const searching = details.some((one) => one.found.length > 0 || one.groups.length > 0);
  return [...(searching ? parts.search() : []), ...(replace ? parts.replaced(replace.body) : []), ...details.flatMap(parts.test)];
}

/** How a test file says one case's checks. */
export interface CaseChecks {
  /** The lines that read the first match and check there is one. */
  read: readonly string[];
  found: (text: string) => string;
  group: (group: CodeGroup, expected: string) => string;
  replaced: (expected: string) => string;
}

/** One case's checks: the first match read once where it asks its text or groups, then the replacement. */
export function caseChecks(one: DetailCase, say: CaseChecks): string[] {
  const searching = one.found.length + one.groups.length > 0;
  return [
    ...(searching ? [...say.read, ...one.found.map(say.found), ...one.groups.map(({ group, expected }) => say.group(group, expected))] : []),
    ...(one.replaced === undefined ? [] : [say.replaced(one.replaced)]),
  ];
}

/** The imports of both operations, each once, in the order first met. */
export const importsWith = (imports: readonly string[], replace: GeneratedLines | undefined): string[] => [...new Set([...imports, ...(replace?.imports ?? [])])];

/** Whether a group's name is an ASCII identifier, which reads the same inside any language's quotes and as a key or symbol. */
export const isPlainName = (name: string): boolean => /^[A-Za-z_][A-Za-z0-9_]*$/.test(name);

/** A plain name (`isPlainName`) between double or single quotes, which read it alike in every language. */
export const doubleQuotedName = (name: string): string => `"${name}"`;
export const singleQuotedName = (name: string): string => `'${name}'`;

/**
 * The group's number in decimal, or its name: as `plain` writes it (`'year'`, `:year`) when it is
 * an ASCII identifier, else as the string literal the language's writer `str` makes of it.
 */
export function groupRef(group: { number: number; name?: string }, str: (text: string) => string, plain: (name: string) => string): string {
  if (group.name === undefined) return String(group.number);
  return isPlainName(group.name) ? plain(group.name) : str(group.name);
}

/**
 * The head of a group's line in the find code, `  label: `, as the language's string literal.
 * A label is the user's text (a group's name as written, or its number): it goes into code only
 * through the language's string writer, like any other text, never inside an interpolating string.
 */
export function groupHeading(group: CodeGroup, str: (text: string) => string): string {
  return str(`  ${group.label}: `);
}
