// The one table of the 32 flavors, and the few questions the rest of the program asks about a
// flavor id. Constant data built once when the code loads, plus pure functions over it. What a
// flavor's syntax can say is its row's `syntax` (syntax.ts); code asks the row, not the id.

import { syntaxRows, type FlavorSyntax } from './syntax';

/** The text id of a flavor; every stored format that names a flavor uses it. */
export type FlavorId =
  | 'javascript'
  | 'pcre2'
  | 'go'
  | 're2'
  | 'icu'
  | 'python'
  | 'dotnet'
  | 'java'
  | 'rust'
  | 'posix-ere'
  | 'posix-bre'
  | 'cpp-ecmascript'
  | 'cpp-basic'
  | 'cpp-extended'
  | 'cpp-awk'
  | 'cpp-grep'
  | 'cpp-egrep'
  | 'lua'
  | 'ruby'
  | 'perl'
  | 'emacs'
  | 'swift'
  | 'vim'
  | 'vbscript'
  | 'pomsky-pcre2'
  | 'pomsky-javascript'
  | 'pomsky-java'
  | 'pomsky-dotnet'
  | 'pomsky-python'
  | 'pomsky-ruby'
  | 'pomsky-rust'
  | 'pomsky-re2';

/** One accepted flag: its letter (case-sensitive) and its meaning, shown as the flag button's tooltip. */
export type FlagInfo = readonly [letter: string, meaning: string];
type FlagList = readonly FlagInfo[];

/** The engine several flavors share, with this flavor's dialect of it. */
export interface FlavorEngine {
  readonly id: 'posix' | 'cpp' | 'pomsky';
  readonly label: string;
  readonly dialect: string;
}

/** One row of the flavor table. */
export interface FlavorDescriptor {
  readonly id: FlavorId;
  /** The flavor's name in menus and messages. */
  readonly label: string;
  /** One line naming the engine (and, where the build knows it, its version); the flavor's tooltip. */
  readonly title: string;
  /** The only flag letters the flavor accepts, in display order; `g` is always first. */
  readonly flags: FlagList;
  /** Whether the step debugger can show this flavor. */
  readonly debugger: boolean;
  /** Present only when several flavors run on one engine. */
  readonly engine?: FlavorEngine;
  /** Present only for the Pomsky flavors: the flavor whose regular expression the compiler writes. */
  readonly pomsky?: { readonly target: FlavorId };
  /** Present (and true) only for a flavor listed apart, after all the others. */
  readonly legacy?: boolean;
  /** What the flavor's syntax can say; a Pomsky flavor has its target's. */
  readonly syntax: FlavorSyntax;
  /**
   * How the escapes switch reaches the flavor's engine: the replacement's escapes decoded first, by
   * RE2's rule (\0 to \9 and \\ left to RE2), or handed on unchanged (an engine that reads its own
   * escapes, or one that ignores the switch). A Pomsky flavor's runs go to its target's engine under
   * the target's id: its own is `unchanged`.
   */
  readonly escapesRule: 'decoded' | 're2' | 'unchanged';
  /**
   * Its pattern is coloured by a walk of its parse tree (its parser reads no flags), not by the
   * colouring of the Perl-like syntaxes.
   */
  readonly treeWalk: boolean;
  /** Its engine is one the build carries as a module Node can load, for the tests that read what the page writes. */
  readonly nodeEngine: boolean;
  /** Where it runs among the flavors that the many-engine tools run (from 1); 0 for a Pomsky flavor, which they leave out. */
  readonly runRank: number;
}

// The versions of the third-party engines this build ships, written by the engine build into
// build/engines/versions.json and put here by the page bundler. Unit tests run without them, and
// a title then names no version rather than one the build may not carry.
declare const GLIMMET_ENGINE_VERSIONS: Readonly<Record<string, string>> | undefined;

