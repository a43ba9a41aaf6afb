/**
 * What a paste into the pattern field needs: whether the pattern may hold several lines, pasted
 * lines written on one line in the flavor's own syntax, and the regular expressions written in a
 * piece of source code (Python, PHP, Java, Kotlin, C#, Go, Rust, JavaScript, Perl), with their
 * flags and the flavor of their language. DOM-free and stateless; nothing here throws on any input.
 */
import { isPomsky, syntaxOf, type FlavorId } from '../../flavors/registry';

/** One regular expression found in pasted source code. */
export interface FoundRegex {
  language: string;
  flavor: FlavorId;
  pattern: string;
  flags: string;
  /** Options or flag letters of the code that have no flag letter here, each as written. */
  ignored: string[];
  name?: string;
}

const extendedStart = /^\s*\(\?[a-zA-Z^]*x[a-zA-Z]*(?:-[a-zA-Z]*)?\)/;

/** Whether the pattern is in extended mode: the x flag, or an inline group at its start that turns x on. */
export function isExtendedPattern(pattern: string, xOn: boolean): boolean {
  return xOn || extendedStart.test(pattern);
}

/**
 * Whether pasted lines follow \Q…\E quoting: the row's word, but not in a Pomsky expression (whose
 * own syntax has none) nor, as yet, in Swift*, whose pastes have never followed it.
 */
const quotes = (flavor: FlavorId): boolean => syntaxOf(flavor).quoting && !isPomsky(flavor) && flavor !== 'swift';

/** The length of the line break at `i` (CR LF 2, CR or LF 1, else 0). */
function breakAt(text: string, i: number): number {
  if (text[i] === '\r') return text[i + 1] === '\n' ? 2 : 1;
  return text[i] === '\n' ? 1 : 0;
}

const breakEscape = (text: string, i: number, n: number) => (n === 2 ? '\\r\\n' : text[i] === '\r' ? '\\r' : '\\n');

interface ScanState {
  quoted: boolean;
  /** Open bracket classes. */
  depth: number;
}

/** Follows quoting and bracket classes through the pattern before the insertion point. */
function scanBefore(before: string, flavor: FlavorId): ScanState {
  const quoting = quotes(flavor);
  const nested = flavor === 'java' || flavor === 'icu';
  const state: ScanState = { quoted: false, depth: 0 };
  for (let i = 0; i < before.length; i++) {
    const c = before[i];
    if (state.quoted) {
      if (c === '\\' && before[i + 1] === 'E') {
        state.quoted = false;
        i++;
      }
      continue;
    }
    if (c === '\\') {
      if (quoting && state.depth === 0 && before[i + 1] === 'Q') state.quoted = true;
      i++;
      continue;
    }
    if (state.depth === 0) {
      if (c === '[') {
        state.depth = 1;
        if (flavor !== 'javascript') {
          if (before[i + 1] === '^') i++;
          if (before[i + 1] === ']') i++;
        }
      }
      continue;
    }
    const posix = /^\[:\^?[a-z]+:\]/.exec(before.slice(i, i + 16));
    if (posix) {
      i += posix[0].length - 1;
    } else if (c === '[' && (nested || (flavor === 'dotnet' && before[i - 1] === '-'))) {
      state.depth++;
    } else if (c === ']') {
      state.depth--;
    }
  }
  return state;
}

/**
 * Pasted text written on one line: each line break becomes its escape ("\\E", the escape and "\\Q"
 * inside a quoted run, so the quoting goes on), and a backslash right before a line break gives way
 * to it. `before` is the pattern's text before the insertion point.
 */
