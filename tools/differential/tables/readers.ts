// Readers of the engines' upstream test tables: each turns one file's text into rows (pattern,
// flags, subject and the table's expected answer), following the rules of the upstream test program
// that reads the same file. Offsets in the rows are UTF-16 units of the subject.

import { utf16FromUtf8 } from '../../../engines/contract';
import type { Expected, TableRow } from './table';

type Row = Omit<TableRow, 'id'>;

const decoder = new TextDecoder('utf-8', { fatal: true });

/** Go's strconv.Unquote of a double-quoted literal's body, as bytes decoded as UTF-8; undefined when they are not UTF-8. */
export function goUnquote(body: string): string | undefined {
  const bytes: number[] = [];
  const encoder = new TextEncoder();
  const char = (code: number) => bytes.push(...encoder.encode(String.fromCodePoint(code)));
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c !== '\\') {
      const code = body.codePointAt(i)!;
      char(code);
      if (code > 0xffff) i++;
      continue;
    }
    const e = body[++i];
    const simple: Record<string, number> = { a: 7, b: 8, f: 12, n: 10, r: 13, t: 9, v: 11, '\\': 92, '"': 34, "'": 39 };
    if (e in simple) bytes.push(simple[e]);
    else if (e === 'x') {
      bytes.push(Number.parseInt(body.slice(i + 1, i + 3), 16));
      i += 2;
    } else if (e === 'u' || e === 'U') {
      const n = e === 'u' ? 4 : 8;
      char(Number.parseInt(body.slice(i + 1, i + 1 + n), 16));
      i += n;
    } else if (/[0-7]/.test(e)) {
      bytes.push(Number.parseInt(body.slice(i, i + 3), 8));
      i += 2;
    } else throw new Error(`unknown escape \\${e} in "${body}"`);
  }
  try {
    return decoder.decode(new Uint8Array(bytes));
  } catch {
    return undefined;
  }
}

/**
 * ICU's UnicodeString::unescape: \uhhhh, \Uhhhhhhhh, \xhh, \x{h…}, octal, the C letters and \cX;
 * any other escaped character stands for itself. Undefined for a malformed \u, \U or \x{, which
 * ICU's unescape answers with an empty string.
 */
export function icuUnescape(text: string): string | undefined {
  const letters: Record<string, string> = { a: '\x07', b: '\b', e: '\x1b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v' };
  let out = '';
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== '\\' || i + 1 >= text.length) {
      out += text[i];
      continue;
    }
    const e = text[++i];
    let hex: RegExpExecArray | null;
    if (e === 'u' && (hex = /^[0-9a-fA-F]{4}/.exec(text.slice(i + 1)))) {
      out += String.fromCharCode(Number.parseInt(hex[0], 16));
      i += 4;
    } else if (e === 'U' && (hex = /^[0-9a-fA-F]{8}/.exec(text.slice(i + 1)))) {
      out += String.fromCodePoint(Number.parseInt(hex[0], 16));
      i += 8;
    } else if (e === 'x' && (hex = /^\{([0-9a-fA-F]{1,8})\}/.exec(text.slice(i + 1)))) {
      out += String.fromCodePoint(Number.parseInt(hex[1], 16));
      i += hex[0].length;
    } else if (e === 'x' && (hex = /^[0-9a-fA-F]{1,2}/.exec(text.slice(i + 1)))) {
      out += String.fromCharCode(Number.parseInt(hex[0], 16));
      i += hex[0].length;
    } else if (e === 'u' || e === 'U' || (e === 'x' && text[i + 1] === '{')) {
      return undefined;
    } else if ((hex = /^[0-7]{1,3}/.exec(text.slice(i)))) {
      out += String.fromCharCode(Number.parseInt(hex[0], 8));
      i += hex[0].length - 1;
    } else if (e === 'c' && i + 1 < text.length) {
      out += String.fromCharCode(text.charCodeAt(++i) & 0x1f);
    } else out += letters[e] ?? e;
  }
  return out;
}

/**
 * A tagged ICU match string: the text with <n>…</n> tags taken out, and the span of each tagged
 * group (-1 for groups not tagged); undefined spans when no <0> tag is there. A <r> region tag is
 * reported, since the contract has no regions.
 */