/** The engine versions the titles name, keyed by engine (`pcre2`, `go`, `lua`, …). */
export const engineVersions: Readonly<Record<string, string>> =
  typeof GLIMMET_ENGINE_VERSIONS === 'object' && GLIMMET_ENGINE_VERSIONS !== null ? GLIMMET_ENGINE_VERSIONS : {};

const javascriptFlags: FlagList = [
  ["g", "global: find all matches"],
  ["i", "ignore case"],
  ["m", "multiline: ^ and $ match at line breaks"],
  ["s", "dotAll: . matches line breaks"],
  ["u", "unicode"],
  ["v", "unicodeSets: unicode, plus classes with && and -- and string properties (instead of u)"],
  ["y", "sticky: match only at lastIndex"],
];
const pcre2Flags: FlagList = [
  ["g", "find all matches"],
  ["i", "caseless"],
  ["m", "multiline: ^ and $ match at line breaks"],
  ["s", "dotall: . matches line breaks"],
  ["x", "extended: whitespace and # comments are ignored"],
  ["n", "no auto capture: plain (…) groups don’t capture"],
  ["U", "ungreedy: quantifiers are lazy unless followed by ?"],
  ["J", "duplicate names: groups may share a name"],
  ["u", "Unicode properties: \\d, \\w, \\s, \\b and [[:alpha:]] know every script"],
];
const goFlags: FlagList = [
  ["g", "find all matches"],
  ["i", "case insensitive"],
  ["m", "multi-line: ^ and $ match at line breaks"],
  ["s", "let . match \\n"],
  ["U", "ungreedy: quantifiers are lazy unless followed by ?"],
];
const re2Flags: FlagList = [
  ["g", "find all matches (as GlobalReplace walks the text)"],
  ["i", "case insensitive (set_case_sensitive(false))"],
  ["m", "multi-line: ^ and $ match at line breaks ((?m))"],
  ["s", "let . match \\n (set_dot_nl)"],
  ["U", "ungreedy: quantifiers are lazy unless followed by ? ((?U))"],
  ["l", "longest match: the leftmost longest, as POSIX (set_longest_match)"],
];
const icuFlags: FlagList = [
  ["g", "find all matches (find() in a loop rather than once)"],
  ["i", "UREGEX_CASE_INSENSITIVE (NSRegularExpression’s caseInsensitive), with Unicode’s full case folding"],
  ["m", "UREGEX_MULTILINE (anchorsMatchLines): ^ and $ match at line breaks"],
  ["s", "UREGEX_DOTALL (dotMatchesLineSeparators): . matches line breaks"],
  ["x", "UREGEX_COMMENTS (allowCommentsAndWhitespace): whitespace and # comments are ignored"],
  ["w", "UREGEX_UWORD (useUnicodeWordBoundaries): \\b as Unicode’s word boundaries (UAX #29), so “don’t” is one word"],
  ["d", "UREGEX_UNIX_LINES (useUnixLineSeparators): only \\n ends a line, for ., ^ and $"],
];
const pythonFlags: FlagList = [
  ["g", "find all matches (finditer rather than search)"],
  ["i", "IGNORECASE"],
  ["m", "MULTILINE: ^ and $ match at line breaks"],
  ["s", "DOTALL: . matches \\n"],
  ["x", "VERBOSE: whitespace and # comments are ignored"],
  ["a", "ASCII: \\d, \\w, \\s and \\b stick to ASCII"],
];
const dotnetFlags: FlagList = [
  ["g", "find all matches (Matches rather than Match)"],
  ["i", "IgnoreCase"],
  ["m", "Multiline: ^ and $ match at line breaks"],
  ["s", "Singleline: . matches \\n"],
  ["x", "IgnorePatternWhitespace: whitespace and # comments are ignored"],
  ["n", "ExplicitCapture: plain (…) groups don’t capture"],
  ["r", "RightToLeft: search from the end of the text backwards"],
];
const javaFlags: FlagList = [
  ["g", "find all matches (find() in a loop rather than once)"],
  ["i", "CASE_INSENSITIVE"],
  ["m", "MULTILINE: ^ and $ match at line breaks"],
  ["s", "DOTALL: . matches line breaks"],
  ["x", "COMMENTS: whitespace and # comments are ignored"],
  ["u", "UNICODE_CASE: ignoring case knows every script, not just ASCII"],
  ["U", "UNICODE_CHARACTER_CLASS: \\d, \\w, \\s and \\b know every script"],
  ["d", "UNIX_LINES: only \\n ends a line, for ., ^ and $"],
];
const rustFlags: FlagList = [
  ["g", "find all matches (find_iter rather than find)"],
  ["i", "case_insensitive"],
  ["m", "multi_line: ^ and $ match at line breaks"],
  ["s", "dot_matches_new_line: . matches \\n"],
  ["x", "ignore_whitespace: whitespace and # comments are ignored"],
  ["U", "swap_greed: quantifiers are lazy unless followed by ?"],
  ["R", "crlf: ^, $ and . treat \\r\\n as a line break"],
];
const posixFlags: FlagList = [
  ["g", "find all matches"],
  ["i", "REG_ICASE: ignore case"],
  ["m", "REG_NEWLINE: ^ and $ match at line breaks, and . and [^…] never match one"],
];
const cppEcmascriptFlags: FlagList = [
  ["g", "find all matches (sregex_iterator)"],
  ["i", "icase: ignore case"],
  ["m", "multiline: ^ and $ match at line breaks (C++17)"],
  ["w", "wregex: std::wregex on a std::wstring, whole characters rather than UTF-8 bytes"],
];
const cppPosixFlags: FlagList = [
  ["g", "find all matches (sregex_iterator)"],
  ["i", "icase: ignore case"],
  ["w", "wregex: std::wregex on a std::wstring, whole characters rather than UTF-8 bytes"],
];
const luaFlags: FlagList = [
  ["g", "find all matches (string.gsub, or string.gmatch, rather than string.find)"],
];
const rubyFlags: FlagList = [
  ["g", "find all matches (#scan and #gsub), not just the first (#match and #sub)"],
  ["i", "ignore case (Regexp::IGNORECASE)"],
  ["m", "let . match line breaks too (Regexp::MULTILINE; ^ and $ always work line by line in Ruby)"],
  ["x", "ignore whitespace and # comments in the pattern (Regexp::EXTENDED)"],
];
const perlFlags: FlagList = [
  ["g", "find all matches (m//g and s///g), not just the first"],
  ["i", "ignore case (/i)"],
  ["m", "multiline: ^ and $ match at line breaks (/m)"],
  ["s", "single line: . matches line breaks (/s)"],
  ["x", "ignore whitespace and # comments in the pattern (/x)"],
  ["n", "plain (…) groups don’t capture (/n)"],
];
const emacsFlags: FlagList = [
  ["g", "every match (as M-x replace-regexp replaces them), not just the first"],
  ["i", "ignore case (case-fold-search; off when the pattern has a capital, as Emacs’s search-upper-case has it; and the replacement’s case follows the match’s)"],
];
const swiftFlags: FlagList = [
  ["g", "find all matches (matches(of:) and replacing(_:with:)), not just the first (firstMatch(of:))"],
  ["i", "ignore case (.ignoresCase())"],
  ["m", "multiline: ^ and $ match at line breaks (.anchorsMatchLineEndings())"],
  ["s", ". matches line breaks too (.dotMatchesNewlines())"],
  ["x", "ignore whitespace and # comments in the pattern ((?x))"],
  ["n", "plain (…) groups don’t capture ((?n))"],
  ["U", "quantifiers lazy unless marked ? (.repetitionBehavior(.reluctant))"],
  ["u", "match Unicode scalars, not whole characters (.matchingSemantics(.unicodeScalar))"],
  ["w", "\\b between \\w and \\W, not at Unicode’s word boundaries, which keep don’t whole (.wordBoundaryKind(.simple))"],
];
const vimFlags: FlagList = [
  ["g", "every match in a line (:s’s g), not just the first"],
  ["i", "ignore case (the 'ignorecase' option; \\c and \\C in the pattern win)"],
];
const vbscriptFlags: FlagList = [
  ["g", "Global = True: every match (Execute and Replace), not just the first"],
  ["i", "IgnoreCase = True"],
  ["m", "MultiLine = True: ^ and $ match at line breaks"],
];

