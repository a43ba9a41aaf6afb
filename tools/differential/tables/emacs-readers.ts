// Readers of the four tables Emacs's test/src/regex-emacs-tests.el runs (regex-resources/PTESTS,
// TESTS, BOOST.tests and PCRE.tests), following that file's own reading rules: which lines count,
// the lines it skips as known differences, and its rewriting of extended (POSIX ERE and PCRE)
// patterns into Emacs's syntax and of the BOOST table's escapes. The rewriting walks the text the
// way the .el's buffer edits do (a search from the point, an edit, the point after it), so that its
// quirks carry over: a match consumes the character before an escape, and the next search starts
// after the edit.

import type { Expected, TableRow } from './table';

type Row = Omit<TableRow, 'id'>;

export type EmacsTable = 'PTESTS' | 'TESTS' | 'BOOST' | 'PCRE';

/** The line numbers regex-emacs-tests.el skips in a table (its regex-tests-TABLE-whitelist). */
export function emacsSkippedLines(tests: string, table: EmacsTable): number[] {
  const withoutComments = tests.replace(/;.*$/gm, '');
  const list = new RegExp(`\\(defconst regex-tests-${table}-whitelist\\s*\\[([^\\]]*)\\]`).exec(withoutComments)?.[1];
  if (list === undefined) throw new Error(`regex-emacs-tests.el has no regex-tests-${table}-whitelist`);
  return [...list.matchAll(/\d+/g)].map(([n]) => Number(n));
}

/**
 * regex-tests-re-even-escapes: the start of a line (Emacs's ^, which also matches after a line break
 * an earlier edit put in) or a character other than `\`, then pairs of `\`.
 */
const evenEscapes = String.raw`(?:(?<![^\n])|[^\\])(?:\\\\)*`;

/**
 * Runs `search` (a global expression) from the start of `text` as a re-search-forward loop: each
 * match is replaced by `edit(match)`, and the next search starts after the replacement.
 */
function searchAndEdit(text: string, search: RegExp, edit: (found: RegExpExecArray) => string): string {
  let out = text;
  search.lastIndex = 0;
  for (let found = search.exec(out); found !== null; found = search.exec(out)) {
    const replacement = edit(found);
    out = out.slice(0, found.index) + replacement + out.slice(found.index + found[0].length);
    search.lastIndex = found.index + Math.max(replacement.length, 1);
  }
  return out;
}

/**
 * regex-tests-unextend: `(`, `)`, `|`, `{` and `}` trade places with their escaped forms (a `\`
 * is added before one preceded by an even number of `\`, and the last `\` of an odd number is
 * removed), then `\s` and `\S` become `\s-` and `\S-`.
 */
export function emacsUnextend(pattern: string): string {
  let out = '';
  let run = 0;
  for (const ch of pattern) {
    if ('()|{}'.includes(ch)) {
      out = run % 2 === 1 ? `${out.slice(0, -1)}${ch}` : `${out}\\${ch}`;
      run = 0;
      continue;
    }
    out += ch;
    run = ch === '\\' ? run + 1 : 0;
  }
  return searchAndEdit(out, new RegExp(`${evenEscapes}\\\\[Ss]`, 'g'), ([found]) => `${found}-`);
}

/**
 * regex-tests-BOOST-frob-escapes: `\t`, `\n` and `\r` after an even number of `\` become the
 * characters; in a subject (not a pattern) `\\`, `\^`, `\{`, `\|` and `\}` then lose their `\`.
 * The .el's searches run with case-fold-search on (its temporary buffer's default), so `\T` is a
 * tab too.
 */
export function emacsBoostUnescape(text: string, isPattern: boolean): string {
  let out = text;
  for (const [letter, char] of [['t', '\t'], ['n', '\n'], ['r', '\r']]) {
    out = searchAndEdit(out, new RegExp(`(${evenEscapes})\\\\${letter}`, 'gi'), ([, before]) => before + char);
  }
  if (isPattern) return out;
  for (const char of ['\\', '^', '{', '|', '}']) {
    out = searchAndEdit(out, new RegExp(`(${evenEscapes})\\\\\\${char}`, 'g'), ([, before]) => before + char);
  }
  return out;
}