export function joinPastedLines(text: string, flavor: FlavorId, before: string): string {
  const quoting = quotes(flavor);
  const state = scanBefore(before, flavor);
  let quoted = state.quoted;
  if (!quoted && !(quoting && text.includes('\\Q'))) {
    // Without quoting, one native pass: a backslash pair is kept (or gives way to a break after it).
    return text.replace(/\\(?:\r\n|\r|\n)|\\[\s\S]|\r\n|\r|\n/g, (m) =>
      m === '\r\n' || m === '\\\r\n' ? '\\r\\n' : m.endsWith('\r') ? '\\r' : m.endsWith('\n') ? '\\n' : m,
    );
  }
  const out: string[] = [];
  // Runs of plain characters are copied whole; only breaks, backslashes and "\E" stop the copy.
  const plain = /[\r\n\\]/g;
  const inQuote = /[\r\n]|\\E/g;
  let i = 0;
  while (i < text.length) {
    const stop = quoted ? inQuote : plain;
    stop.lastIndex = i;
    const found = stop.exec(text);
    const at = found ? found.index : text.length;
    if (at > i) out.push(text.slice(i, at));
    if (!found) break;
    i = at;
    const n = breakAt(text, i);
    if (n > 0) {
      out.push(quoted ? `\\E${breakEscape(text, i, n)}\\Q` : breakEscape(text, i, n));
      i += n;
    } else if (quoted) {
      // "\E" ends the quoted run.
      quoted = false;
      out.push('\\E');
      i += 2;
    } else {
      const m = breakAt(text, i + 1);
      if (m > 0) {
        out.push(breakEscape(text, i + 1, m));
        i += 1 + m;
      } else {
        if (quoting && text[i + 1] === 'Q' && state.depth === 0) quoted = true;
        out.push(text.slice(i, i + 2));
        i += 2;
      }
    }
  }
  return out.join('');
}

// ---- reading strings of each language

interface Read {
  value: string;
  /** The index just after the string. */
  end: number;
}

/** The index after the closing quote, or -1 when the string is not closed; a backslash skips a character. */
function closingQuote(text: string, start: number, quote: string, backslashEscapes = true): number {
  for (let i = start; i < text.length; i++) {
    if (backslashEscapes && text[i] === '\\') {
      i++;
      continue;
    }
    if (text.startsWith(quote, i)) return i + quote.length;
  }
  return -1;
}

const simpleEscapes: Readonly<Record<string, string>> = { n: '\n', t: '\t', r: '\r', f: '\f', v: '\v', b: '\b' };
const selfEscapes = '\\\'"`$';

/** A code point as text, or null when it is not one (above U+10FFFF). */
function codePoint(hex: string): string | null {
  const value = parseInt(hex, 16);
  return Number.isFinite(value) && value <= 0x10ffff ? String.fromCodePoint(value) : null;
}

/** Undoes a string's escapes; `strict` keeps the backslash of an escape it does not know. */
export function undoEscapes(body: string, strict: boolean): string {
  let out = '';
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c !== '\\' || i + 1 >= body.length) {
      out += c;
      continue;
    }
    const next = body[i + 1];
    const rest = body.slice(i + 2, i + 12);
    let m: RegExpExecArray | null;
    let decoded: string | null = null;
    let used = 0;
    if (next === 'u' && (m = /^\{([0-9a-fA-F]{1,8})\}/.exec(rest))) [decoded, used] = [codePoint(m[1]), m[0].length];
    else if (next === 'u' && (m = /^[0-9a-fA-F]{4}/.exec(rest))) [decoded, used] = [codePoint(m[0]), 4];
    else if (next === 'x' && (m = /^[0-9a-fA-F]{2}/.exec(rest))) [decoded, used] = [codePoint(m[0]), 2];
    else if (next === 'U' && (m = /^[0-9a-fA-F]{8}/.exec(rest))) [decoded, used] = [codePoint(m[0]), 8];
    else if ((m = /^[0-7]{1,3}/.exec(body.slice(i + 1, i + 4)))) [decoded, used] = [String.fromCharCode(parseInt(m[0], 8)), m[0].length - 1];
    else if (next in simpleEscapes) decoded = simpleEscapes[next];
    else if (selfEscapes.includes(next)) decoded = next;
    if (decoded !== null) {
      out += decoded;
      i += 1 + used;
    } else {
      out += strict ? c + next : next;
      i++;
    }
  }
  return out;
}