type BaseId = Exclude<FlavorId, `pomsky-${string}`>;

/**
 * The titles of the flavors that are not Pomsky. A title that names a third-party engine's
 * version takes it from `versions` (the build's own); without one the version is left out.
 */
export function flavorTitles(versions: Readonly<Record<string, string>>): Record<BaseId, string> {
  const v = (key: string): string | undefined => {
    const value = versions[key];
    return typeof value === 'string' && value !== '' ? value : undefined;
  };
  const pcre2 = v('pcre2');
  const go = v('go');
  const python = v('python');
  const dotnet = v('dotnet');
  const rust = v('rust');
  const lua = v('lua');
  const ruby = v('ruby');
  const perl = v('perl');
  // Swift* is this program's own engine: its version is that of the documents it follows, marked
  // with a star in the build's list.
  const swift = v('swift')?.replace(/\*$/, '');
  const emacs = v('emacs');
  return {
    javascript: 'JavaScript (ECMAScript 2025), as in browsers and Node',
    pcre2: `PCRE2${pcre2 ? ` ${pcre2}` : ''}, as in PHP, R, nginx and grep -P`,
    go: `Go’s regexp package (RE2 syntax)${go ? `, as in Go ${go}` : ''}; close to RE2 in C++ and Rust’s regex`,
    re2: 'Google’s RE2 (C++), as in Google Sheets’ REGEXMATCH, BigQuery and Cloud Logging: Go’s syntax (its author’s), linear time, no lookarounds or backreferences',
    icu: 'ICU’s regex (C++), as NSRegularExpression on Apple’s systems, MySQL 8’s REGEXP, LibreOffice and R’s stringi: Java’s syntax, Unicode throughout',
    python: `Python’s re module${python ? `, as in Python ${python}` : ''}`,
    dotnet: `.NET’s System.Text.RegularExpressions, as in C#, F# and PowerShell${dotnet ? ` (.NET ${dotnet})` : ''}`,
    java: 'Java’s java.util.regex, as in Java, Kotlin and Scala on the JVM',
    rust: `Rust’s regex crate${rust ? ` (${rust})` : ''}, as in ripgrep: no lookarounds or backreferences, so it never backtracks`,
    'posix-ere': 'POSIX extended regular expressions, as in grep -E, sed -E, awk and C’s regcomp (musl’s): the leftmost longest match',
    'posix-bre': 'POSIX basic regular expressions, as in grep, sed and ed (musl’s regcomp): \\( \\) and \\{ \\} are the operators, ( and { are characters',
    'cpp-ecmascript': 'C++’s std::regex in its default grammar, ECMAScript as it was in 1999 (libc++): no lookbehind, named groups or s flag',
    'cpp-basic': 'C++’s std::regex::basic: POSIX basic regular expressions (libc++), strictly, without GNU’s additions',
    'cpp-extended': 'C++’s std::regex::extended: POSIX extended regular expressions (libc++), strictly, with backreferences',
    'cpp-awk': 'C++’s std::regex::awk: extended, with awk’s escapes (\\n, \\t, octal \\101)',
    'cpp-grep': 'C++’s std::regex::grep: basic, with a line break between alternatives',
    'cpp-egrep': 'C++’s std::regex::egrep: extended, with a line break between alternatives',
    lua: `Lua${lua ? ` ${lua}` : ''}’s patterns (string.find, string.gmatch, string.gsub): not regular expressions, but %a classes, %b() balanced, %f frontiers and lazy -`,
    ruby: `Ruby’s Regexp (Onigmo${ruby ? `, Ruby ${ruby}` : ''}): \\h for hex digits, \\g<name> to call a group, (?~…) absent, m for a dot that takes line breaks, and ^ and $ always a line’s`,
    perl: `Perl${perl ? ` ${perl}` : ''}’s regular expressions (qr//, m//g, s///g), the original PCRE follows: recursion, \\K, verbs, (*pla:…), and a replacement read as a double-quoted string ($1, $+{name}, \\u)`,
    emacs: `Emacs* (not GNU Emacs): Glimmet’s own engine for Emacs’s regular expressions${emacs ? `, checked against Emacs ${emacs}` : ''}. Found and replaced as M-x replace-regexp does: \\( \\), \\| and \\{ \\} with a backslash, \\w and \\sC by the syntax table, \\_< for symbols`,
    swift: `Swift* (not Swift’s own): Glimmet’s own engine for Swift’s Regex, written from its published documentation. Swift${swift ? ` ${swift}` : ''}’s Regex (the standard library’s, not NSRegularExpression), as matches(of:) and replacing(_:with:) find and replace: it matches whole characters (é with a combining accent is one), and the replacement is text as it is`,
    vim: 'Vim’s own regular expressions (regexp.c), searched and replaced as :%s does: \\( \\), \\{-}, \\zs, \\@<=, and \\v, \\m, \\M and \\V for how much is magic',
    vbscript: 'VBScript* (not Microsoft’s): Glimmet’s own engine for VBScript.RegExp, “Microsoft VBScript Regular Expressions 5.5”, as VB6, VBA (Excel, Access and Word macros) and VBScript use it, checked against Windows’ own. JavaScript’s syntax of about 1999: lookahead, lazy repetition and backreferences, but no lookbehind, named groups or \\p{…}',
  };
}