/** regex-tests-match's own skip: the [.x.] and [=x=] forms, which Emacs has not. */
const collatingForm = /\[([.=])..?\1\]/;
const collatingReason = 'a row with a [.x.] or [=x=] form, which Emacs has not and its own test skips';
const skippedReason = 'a row Emacs’s own test skips as a known difference of Emacs';

/**
 * The rows of a table whose lines are read one at a time: lines that are empty or start with the
 * comment character are passed over, and rows the .el skips are marked as such (and still run).
 */
function eachLine(source: string, comment: string, read: (line: string, number: number) => Row | undefined, skipped: readonly number[]): Row[] {
  const rows: Row[] = [];
  source.split('\n').forEach((line, k) => {
    if (line === '' || line.startsWith(comment)) return;
    const row = read(line, k + 1);
    if (row === undefined) return;
    if (skipped.includes(k + 1)) row.skippedUpstream = skippedReason;
    else if (collatingForm.test(row.pattern)) row.skippedUpstream = collatingReason;
    rows.push(row);
  });
  return rows;
}

/** The UTF-16 offset of each code-point index of `text` (Emacs counts characters). */
function utf16At(text: string): (index: number) => number {
  const points = [...text];
  return (index) => points.slice(0, index).join('').length;
}

/**
 * PTESTS: "start¦end¦pattern¦string¦" with 1-based first and last characters of the match, -1 for
 * none and -2 for a pattern that must be refused.
 */
export function readEmacsPtests(source: string, skipped: readonly number[], file = 'PTESTS'): Row[] {
  return eachLine(
    source,
    '#',
    (line, number) => {
      const [first, last, pattern, text] = line.split('¦');
      if (text === undefined) return undefined;
      const start = Number(first);
      const at = utf16At(text);
      const expected: Expected =
        start === -2 ? { error: true } : start === -1 ? { match: null } : { match: start === 0 ? [0, 0] : [at(start - 1), at(Number(last))], groupsListed: false };
      return { flavor: 'emacs', pattern, flags: '', text, expected, origin: `${file}:${number}` };
    },
    skipped,
  );
}

/** TESTS: "expected:pattern:string", expected 0 a match, 1 none, 2 a refusal; the pattern is extended. */
export function readEmacsTests(source: string, skipped: readonly number[], file = 'TESTS'): Row[] {
  return eachLine(
    source,
    '#',
    (line, number) => {
      const parts = /^([^:]+):(.*):([^:]*)$/.exec(line);
      if (parts === null) throw new Error(`${file}:${number} is not expected:pattern:string`);
      const answer = Number(parts[1]);
      const expected: Expected = answer === 2 ? { error: true } : answer === 1 ? { match: null } : { match: [undefined, undefined], groupsListed: false };
      return { flavor: 'emacs', pattern: emacsUnextend(parts[2]), flags: '', text: parts[3], expected, origin: `${file}:${number}` };
    },
    skipped,
  );
}

/** The reason a row with case folding can't be run: the flavor's `i` follows search-upper-case. */
export const capitalFoldReason = 'case folding with a capital in the pattern, which the flavor’s i turns off as Emacs’s search-upper-case does';

/**
 * BOOST.tests: option lines ("- … REG_BASIC REG_ICASE …") set the options of the rows after them;
 * a row is "pattern subject start0 end0 start1 end1 …" (the subject may be in double quotes; "!"
 * for a pattern that must be refused; -1 for no match or a group that took no part). Escapes are
 * read as the .el reads them, and a pattern without REG_BASIC is extended. Rows under REG_NOTBOL or
 * REG_NOTEOL, whose failures the .el ignores, can't be run; nor can folding with a capital.
 */