export function icuTagged(tagged: string): { text: string; spans?: number[]; region: boolean } {
  let text = '';
  const starts = new Map<number, number>();
  const ends = new Map<number, number>();
  let region = false;
  const tag = /<(\/?)(\d+|r)>/y;
  for (let i = 0; i < tagged.length; ) {
    tag.lastIndex = i;
    const found = tag.exec(tagged);
    if (!found) {
      text += tagged[i++];
      continue;
    }
    i = tag.lastIndex;
    if (found[2] === 'r') {
      region = true;
      continue;
    }
    (found[1] ? ends : starts).set(Number(found[2]), text.length);
  }
  if (!starts.has(0)) return { text, region };
  const top = Math.max(...starts.keys());
  const spans: number[] = [];
  for (let g = 0; g <= top; g++) spans.push(starts.get(g) ?? -1, ends.get(g) ?? -1);
  return { text, spans, region };
}

/** ICU's regextst.txt: `"pattern" flags "tagged text"`, quotes " ' or /. */
export function readIcuRegextst(source: string, file = 'regextst.txt'): Row[] {
  const rows: Row[] = [];
  const line = /^\s*(["'/])(.*?)\1\s*([a-zA-Z0-9]*)\s+(["'/])(.*?)\4\s*(#.*)?$/;
  source.split('\n').forEach((raw, k) => {
    const text = raw.replace(/^\ufeff/, '');
    if (/^\s*(#|$)/.test(text)) return;
    const found = line.exec(text);
    if (!found) throw new Error(`${file}:${k + 1}: cannot read ${raw}`);
    const [, , pattern, letters, , tagged] = found;
    const unescaped = icuUnescape(tagged);
    const { text: subject, spans, region } = icuTagged(unescaped ?? '');
    let flags = '';
    for (const [from, to] of [['i', 'i'], ['x', 'x'], ['s', 's'], ['m', 'm'], ['D', 'd']]) if (letters.includes(from)) flags += to;
    const digit = /[2-9]/.exec(letters);
    const nth = digit ? Number(digit[0]) - 1 : 0;
    if (nth > 0) flags = `g${flags}`;
    let expected: Expected;
    if (letters.includes('E')) expected = { error: true };
    else if (!spans) expected = { match: null, nth };
    else if (letters.includes('G')) expected = { match: [undefined, undefined], nth, groupsListed: false };
    else expected = { match: spans, nth };
    const modes: [string, string][] = [
      ['L', 'lookingAt() matcher'],
      ['M', 'matches() matcher'],
      ['Q', 'literal-pattern flag'],
      ['e', 'flag that refuses unknown escapes'],
      ['a', 'non-anchoring bounds'],
      ['b', 'transparent bounds'],
    ];
    const mode = modes.find(([letter]) => letters.includes(letter));
    const row: Row = { flavor: 'icu', pattern, flags, text: subject, expected, origin: `${file}:${k + 1}` };
    if (unescaped === undefined) row.inexpressible = 'a subject with a malformed escape, which ICU’s test reads as empty';
    else if (mode) row.inexpressible = `ICU’s ${mode[1]}`;
    else if (region) row.inexpressible = 'a region of the subject';
    rows.push(row);
  });
  return rows;
}

/** One result of re2-search.txt ("-" or "0-1 2-3 -"), as UTF-16 spans of the text. */
function re2Result(result: string, text: string): Expected {
  if (result === '-') return { match: null };
  const toUtf16 = utf16FromUtf8(text);
  const spans = result.split(' ').flatMap((pair) => (pair === '-' ? [-1, -1] : pair.split('-').map((n) => toUtf16(Number(n)))));
  return { match: spans };
}

/**
 * Go's re2-search.txt (RE2's search tests): blocks of strings, then each regexp with one line per
 * string of four results (full match, partial match, longest full, longest partial). `modes` picks
 * which of the four a flavor runs: full matches run `\A(?:re)\z`, longest ones add `longest`.
 */
export function readRe2Search(source: string, flavor: string, longest?: string, file = 're2-search.txt'): Row[] {
  const rows: Row[] = [];
  let strings: (string | undefined)[] = [];
  let inStrings = false;
  let regexp: string | undefined;
  let next = 0;
  source.split('\n').forEach((line, k) => {
    if (line === '' || line[0] === '#' || /^[A-Z]/.test(line)) return;
    if (line === 'strings') {
      strings = [];
      inStrings = true;
      return;
    }
    if (line === 'regexps') {
      inStrings = false;
      return;
    }
    if (line[0] === '"') {
      const value = goUnquote(line.slice(1, -1));
      if (inStrings) strings.push(value);
      else {
        regexp = value;
        next = 0;
      }
      return;
    }
    const text = strings[next++];
    const origin = `${file}:${k + 1}`;
    const results = line.split(';');
    const modes: [number, string, boolean][] = [
      [1, '', false],
      [0, '', true],
    ];
    if (longest) modes.push([3, longest, false], [2, longest, true]);
    for (const [column, flags, full] of modes) {
      const row: Row = {
        flavor,
        pattern: full ? `\\A(?:${regexp})\\z` : regexp ?? '',
        flags,
        text: text ?? '',
        expected: text === undefined ? { match: null } : re2Result(results[column], text),
        origin,
      };
      if (regexp === undefined || text === undefined) row.inexpressible = 'a pattern or subject that is not UTF-8';
      rows.push(row);
    }
  });
  return rows;
}

/**
 * The AT&T tables in Go's testdata (basic.dat, nullsubexpr.dat, repetition.dat), read as Go's
 * testFowler reads them; rows with the E flag run as POSIX ERE.
 */
export function readFowler(source: string, file: string): Row[] {
  const rows: Row[] = [];
  let last = '';
  source.split('\n').forEach((raw, k) => {
    if (raw === '' || raw[0] === '#') return;
    const field = raw.split('\t').filter((f) => f.length > 0).map((f) => (f === 'NULL' ? '' : f));
    if (field.length === 0 || field.includes('NIL')) return;
    let flag = field[0];
    if ('?&|;{}'.includes(flag[0])) flag = flag.slice(1);
    else if (flag[0] === ':') {
      const cut = flag.indexOf(':', 1);
      if (cut < 0) return;
      flag = flag.slice(cut + 1);
    } else if (/^[CNT0-9]/.test(flag)) return;
    if (flag === '' || field.length < 4) return;
    if (flag.includes('$')) {
      field[1] = goUnquote(field[1]) ?? field[1];
      field[2] = goUnquote(field[2]) ?? field[2];
    }
    if (field[1] === 'SAME') field[1] = last;
    last = field[1];
    if (!flag.includes('E')) return;
    const result = field[3];
    let expected: Expected;
    if (result === '') expected = { match: [undefined, undefined], groupsListed: false };
    else if (result === 'NOMATCH') expected = { match: null };
    else if (/^[A-Z]/.test(result)) expected = { error: true };
    else {
      const toUtf16 = utf16FromUtf8(field[2]);
      const numbers = [...result.matchAll(/\((\d+|\?),(\d+|\?)\)/g)].flatMap(([, a, b]) => [a, b].map((n) => (n === '?' ? -1 : toUtf16(Number(n)))));
      expected = { match: numbers, groupsListed: false };
    }
    rows.push({ flavor: 'posix-ere', pattern: field[1], flags: flag.includes('i') ? 'i' : '', text: field[2], expected, origin: `${file}:${k + 1}` });
  });
  return rows;
}

/** A Vim string literal's value: '…' doubles its quote; "…" takes backslash escapes. */
function vimString(literal: string): string {
  if (literal[0] === "'") return literal.slice(1, -1).replaceAll("''", "'");
  return literal
    .slice(1, -1)
    .replace(/\\(?:x([0-9a-fA-F]{1,2})|u([0-9a-fA-F]{1,4})|U([0-9a-fA-F]{1,8})|([0-7]{1,3})|(.))/g, (_all, x, u, U, octal, other: string) => {
      if (x || u || U) return String.fromCodePoint(Number.parseInt(x ?? u ?? U, 16));
      if (octal) return String.fromCharCode(Number.parseInt(octal, 8));
      const letters: Record<string, string> = { n: '\n', t: '\t', r: '\r', e: '\x1b', b: '\b', f: '\f' };
      return letters[other] ?? other;
    });
}

/**
 * Vim's test_regexp_*.vim tables: `call add(tl, [engines, pattern, text, match, sub1, …])`, run
 * with matchlist(); a row without a match expects none, and submatches not listed are empty.
 * Each row runs with the engines Vim's test runs it with (automatic, and the backtracking one for
 * 0 or 2, the NFA one for 1 or 2), chosen with \%#=N.
 */
export function readVimTests(source: string, file: string): Row[] {
  const rows: Row[] = [];
  const literal = String.raw`'(?:[^']|'')*'|"(?:[^"\\]|\\.)*"`;
  const entry = new RegExp(String.raw`^\s*call add\(tl, \[(\d), ((?:(?:${literal})(?:, )?)+)\]\)`);
  const item = new RegExp(literal, 'g');
  source.split('\n').forEach((raw, k) => {
    const found = entry.exec(raw);
    if (!found) return;
    const [pattern, text, ...wanted] = [...found[2].matchAll(item)].map(([l]) => vimString(l));
    const re = Number(found[1]);
    for (const engine of [0, 1, 2].filter((e) => !((e === 2 && re === 0) || (e === 1 && re === 1)))) {
      const shows = wanted.length === 0 ? 'no match' : JSON.stringify(wanted);
      const check = (outcome: { ok: boolean; matches?: number[][] }) => {
        if (!outcome.ok) return false;
        const first = (outcome.matches ?? [])[0];
        if (wanted.length === 0) return first === undefined;
        if (!first) return false;
        const texts: string[] = [];
        for (let g = 0; g < 10; g++) texts.push(first[2 * g] === undefined || first[2 * g] < 0 ? '' : text.slice(first[2 * g], first[2 * g + 1]));
        return texts.every((value, g) => value === (wanted[g] ?? ''));
      };
      rows.push({ flavor: 'vim', pattern: `\\%#=${engine}${pattern}`, flags: '', text, expected: { check, shows }, origin: `${file}:${k + 1}` });
    }
  });
  return rows;
}

/** One row of Perl's re_tests as re-tests.pl writes it. */
export interface PerlTestLine {
  line: number;
  body: string;
  modifiers: string;
  delimiter: string;
  result: string;
  repl: string;
  subject?: string;
  expect?: string;
}

/**
 * The value of a re_tests expression (`$&`, `$1-$2`, `$-[0]`, `@+` …) after a match, or undefined
 * when it reads something the outcome does not hold (named groups, `pos`, `$^N`, code blocks).
 * Positions are in characters, as Perl counts them.
 */
export function perlExpression(repl: string, text: string, match: readonly number[]): string | undefined {
  const groups = match.length / 2 - 1;
  const slice = (g: number) => (g > groups || match[2 * g] < 0 ? '' : text.slice(match[2 * g], match[2 * g + 1]));
  const characters = (at: number) => [...text.slice(0, at)].length;
  const position = (g: number, end: boolean) => (g > groups || match[2 * g] < 0 ? '' : String(characters(match[2 * g + (end ? 1 : 0)])));
  let last = 0;
  for (let g = 1; g <= groups; g++) if (match[2 * g] >= 0) last = g;
  const list = (end: boolean) => {
    const top = end ? groups : last;
    const values: string[] = [];
    for (let g = 0; g <= top; g++) values.push(position(g, end));
    return values.join(' ');
  };
  const token = /\$&|\$`|\$'|\$\{(\d+)\}|\$(\d+)|\$([-+])\[(\d+)\]|@([-+])|\$\+(?![[{])|\\(.)|[$@]|[^$@\\]+/g;
  let out = '';
  for (const found of repl.matchAll(token)) {
    const [all, braced, plain, sign, index, listSign, escaped] = found;
    if (all === '$&') out += slice(0);
    else if (all === '$`') out += text.slice(0, match[0]);
    else if (all === "$'") out += text.slice(match[1]);
    else if (braced ?? plain) out += slice(Number(braced ?? plain));
    else if (sign) out += position(Number(index), sign === '+');
    else if (listSign) out += list(listSign === '+');
    else if (all === '$+') out += slice(last);
    else if (escaped !== undefined) {
      const letters: Record<string, string> = { n: '\n', t: '\t', r: '\r', '\\': '\\', $: '$', '@': '@' };
      if (!(escaped in letters)) return undefined;
      out += letters[escaped];
    } else if (all === '$' || all === '@') return undefined;
    else out += all;
  }
  return out;
}

/** Perl modifiers a flavor takes as flag letters; the rest are written inline, as (?a) or (?xx). */
const perlFlagLetters = 'imsxn';

/**
 * Perl's re_tests rows for `flavor` (perl or pcre2). Result y, n or c: a match (whose expression
 * must give the expected value), none, or a refusal. Modifiers that are no flag letter are written
 * inline; PCRE2 cannot express a row with Perl's a, u, l or d.
 */
export function readReTests(lines: readonly PerlTestLine[], flavor: 'perl' | 'pcre2', file = 're_tests'): Row[] {
  return lines.map((t) => {
    const origin = `${file}:${t.line}`;
    const letters = t.modifiers.replace(/[^a-z]/g, '');
    const flags = [...new Set([...letters].filter((l) => perlFlagLetters.includes(l)))].join('');
    let rest = [...letters].filter((l) => !perlFlagLetters.includes(l)).join('');
    if (/x.*x/.test(letters)) rest += 'xx';
    // PCRE2 takes (?xx) as Perl does, but has no a, u, l or d.
    const inline = flavor === 'perl' || rest === 'xx';
    const pattern = rest && inline ? `(?${rest})${t.body}` : t.body;
    const text = t.subject ?? '';
    const kind = /[ync]/.exec(t.result)?.[0];
    let expected: Expected;
    if (kind === 'c') expected = { error: true };
    else if (kind === 'n') expected = { match: null };
    else {
      const want = t.expect ?? '';
      const check = (outcome: { ok: boolean; matches?: number[][] }) => {
        const first = outcome.ok ? (outcome.matches ?? [])[0] : undefined;
        if (!first) return false;
        const value = perlExpression(t.repl, text, first);
        return value === undefined || value === want;
      };
      expected = { check, shows: `a match where ${t.repl} is ${JSON.stringify(want)}` };
    }
    const row: Row = { flavor, pattern, flags, text, expected, origin };
    if (t.subject === undefined) row.inexpressible = 'a subject Perl builds from variables of its test program';
    else if (t.delimiter === '/' && /[$@]\w|\$\{/.test(t.body.replace(/\\./g, ''))) row.inexpressible = 'a pattern that interpolates variables';
    else if (kind === undefined) row.inexpressible = `result ${t.result}`;
    else if (rest && !inline) row.inexpressible = `Perl’s modifier ${rest}, which PCRE2 has no option for`;
    return row;
  });
}

/** The C string literals of one line ("a" "b" joins), each unescaped as C does, byte by byte. */
function cStrings(line: string): (string | undefined)[] {
  const values: (string | undefined)[] = [];
  for (const [, group] of line.matchAll(/((?:"(?:[^"\\]|\\.)*"\s*)+)/g)) {
    const body = [...group.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map(([, piece]) => piece).join('');
    values.push(goUnquote(body));
  }
  return values;
}

/**
 * RE2's re2/testing/search_test.cc: the { regexp, text } pairs of simple_tests, which RE2's tester
 * runs through every engine it has and compares. The list holds no answers: the rows carry none,
 * and the test takes native RE2's. Each pair runs as a partial and a full match, and with
 * `longest` also leftmost-longest.
 */
export function readRe2SearchTests(source: string, longest?: string, file = 'search_test.cc'): Row[] {
  const rows: Row[] = [];
  const start = source.indexOf('RegexpTest simple_tests[] = {');
  const end = source.indexOf('};', start);
  const lines = source.slice(0, end).split('\n');
  const first = source.slice(0, start).split('\n').length;
  for (let k = first; k < lines.length; k++) {
    const entry = /^\s*\{\s*(".*")\s*\},/.exec(lines[k]);
    if (!entry) continue;
    const [regexp, text] = cStrings(entry[1]);
    const modes: [string, boolean][] = [['', false], ['', true]];
    if (longest) modes.push([longest, false], [longest, true]);
    for (const [flags, full] of modes) {
      const row: Row = {
        flavor: 're2',
        pattern: full ? `\\A(?:${regexp})\\z` : regexp ?? '',
        flags,
        text: text ?? '',
        expected: { match: null },
        origin: `${file}:${k + 1}`,
      };
      if (regexp === undefined || text === undefined) row.inexpressible = 'a pattern or subject that is not UTF-8';
      rows.push(row);
    }
  }
  return rows;
}

/** pcre2test's modifiers that are flag letters of the pcre2 flavor. */
const pcre2Modifiers: Readonly<Record<string, string>> = {
  i: 'i', caseless: 'i', m: 'm', multiline: 'm', s: 's', dotall: 's', x: 'x', extended: 'x', n: 'n',
  no_auto_capture: 'n', U: 'U', ungreedy: 'U', J: 'J', dupnames: 'J', g: 'g', global: 'g', ucp: 'u',
};
/** Modifiers that only show more about a compile or a match, or that UTF-16 mode always has. */
const pcre2ShowOnly = new Set(
  ('B I bincode fullbincode info debug aftertext allaftertext mark jit jitverify jitfast memory framesize startchar ' +
    'callout_info allcaptures allusedtext getall get copy utf no_start_optimize no_auto_possess no_dotstar_anchor ' +
    'stackguard push pushcopy posix_nosub substitute_extended').split(' '),
);

/** One pcre2test subject line's escapes (\\x{…}, \\xhh, \\ooo, the C letters). */
function pcre2testSubject(line: string): string {
  const letters: Record<string, string> = { a: '\x07', b: '\b', e: '\x1b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v' };
  return line.replace(/\\(?:x\{([0-9a-fA-F]+)\}|x([0-9a-fA-F]{1,2})|([0-7]{1,3})|(.))/g, (_all, braced, hex, octal, other: string) => {
    if (braced || hex) return String.fromCodePoint(Number.parseInt(braced ?? hex, 16));
    if (octal) return String.fromCharCode(Number.parseInt(octal, 8));
    return letters[other] ?? other;
  });
}

/**
 * PCRE2's testinput files: each pattern between delimiters (over one or more lines) with its
 * modifiers, then its subject lines up to a blank line. The files hold no answers (pcre2test's
 * output is compared with testoutput*), so the rows carry none: native PCRE2 gives them. Rows whose
 * pattern or subject has a modifier the contract cannot express are kept as such.
 */
export function readPcre2Testinput(source: string, file: string): Row[] {
  const rows: Row[] = [];
  const lines = source.split('\n');
  for (let k = 0; k < lines.length; k++) {
    const line = lines[k];
    if (line === '' || line.startsWith('#') || /^\s/.test(line) || line.startsWith('\\')) continue;
    // A pattern: its delimiter, then the body up to an unescaped delimiter, maybe on a later line.
    const delimiter = line[0];
    const start = k;
    let text = line.slice(1);
    let end = -1;
    for (;;) {
      for (let i = 0; i < text.length; i++) {
        if (text[i] === '\\') i++;
        else if (text[i] === delimiter) {
          end = i;
          break;
        }
      }
      if (end >= 0 || k + 1 >= lines.length) break;
      text += '\n' + lines[++k];
    }
    if (end < 0) break;
    const pattern = text.slice(0, end);
    const modifiers = text.slice(end + 1).trim().split(',').map((m) => m.trim()).filter((m) => m.length > 0);
    let flags = '';
    let inexpressible: string | undefined;
    for (const modifier of modifiers) {
      if (pcre2Modifiers[modifier]) flags += pcre2Modifiers[modifier];
      else if (/^[imsxnUJgBI]+$/.test(modifier)) flags += modifier.replace(/[BI]/g, '');
      else if (!pcre2ShowOnly.has(modifier.replace(/=.*/, ''))) inexpressible ??= `pcre2test’s modifier ${modifier}`;
    }
    flags = [...new Set(flags)].join('');
    const subjects: { text: string; line: number; modifiers?: string }[] = [];
    while (k + 1 < lines.length && lines[k + 1].trim() !== '') {
      const subject = lines[++k];
      if (/^\s*\\=/.test(subject)) continue;
      const body = subject.trim();
      const cut = body.lastIndexOf('\\=');
      subjects.push({ text: pcre2testSubject(cut >= 0 ? body.slice(0, cut) : body), line: k + 1, modifiers: cut >= 0 ? body.slice(cut + 2) : undefined });
    }
    const base = { flavor: 'pcre2', pattern, flags, expected: { match: null } as Expected };
    if (subjects.length === 0) subjects.push({ text: '', line: start + 1 });
    for (const subject of subjects) {
      const row: Row = { ...base, text: subject.text, origin: `${file}:${subject.line}` };
      if (inexpressible) row.inexpressible = inexpressible;
      else if (subject.modifiers?.split(',').some((m) => !pcre2ShowOnly.has(m.trim().replace(/=.*/, '')))) {
        row.inexpressible = `pcre2test’s subject modifiers ${subject.modifiers}`;
      }
      rows.push(row);
    }
  }
  return rows;
}

/** One row of CPython's re_tests.py as python-re-tests.py writes it. */
export interface PythonTestLine {
  number: number;
  pattern: string;
  text: string;
  answer: 'error' | 'nomatch' | 'match' | 'unheld';
  spans?: number[];
}

/** CPython's re_tests rows for the python flavor: a refusal, no match, or the spans of the match. */
export function readPythonReTests(lines: readonly PythonTestLine[], file = 're_tests.py'): Row[] {
  return lines.map((t) => {
    const expected: Expected = t.answer === 'error' ? { error: true } : t.answer === 'match' ? { match: t.spans ?? [] } : { match: null };
    const row: Row = { flavor: 'python', pattern: t.pattern, flags: '', text: t.text, expected, origin: `${file} row ${t.number + 1}` };
    if (t.answer === 'unheld') row.inexpressible = 'a row whose expected value this python3 does not give either';
    return row;
  });
}

/** One assertion of Ruby's test_regexp.rb as ruby-regexp-tests.rb writes it (positions in characters). */
export interface RubyTestLine {
  line: number;
  pattern: string;
  flags: string;
  text: string;
  encoding: boolean;
  answer: 'match' | 'nomatch' | 'at' | 'group' | 'begin' | 'end' | 'replaced' | 'scan' | 'error';
  /**
   * The first match's start (at), a group's text (group), start (begin) or end (end), the replaced
   * text, or scan's list: each match's text, or the list of its groups' texts when it has groups.
   */
  value?: string | number | null | (string | null | (string | null)[])[];
  group?: number;
  replacement?: string;
  /** gsub rather than sub. */
  all?: boolean;
}

/** The table's answer for one of Ruby's assertions, in UTF-16 units of the subject. */
function rubyExpected(t: RubyTestLine): Expected {
  const at = (n: number) => [...t.text].slice(0, n).join('').length;
  switch (t.answer) {
    case 'match':
      return { match: [undefined, undefined], groupsListed: false };
    case 'nomatch':
      return { match: null };
    case 'error':
      return { error: true };
    case 'at':
      return typeof t.value === 'number' ? { match: [at(t.value), undefined], groupsListed: false } : { match: null };
    case 'replaced':
      return { check: (outcome) => outcome.ok && outcome.replaced === t.value, shows: JSON.stringify(t.value) };
    case 'scan': {
      const text = (m: readonly number[], n: number) => (m[2 * n] < 0 ? null : t.text.slice(m[2 * n], m[2 * n + 1]));
      const scanned = (matches: readonly (readonly number[])[]) =>
        matches.map((m) => (m.length === 2 ? text(m, 0) : Array.from({ length: m.length / 2 - 1 }, (_, k) => text(m, k + 1))));
      return { check: (outcome) => outcome.ok && JSON.stringify(scanned(outcome.matches ?? [])) === JSON.stringify(t.value), shows: JSON.stringify(t.value) };
    }
    default: {
      const group = t.group ?? 0;
      const spans: (number | undefined)[] = Array<undefined>(2 * group + 2).fill(undefined);
      if (t.value === null) spans.splice(2 * group, 2, -1, -1);
      else if (t.answer === 'begin') spans[2 * group] = at(t.value as number);
      else if (t.answer === 'end') spans[2 * group + 1] = at(t.value as number);
      else {
        const value = t.value as string;
        return {
          check: (outcome) => {
            const found = outcome.ok ? outcome.matches?.[0] : undefined;
            return found !== undefined && found[2 * group] >= 0 && t.text.slice(found[2 * group], found[2 * group + 1]) === value;
          },
          shows: `group ${group} ${JSON.stringify(value)}`,
        };
      }
      return { match: spans, groupsListed: false };
    }
  }
}

/**
 * Ruby's assertions on literals: a match somewhere or none, the first match's start, a group's
 * text or bounds, the text sub or gsub gives, scan's list, or a refusal.
 */
export function readRubyRegexpTests(lines: readonly RubyTestLine[], file = 'test_regexp.rb'): Row[] {
  return lines.map((t) => {
    const flags = ((t.answer === 'replaced' && t.all) || t.answer === 'scan' ? 'g' : '') + t.flags;
    const row: Row = { flavor: 'ruby', pattern: t.pattern, flags, text: t.text, expected: rubyExpected(t), origin: `${file}:${t.line}` };
    if (t.replacement !== undefined) row.replacement = t.replacement;
    if (t.encoding) row.inexpressible = 'a regexp with an encoding option (n, e, s or u)';
    else if (/[^imx]/.test(t.flags)) row.inexpressible = `a regexp literal with the option letters ${t.flags}, which Ruby refuses as it reads the program`;
    return row;
  });
}