const posixEngine = (dialect: string): FlavorEngine => ({ id: 'posix', label: 'POSIX', dialect });
const cppEngine = (dialect: string): FlavorEngine => ({ id: 'cpp', label: 'C++ std::regex', dialect });

function buildTable(): ReadonlyMap<FlavorId, FlavorDescriptor> {
  const titles = flavorTitles(engineVersions);
  const rows: FlavorDescriptor[] = [];
  // The escapes switch: decoded (D), RE2's rule (R), or unchanged (U); tree-walk colouring (T);
  // an engine Node loads (N); the run rank. What is not given: unchanged, no, no.
  type Extra = Partial<Pick<FlavorDescriptor, 'debugger' | 'engine' | 'legacy' | 'escapesRule' | 'treeWalk' | 'nodeEngine'>>;
  const D = { escapesRule: 'decoded' } as const;
  const T = { treeWalk: true } as const;
  const N = { nodeEngine: true } as const;
  const add = (id: BaseId, label: string, flags: FlagList, runRank: number, ...extras: Extra[]): void => {
    rows.push({
      id, label, title: titles[id], flags, debugger: false, syntax: syntaxRows[id],
      escapesRule: 'unchanged', treeWalk: false, nodeEngine: false, runRank, ...Object.assign({}, ...extras),
    });
  };
  add('javascript', 'JavaScript', javascriptFlags, 1, { debugger: true });
  add('pcre2', 'PCRE2', pcre2Flags, 2, { debugger: true }, N);
  add('go', 'Go', goFlags, 3, D, N);
  add('re2', 'RE2', re2Flags, 7, { escapesRule: 're2' }, N);
  add('icu', 'ICU', icuFlags, 8, N);
  add('python', 'Python', pythonFlags, 4);
  add('dotnet', '.NET', dotnetFlags, 5, D);
  add('java', 'Java', javaFlags, 6, D);
  add('rust', 'Rust', rustFlags, 9, D, N);
  add('posix-ere', 'POSIX ERE', posixFlags, 10, { engine: posixEngine('ERE') }, T, N);
  add('posix-bre', 'POSIX BRE', posixFlags, 11, { engine: posixEngine('BRE') }, T, N);
  add('cpp-ecmascript', 'C++ ECMAScript', cppEcmascriptFlags, 12, { engine: cppEngine('ECMAScript') }, D, N);
  add('cpp-basic', 'C++ basic', cppPosixFlags, 13, { engine: cppEngine('basic') }, D, T, N);
  add('cpp-extended', 'C++ extended', cppPosixFlags, 14, { engine: cppEngine('extended') }, D, T, N);
  add('cpp-awk', 'C++ awk', cppPosixFlags, 15, { engine: cppEngine('awk') }, D, T, N);
  add('cpp-grep', 'C++ grep', cppPosixFlags, 16, { engine: cppEngine('grep') }, D, T, N);
  add('cpp-egrep', 'C++ egrep', cppPosixFlags, 17, { engine: cppEngine('egrep') }, D, T, N);
  add('lua', 'Lua', luaFlags, 18, D, T, N);
  add('ruby', 'Ruby', rubyFlags, 19, D);
  add('perl', 'Perl', perlFlags, 20, D);
  add('emacs', 'Emacs*', emacsFlags, 21, T, N);
  add('swift', 'Swift*', swiftFlags, 22, D);
  add('vim', 'Vim', vimFlags, 23, T);
  add('vbscript', 'VBScript*', vbscriptFlags, 24, { legacy: true }, D, T, N);

  const pomskyTargets: readonly (readonly [BaseId, string])[] = [
    ['pcre2', 'PCRE2'],
    ['javascript', 'JavaScript'],
    ['java', 'Java'],
    ['dotnet', '.NET'],
    ['python', 'Python'],
    ['ruby', 'Ruby'],
    ['rust', 'Rust'],
    ['re2', 'RE2'],
  ];
  for (const [target, label] of pomskyTargets) {
    const note = target === 'javascript' ? ' (with the u flag, which Pomsky writes for)' : '';
    rows.push({
      id: `pomsky-${target}` as FlavorId,
      label: `Pomsky → ${label}`,
      // The compiler is Glimmet's own, so the title says so, as Emacs*'s and VBScript*'s do.
      title: `Pomsky, a regular expression language written to be read, compiled to a ${label} regex that runs in ${label}’s engine${note}. Compiled by Pomsky* (not Pomsky’s own compiler): Glimmet’s own Pomsky* compiler, written from the 0.12 reference`,
      flags: [],
      debugger: false,
      engine: { id: 'pomsky', label: 'Pomsky', dialect: label },
      pomsky: { target },
      syntax: syntaxRows[target],
      escapesRule: 'unchanged',
      treeWalk: false,
      nodeEngine: false,
      runRank: 0,
    });
  }

  const table = new Map<FlavorId, FlavorDescriptor>(rows.map((row) => [row.id, row]));
  // A Pomsky flavor accepts exactly its target's letters, with the target's meanings and order.
  for (const row of rows) {
    if (row.pomsky) table.set(row.id, { ...row, flags: table.get(row.pomsky.target)!.flags });
  }
  for (const row of table.values()) Object.freeze(row);
  return table;
}