/** Skips white space from `i`. */
const skipSpace = (text: string, i: number): number => {
  while (i < text.length && /\s/.test(text[i])) i++;
  return i;
};

export function readPythonString(text: string, at: number): Read | null {
  const m = /^([rRbBuU]{0,2})('''|"""|'|")/.exec(text.slice(at, at + 5));
  if (!m) return null;
  const start = at + m[0].length;
  const end = closingQuote(text, start, m[2]);
  if (end < 0) return null;
  const body = text.slice(start, end - m[2].length);
  return { value: /[rR]/.test(m[1]) ? body : undoEscapes(body, true), end };
}

function readPhpString(text: string, at: number): Read | null {
  const q = text[at];
  if (q !== "'" && q !== '"') return null;
  const end = closingQuote(text, at + 1, q);
  if (end < 0) return null;
  const body = text.slice(at + 1, end - 1);
  return { value: q === "'" ? body.replace(/\\([\\'])/g, '$1') : undoEscapes(body, true), end };
}

function readJavaString(text: string, at: number): Read | null {
  if (text.startsWith('"""', at)) {
    const end = closingQuote(text, at + 3, '"""');
    return end < 0 ? null : { value: undoEscapes(text.slice(at + 3, end - 3).replace(/^[ \t]*\r?\n/, ''), true), end };
  }
  if (text[at] !== '"') return null;
  const end = closingQuote(text, at + 1, '"');
  return end < 0 ? null : { value: undoEscapes(text.slice(at + 1, end - 1), true), end };
}

function readKotlinString(text: string, at: number): Read | null {
  if (text.startsWith('"""', at)) {
    const end = text.indexOf('"""', at + 3);
    return end < 0 ? null : { value: text.slice(at + 3, end), end: end + 3 };
  }
  return readJavaString(text, at);
}

function readCSharpString(text: string, at: number): Read | null {
  if (text.startsWith('@"', at)) {
    let value = '';
    for (let i = at + 2; i < text.length; i++) {
      if (text[i] !== '"') value += text[i];
      else if (text[i + 1] === '"') {
        value += '"';
        i++;
      } else return { value, end: i + 1 };
    }
    return null;
  }
  if (text[at] !== '"') return null;
  const end = closingQuote(text, at + 1, '"');
  return end < 0 ? null : { value: undoEscapes(text.slice(at + 1, end - 1), false), end };
}

function readGoString(text: string, at: number): Read | null {
  if (text[at] === '`') {
    const end = text.indexOf('`', at + 1);
    return end < 0 ? null : { value: text.slice(at + 1, end), end: end + 1 };
  }
  if (text[at] !== '"') return null;
  const end = closingQuote(text, at + 1, '"');
  return end < 0 ? null : { value: undoEscapes(text.slice(at + 1, end - 1), true), end };
}

function readRustString(text: string, at: number): Read | null {
  const raw = /^r(#*)"/.exec(text.slice(at, at + 260));
  if (raw) {
    const close = `"${raw[1]}`;
    const start = at + raw[0].length;
    const end = text.indexOf(close, start);
    return end < 0 ? null : { value: text.slice(start, end), end: end + close.length };
  }
  if (text[at] !== '"') return null;
  const end = closingQuote(text, at + 1, '"');
  return end < 0 ? null : { value: undoEscapes(text.slice(at + 1, end - 1), true), end };
}

export function readJsString(text: string, at: number): Read | null {
  const q = text[at];
  if (q !== "'" && q !== '"' && q !== '`') return null;
  const end = closingQuote(text, at + 1, q);
  return end < 0 ? null : { value: undoEscapes(text.slice(at + 1, end - 1), false), end };
}

/** A delimited pattern (/…/flags, #…#i, {…}x): its body and the flag letters after it. */
export function readDelimited(text: string): { body: string; flags: string } | null {
  const open = text[0];
  if (open === undefined || /[\w\s\\]/.test(open)) return null;
  const pairs: Readonly<Record<string, string>> = { '{': '}', '(': ')', '[': ']', '<': '>' };
  const close = pairs[open] ?? open;
  const last = text.lastIndexOf(close);
  if (last <= 0) return null;
  const flags = text.slice(last + 1);
  if (!/^[a-zA-Z]*$/.test(flags)) return null;
  return { body: text.slice(1, last), flags };
}

// ---- options and flags

const optionTables: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  re: { I: 'i', IGNORECASE: 'i', M: 'm', MULTILINE: 'm', S: 's', DOTALL: 's', X: 'x', VERBOSE: 'x', A: 'a', ASCII: 'a' },
  Pattern: { CASE_INSENSITIVE: 'i', MULTILINE: 'm', DOTALL: 's', COMMENTS: 'x', UNICODE_CASE: 'u', UNICODE_CHARACTER_CLASS: 'U', UNIX_LINES: 'd' },
  RegexOption: { IGNORE_CASE: 'iu', MULTILINE: 'm', DOT_MATCHES_ALL: 's', COMMENTS: 'x', UNIX_LINES: 'd' },
  RegexOptions: { IgnoreCase: 'i', Multiline: 'm', Singleline: 's', IgnorePatternWhitespace: 'x', ExplicitCapture: 'n', RightToLeft: 'r' },
};
const silentOptions: ReadonlySet<string> = new Set([
  'None', 'Compiled', 'CultureInvariant', 'NonBacktracking', 'ECMAScript', 'CANON_EQ', 'U', 'UNICODE', 'DEBUG', 'NOFLAG',
]);

interface Flags {
  flags: string;
  ignored: string[];
}

function addLetters(into: Flags, letters: string): void {
  for (const letter of letters) if (!into.flags.includes(letter)) into.flags += letter;
}

function addIgnored(into: Flags, name: string): void {
  if (!into.ignored.includes(name)) into.ignored.push(name);
}

/** Reads every "prefix.NAME" in a piece of a call. `quietUnknown`: names without a letter are not listed. */
function readOptions(into: Flags, text: string, prefix: string, quietUnknown = false): void {
  const table = optionTables[prefix];
  const pattern = new RegExp(`\\b${prefix}\\.([A-Za-z_]+)`, 'g');
  for (const m of text.matchAll(pattern)) {
    const name = m[1];
    const letters = table[name];
    if (letters !== undefined) addLetters(into, letters);
    else if (!silentOptions.has(name) && !quietUnknown) addIgnored(into, `${prefix}.${name}`);
  }
}

/** Flag letters written after a delimited pattern: those of `known` go into the flags, `silent` ones nowhere. */
function readLetters(into: Flags, letters: string, known: string, silent = ''): void {
  for (const letter of letters) {
    if (known.includes(letter)) addLetters(into, letter);
    else if (!silent.includes(letter)) addIgnored(into, letter);
  }
}

/** The rest of a call: from `at` to the parenthesis that closes it, or to the end of the text. */
function restOfCall(text: string, at: number): string {
  let depth = 0;
  for (let i = at; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') {
      if (depth === 0) return text.slice(at, i);
      depth--;
    }
  }
  return text.slice(at);
}

// ---- the readers, in the order they are tried

type Language = 'Python' | 'PHP' | 'Java' | 'Kotlin' | 'C#' | 'Go' | 'Rust' | 'JavaScript' | 'Perl';

const flavorOfLanguage: Readonly<Record<Language, FlavorId>> = {
  Python: 'python', PHP: 'pcre2', Java: 'java', Kotlin: 'java', 'C#': 'dotnet', Go: 'go', Rust: 'rust', JavaScript: 'javascript', Perl: 'pcre2',
};

function found(language: Language, pattern: string, flags: Flags, name?: string): FoundRegex {
  const result: FoundRegex = { language, flavor: flavorOfLanguage[language], pattern, flags: flags.flags, ignored: flags.ignored };
  if (name !== undefined) result.name = name;
  return result;
}

const noFlags = (): Flags => ({ flags: '', ignored: [] });

/** Finds `trigger` and reads a string right after it (white space allowed) with `read`. */
function afterTrigger(text: string, trigger: RegExp, read: (text: string, at: number) => Read | null): Read | null {
  const m = trigger.exec(text);
  if (!m) return null;
  return read(text, skipSpace(text, m.index + m[0].length));
}

type Reader = (text: string) => FoundRegex | null;

const phpKnown = 'imsxnUJu';
const perlKnown = 'imsxn';

function phpPattern(read: Read | null, name?: string): FoundRegex | null {
  if (!read) return null;
  const delimited = readDelimited(read.value);
  if (!delimited) return null;
  const flags = noFlags();
  readLetters(flags, delimited.flags, phpKnown);
  return found('PHP', delimited.body, flags, name);
}

const readers: readonly Reader[] = [
  // Python
  (text) => {
    const read = afterTrigger(text, /\bre\.(?:compile|search|match|fullmatch|findall|finditer|sub|subn|split)\(/, readPythonString);
    if (!read) return null;
    const flags = noFlags();
    readOptions(flags, restOfCall(text, read.end), 're');
    return found('Python', read.value, flags);
  },
  // PHP
  (text) => phpPattern(afterTrigger(text, /\bpreg_\w+\(/, readPhpString)),
  // Java
  (text) => {
    const read = afterTrigger(text, /\bPattern\.(?:compile|matches)\(/, readJavaString);
    if (!read) return null;
    const flags = noFlags();
    readOptions(flags, restOfCall(text, read.end), 'Pattern');
    return found('Java', read.value, flags);
  },
  // Kotlin: Regex( with a string, in text that reads as Kotlin
  (text) => {
    const raw = /\bRegex\(\s*"""/.exec(text);
    const plain = /(?<![.\p{L}])Regex\(\s*"/u.exec(text);
    const trigger = raw ?? (/RegexOption|"""|\bval\b|\bfun\b/.test(text) ? plain : null);
    if (!trigger) return null;
    const read = readKotlinString(text, skipSpace(text, trigger.index + 'Regex('.length));
    if (!read) return null;
    const flags = noFlags();
    readOptions(flags, restOfCall(text, read.end), 'RegexOption');
    return found('Kotlin', read.value, flags);
  },
  // Kotlin: "…".toRegex(
  (text) => {
    const m = /("""[\s\S]*?"""|"(?:[^"\\]|\\.)*")\.toRegex\(/.exec(text);
    if (!m) return null;
    const read = readKotlinString(text, m.index);
    if (!read) return null;
    const flags = noFlags();
    readOptions(flags, restOfCall(text, m.index + m[0].length), 'RegexOption', true);
    return found('Kotlin', read.value, flags);
  },
  // C#
  (text) => {
    const read =
      afterTrigger(text, /\bnew\s+Regex\(/, readCSharpString) ??
      afterTrigger(text, /\bRegex\((?=\s*@?")/, readCSharpString) ??
      afterTrigger(text, /\bRegex\.(?:IsMatch|Match|Matches|Replace|Split|Count)\([^,()]*,/, readCSharpString);
    if (!read) return null;
    const flags = noFlags();
    readOptions(flags, restOfCall(text, read.end), 'RegexOptions');
    return found('C#', read.value, flags);
  },
  // Go
  (text) => {
    const read = afterTrigger(text, /\bregexp\.(?:MustCompile|Compile|MatchString|MustCompilePOSIX)\(/, readGoString);
    return read && found('Go', read.value, noFlags());
  },
  // Rust
  (text) => {
    const read = afterTrigger(text, /\bRegex::new\(/, readRustString);
    return read && found('Rust', read.value, noFlags());
  },
  // JavaScript: RegExp( with a string
  (text) => {
    const read = afterTrigger(text, /\bRegExp\(/, readJsString);
    if (!read) return null;
    const flags = noFlags();
    const second = /^\s*,\s*(['"`])([a-z]*)\1/.exec(text.slice(read.end));
    if (second) addLetters(flags, second[2]);
    return found('JavaScript', read.value, flags);
  },
  // Perl
  (text) => {
    const m = /(?:\bqr|[=!]~\s*m)(?=[^\w\s])/.exec(text);
    if (!m) return null;
    const rest = text.slice(m.index + m[0].length).split(/\r\n|\r|\n/)[0].replace(/[;,)\s]+$/, '');
    const delimited = readDelimited(rest);
    if (!delimited) return null;
    const flags = noFlags();
    readLetters(flags, delimited.flags, perlKnown, 'gco');
    return found('Perl', delimited.body, flags);
  },
  readJsLiteral,
  readAssignment,
];

/** A JavaScript regular-expression literal (rule of the literal's start and end as the language has it). */
function readJsLiteral(source: string): FoundRegex | null {
  const text = source.trim();
  let start = -1;
  if (text[0] === '/') start = 0;
  else {
    const m = /(?:[=(,:;!&|?{}[\]]|\breturn)\s*\/(?![/*])/.exec(text);
    if (m) start = m.index + m[0].length - 1;
  }
  if (start < 0 || text[start + 1] === '/' || text[start + 1] === '*') return null;
  let inClass = false;
  let end = -1;
  for (let i = start + 1; i < text.length; i++) {
    const c = text[i];
    if (c === '\n' || c === '\r') return null;
    if (c === '\\') {
      i++;
      continue;
    }
    if (inClass) {
      if (c === ']') inClass = false;
    } else if (c === '[') inClass = true;
    else if (c === '/') {
      end = i;
      break;
    }
  }
  if (end <= start + 1) return null;
  const letters = /^[a-z]*/.exec(text.slice(end + 1))![0];
  if (!/^[dgimsuvy]*$/.test(letters)) return null;
  const after = text.slice(end + 1 + letters.length);
  if (start === 0 && !/^\s*;?\s*$/.test(after)) return null;
  const flags = noFlags();
  addLetters(flags, letters);
  return found('JavaScript', text.slice(start + 1, end), flags);
}

/** What may follow a string assigned to a variable: white space, a ";" and a comment. */
const assignmentTail = /^\s*;?\s*(?:(?:\/\/|#).*)?$/;

/** The assignment forms after PHP's, in the order they are tried: start, language, string reader. */
const assignmentForms: readonly [RegExp, Language, (text: string, at: number) => Read | null][] = [
  [/^(?:(?:public|private|protected|internal|static|readonly|const)\s+)*string\s+(\w+)\s*=\s*/, 'C#', readCSharpString],
  [/^var\s+(\w+)\s*=\s*(?=@")/, 'C#', readCSharpString],
  [/^(?:(?:public|private|protected|static|final)\s+)*String\s+(\w+)\s*=\s*/, 'Java', readJavaString],
  [/^(?:(?:private|internal|const)\s+)*val\s+(\w+)\s*(?::\s*String\s*)?=\s*/, 'Kotlin', readKotlinString],
  [/^(\w+)\s*:=\s*(?=[`"])/, 'Go', readGoString],
  [/^let\s+(?:mut\s+)?(\w+)\s*(?::\s*&(?:'static\s+)?str\s*)?=\s*(?=r#*")/, 'Rust', readRustString],
  [/^(?:export\s+)?(?:const|let|var)\s+(\w+)\s*(?::\s*string\s*)?=\s*(?=['"`])/, 'JavaScript', readJsString],
  [/^([A-Za-z_]\w*)\s*=\s*(?=[rRuU]?['"])/, 'Python', readPythonString],
];

function readAssignment(source: string): FoundRegex | null {
  const text = source.trim();
  const php = /^\$(\w+)\s*=\s*/.exec(text);
  if (php) {
    const result = phpPattern(readPhpString(text, php[0].length), php[1]);
    if (result) return result;
  }
  for (const [form, language, read] of assignmentForms) {
    const m = form.exec(text);
    if (!m) continue;
    const string = read(text, m[0].length);
    if (!string || !assignmentTail.test(text.slice(string.end))) continue;
    return found(language, string.value, noFlags(), m[1]);
  }
  return null;
}

function readOne(text: string): FoundRegex | null {
  for (const reader of readers) {
    const result = reader(text);
    if (result) return result;
  }
  return null;
}

const usesRegexFunction = /\bRegex\b|\bPattern\.(?:compile|matches)\(|\bre\.\w+\(|\bregexp\.\w+\(|\bRegExp\(|\bpreg_\w+\(|\.toRegex\(|\.(?:matches|replaceAll|replaceFirst|split)\(/;

/**
 * Every name used as the pattern of a regular-expression call, found in one pass over the text,
 * with the option text written at each use (for C#, Java, Kotlin and Python).
 */
function patternUses(text: string): Map<string, string[]> {
  const uses = new Map<string, string[]>();
  const use =
    /new\s+Regex\(\s*(\w+)\b(?:\s*,([^)]*))?|Regex\.\w+\([^,()]*,\s*(\w+)\b(?:\s*,([^)]*))?|(?<![.\p{L}])Regex\(\s*(\w+)\b(?:\s*,([^)]*))?|Regex::new\(\s*&?(\w+)\b()|Pattern\.(?:compile|matches)\(\s*(\w+)\b(?:\s*,([^)]*))?|\bre\.\w+\(\s*(\w+)\b(?:\s*,([^)]*))?|\bregexp\.\w+\(\s*(\w+)\b()|RegExp\(\s*(\w+)\b()|preg_\w+\(\s*\$(\w+)\b()|\b(\w+)\.toRegex\(()|\.(?:matches|replaceAll|replaceFirst|split)\(\s*(\w+)\b()/gu;
  for (const m of text.matchAll(use)) {
    for (let g = 1; g < m.length; g += 2) {
      const name = m[g];
      if (name === undefined) continue;
      const list = uses.get(name) ?? [];
      if (m[g + 1]) list.push(m[g + 1]);
      uses.set(name, list);
      break;
    }
  }
  return uses;
}

const optionPrefix: Partial<Record<string, string>> = { 'C#': 'RegexOptions', Java: 'Pattern', Kotlin: 'RegexOption', Python: 're' };

/** The regular expressions written in a piece of source code. */
export function findRegexesInCode(text: string): FoundRegex[] {
  try {
    return findIn(text);
  } catch {
    return [];
  }
}

function findIn(text: string): FoundRegex[] {
  const lines = text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !/^(?:\/\/|#|\*|\/\*|--)/.test(line));
  let results: FoundRegex[] = [];
  if (lines.length > 1) {
    for (const line of lines) {
      const one = readOne(line);
      if (one) results.push(one);
    }
  }
  if (results.length === 0) {
    const one = readOne(text);
    if (one) results.push(one);
  }
  if (results.some((r) => r.name !== undefined) && usesRegexFunction.test(text)) {
    const uses = patternUses(text);
    results = results.filter((r) => r.name === undefined || uses.has(r.name));
    for (const r of results) {
      const prefix = r.name !== undefined ? optionPrefix[r.language] : undefined;
      if (!prefix) continue;
      const flags: Flags = { flags: r.flags, ignored: [...r.ignored] };
      for (const options of uses.get(r.name!) ?? []) readOptions(flags, options, prefix);
      r.flags = flags.flags;
      r.ignored = flags.ignored;
    }
  }
  const seen = new Set<string>();
  return results.filter((r) => {
    const key = `${r.flags}\n${r.pattern}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}