export function readEmacsBoost(source: string, skipped: readonly number[], hasCapital: (pattern: string) => boolean, file = 'BOOST.tests'): Row[] {
  let options = '';
  return eachLine(
    source,
    ';',
    (line, number) => {
      if (line.startsWith('-')) {
        options = line;
        return undefined;
      }
      // The .el's three tries, in order: a quoted subject, a bare one, a refusal. \s- is whitespace
      // in the standard syntax table: tab, form feed, space and no-break space.
      const found =
        /([^\t\f \xa0]+)[\t\f \xa0]+"(.*)"[\t\f \xa0]+?(.+)/.exec(line) ??
        /([^\t\f \xa0]+)[\t\f \xa0]+([^\t\f \xa0]+)[\t\f \xa0]+?(.+)/.exec(line) ??
        /([^\t\f \xa0]+)[\t\f \xa0]+(!)/.exec(line);
      if (found === null) throw new Error(`${file}:${number} is not pattern subject positions`);
      let pattern = emacsBoostUnescape(found[1], true);
      const text = emacsBoostUnescape(found[2], false);
      if (!options.includes('REG_BASIC')) pattern = emacsUnextend(pattern);
      const fold = options.includes('REG_ICASE');
      let expected: Expected;
      if (text === '!') expected = { error: true };
      else {
        // string-to-number: the leading integer, 0 for none.
        const positions = (found[3] ?? '')
          .split(/[ \f\t\n\r\v]+/)
          .filter((word) => word !== '')
          .map((word) => Number.parseInt(word, 10) || 0);
        if (!(positions[0] >= 0)) expected = { match: null };
        else {
          const at = utf16At(text);
          expected = { match: positions.map((n) => (n < 0 ? -1 : at(n))), groupsListed: false };
        }
      }
      const row: Row = { flavor: 'emacs', pattern, flags: fold ? 'i' : '', text, expected, origin: `${file}:${number}` };
      if (options.includes('REG_NOTBOL') || options.includes('REG_NOTEOL')) row.inexpressible = 'REG_NOTBOL or REG_NOTEOL, whose rows Emacs’s own test does not check';
      else if (fold && hasCapital(pattern)) row.inexpressible = capitalFoldReason;
      return row;
    },
    skipped,
  );
}

/** The text of each group in a match, "<unset>" for one that took no part, as the PCRE table writes them. */
function groupTexts(text: string, match: readonly number[]): string[] {
  const texts: string[] = [];
  for (let k = 0; k < match.length; k += 2) texts.push(match[k] < 0 ? '<unset>' : text.slice(match[k], match[k + 1]));
  return texts;
}

/**
 * PCRE.tests: "/pattern/flags" (extended; flags "i" folds case), then subjects indented four
 * spaces, each followed by "No match" or lines "N: text" giving the text of group N ("<unset>" for
 * one that took no part). Any other line ends the pattern. The lines the .el skips drop out of
 * their subject's checks.
 */
export function readEmacsPcre(source: string, skipped: readonly number[], hasCapital: (pattern: string) => boolean, file = 'PCRE.tests'): Row[] {
  const rows: Row[] = [];
  let pattern: string | undefined;
  let fold = false;
  let subject: { text: string; line: number; groups: Map<number, string>; none: boolean } | undefined;
  const finish = () => {
    if (subject === undefined || pattern === undefined) return;
    const { text, groups, none } = subject;
    const origin = `${file}:${subject.line}`;
    subject = undefined;
    if (!none && groups.size === 0) return;
    const wanted = [...groups].sort(([a], [b]) => a - b);
    const expected: Expected = none
      ? { match: null }
      : {
          check: (outcome) => {
            const match = outcome.ok ? outcome.matches?.[0] : undefined;
            if (match === undefined) return false;
            const texts = groupTexts(text, match);
            return wanted.every(([n, want]) => (texts[n] ?? '<unset>') === want);
          },
          shows: wanted.map(([n, want]) => `${n}: ${JSON.stringify(want)}`).join(', '),
        };
    const row: Row = { flavor: 'emacs', pattern, flags: fold ? 'i' : '', text, expected, origin };
    if (fold && hasCapital(pattern)) row.inexpressible = capitalFoldReason;
    rows.push(row);
  };
  source.split('\n').forEach((line, k) => {
    if (line === '' || line.startsWith('#') || skipped.includes(k + 1)) return;
    const head = /^\/(.*)\/(.*)$/.exec(line);
    const verdict = /^ *([0-9]+): (.*)/.exec(line);
    if (head !== null) {
      finish();
      pattern = emacsUnextend(head[1]);
      fold = head[2] === 'i';
    } else if (line.startsWith('    ')) {
      finish();
      subject = { text: line.slice(4), line: k + 1, groups: new Map(), none: false };
    } else if (line.startsWith('No match')) {
      if (subject !== undefined) subject.none = true;
    } else if (verdict !== null) {
      if (subject !== undefined) subject.groups.set(Number(verdict[1]), verdict[2]);
    } else {
      finish();
      pattern = undefined;
    }
  });
  finish();
  return rows;
}