/** The table of the 32 flavors, in table order. Read-only. */
export const flavors: ReadonlyMap<FlavorId, FlavorDescriptor> = buildTable();

/** The 32 ids in table order. */
export const flavorIds: readonly FlavorId[] = Object.freeze([...flavors.keys()]);

/** Every flavor that is not a Pomsky flavor, in the order the many-engine tools run them. */
export const runOrder: readonly FlavorId[] = Object.freeze(
  [...flavors.values()].filter((row) => row.runRank > 0).sort((a, b) => a.runRank - b.runRank).map((row) => row.id),
);

/** The flavors whose engine the build carries as a module Node can load, in table order. */
export const nodeEngineFlavors: readonly FlavorId[] = Object.freeze(flavorIds.filter((id) => flavors.get(id)!.nodeEngine));

/** What the flavor's syntax can say (a Pomsky flavor: its target's); for any text, JavaScript's. */
export function syntaxOf(id: FlavorId | string): FlavorSyntax {
  return (flavors.get(id as FlavorId) ?? flavors.get('javascript')!).syntax;
}

/** Whether ^ and $ stand at every line's start and end under `flags`: the row's, else its m flag's. */
export function anchorsByLine(flavor: FlavorId | string, flags: string): boolean {
  const row = flavors.get(flavor as FlavorId) ?? flavors.get('javascript')!;
  return row.syntax.lineAnchors || (flags.includes('m') && row.flags.some(([letter]) => letter === 'm'));
}

/** The record of a flavor. */
export function flavorOf(id: FlavorId): FlavorDescriptor {
  return flavors.get(id)!;
}

/** Whether the id is one of the Pomsky flavors. */
export function isPomsky(id: string): boolean {
  return id.startsWith('pomsky-');
}

/** The flavor whose engine runs this one: a Pomsky flavor's target, else the id itself. */
export function targetFlavor(id: FlavorId): FlavorId {
  return flavors.get(id)?.pomsky?.target ?? id;
}

/** The flavors that share this one's engine (its dialects, in table order), or the id alone. */
export function engineFlavors(id: FlavorId): FlavorId[] {
  const engine = flavors.get(id)?.engine;
  if (!engine) return [id];
  return flavorIds.filter((other) => flavors.get(other)!.engine?.id === engine.id);
}

export function isPosix(id: string): boolean {
  return id === 'posix-ere' || id === 'posix-bre';
}

export function isGoOrRe2(id: string): boolean {
  return id === 'go' || id === 're2';
}

/** A prefix test: every id that begins with "cpp-". */
export function isCpp(id: string): boolean {
  return id.startsWith('cpp-');
}

const cppGrammars = ['ECMAScript', 'basic', 'extended', 'awk', 'grep', 'egrep'] as const;

/**
 * The std::regex grammar a `cpp-` flavor passes to the C++ engine: the grammar whose lower-cased
 * name follows "cpp-" ("awk" for `cpp-awk`), "ECMAScript" when none does.
 */
export function cppGrammar(id: string): (typeof cppGrammars)[number] {
  const name = id.startsWith('cpp-') ? id.slice(4) : '';
  return cppGrammars.find((grammar) => grammar.toLowerCase() === name) ?? 'ECMAScript';
}

/** Whether a value (of any type) is exactly one of the 32 ids; what readers of stored records accept. */
export function isFlavorId(value: unknown): value is FlavorId {
  return typeof value === 'string' && flavors.has(value as FlavorId);
}

/**
 * The letters of the flavor's own list, in that list's order, that occur anywhere in `letters`
 * (case-sensitively). Cuts flags carried over from another flavor or read from storage.
 */
export function keepFlavorFlags(id: FlavorId, letters: string): string {
  const list = flavors.get(id)?.flags ?? [];
  return list
    .map(([letter]) => letter)
    .filter((letter) => letters.includes(letter))
    .join('');
}

function sortText(row: FlavorDescriptor): string {
  return (row.engine?.label ?? row.label).replace(/^[^\p{L}\p{N}]+/u, '').toLowerCase();
}

function menuOrder(): readonly FlavorId[] {
  const rows = [...flavors.values()];
  const position = new Map(rows.map((row, index) => [row.id, index]));
  const collator = new Intl.Collator('en');
  rows.sort(
    (a, b) =>
      Number(a.legacy === true) - Number(b.legacy === true) ||
      collator.compare(sortText(a), sortText(b)) ||
      position.get(a.id)! - position.get(b.id)!,
  );
  return Object.freeze(rows.map((row) => row.id));
}

/** The 32 ids in menu order: legacy flavors last, then by engine or flavor name, then table order. */
export const flavorMenuOrder: readonly FlavorId[] = menuOrder();
