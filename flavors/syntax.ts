// What each flavor's syntax can say, one row a flavor: the facts the insert menus, the converter,
// the explanation and the lint read, so that each is written once. Per-flavor wording (labels,
// messages, the spelling of an escape) stays with the code that shows it. The registry puts each
// row into its flavor's descriptor (`flavorOf(id).syntax`); a Pomsky flavor has its target's row.
// tools/differential/syntax-rows.test.ts holds every row to the flavor’s real engine.

/** How much a lookbehind may hold, each kind taking all that the kinds before it take. */
export type LookbehindKind =
  /** No lookbehind. */
  | 'none'
  /** One fixed length: (?<=ab). */
  | 'fixed'
  /** Top-level alternatives each of one fixed length, the lengths differing: (?<=a|bc). */
  | 'alternatives'
  /** Any length with a limit: (?<=a{1,3}). */
  | 'bounded'
  /** Any length at all: (?<=a+). */
  | 'any';

const lookbehindOrder: readonly LookbehindKind[] = ['none', 'fixed', 'alternatives', 'bounded', 'any'];

/** Whether a lookbehind of kind `kind` takes what `needed` describes. */
export function lookbehindTakes(kind: LookbehindKind, needed: LookbehindKind): boolean {
  return lookbehindOrder.indexOf(kind) >= lookbehindOrder.indexOf(needed);
}

/**
 * The grammar a flavor's replacement template is read in, named by what reads it; flavors that
 * read templates alike share one (std::regex formats as JavaScript does, Rust's crate expands as
 * Go does, ICU as Java).
 */
export type TemplateGrammar =
  /** JavaScript's replace and std::regex's format: $1, $<name>, $&, $`, $'. */
  | 'ecmascript'
  /** PCRE2's extended substitution: $1, ${name}, $0, \U, ${1:+…}. */
  | 'pcre2-substitute'
  /** Go's Expand, as Rust's crate has it too: $1, ${name}, $0, the longest name after $. */
  | 'go-expand'
  /** RE2's Rewrite: \1, \0, nothing else after a backslash. */
  | 're2-rewrite'
  /** Python's re.sub: \1, \g<name>, \g<0>. */
  | 'python-sub'
  /** sed's s command: \1, &. */
  | 'sed'
  /** Lua's string.gsub: %1, %0, %%. */
  | 'lua-gsub'
  /** Ruby's sub and gsub: \1, \k<name>, \0, \+. */
  | 'ruby-sub'
  /** Perl's s///, a double-quoted string: $1, $+{name}, $&, \u. */
  | 'perl-substitution'
  /** Emacs's replace-regexp: \1, \&, \?. */
  | 'emacs-replace'
  /** Vim's :s: \1, &, ~, \u, \=. */
  | 'vim-substitute'
  /** .NET's Regex.Replace: $1, ${name}, $0, $`, $', $_. */
  | 'dotnet-substitution'
  /** VBScript's RegExp.Replace: $1, $&, $`, $', $+. */
  | 'vbscript-replace'
  /** Java's Matcher.appendReplacement, as ICU has it too: $1, ${name}, $0, \ before a plain character. */
  | 'java-replacement'
  /** Text as it is: nothing in it refers to the match. */
  | 'plain-text';

/** How a text is written as a literal of the flavor, so that it matches exactly itself. */
export interface LiteralSpelling {
  /** What goes before a special character: a backslash, or Lua's %. */
  readonly escape: '\\' | '%';
  /** The characters that take `escape` before them. */
  readonly special: string;
  /**
   * Which of line feed, carriage return and tab are written as \n, \r and \t; the others stand as
   * they are, where the flavor has no escape for them.
   */
  readonly controls: string;
}

/**
 * The flag letters whose meaning the explanation and the converter read; absent where the flavor
 * has no such flag. (The flags' letters and wording are the registry's `flags`.)
 */
export interface FlagRoles {
  /** Quantifiers lazy unless followed by ?. */
  readonly ungreedy?: string;
  /** \d, \w, \s and \b know every script. */
  readonly unicodeClasses?: string;
  /** \d, \w, \s and \b stick to ASCII. */
  readonly asciiClasses?: string;
  /** Only \n ends a line. */
  readonly unixLines?: string;
  /** Groups may share a name. */
  readonly sharedNames?: string;
  /** Class set syntax: a class may hold classes of its own, with && and -- between them. */
  readonly classSets?: string;
  /** . matches line breaks too. */
  readonly dotAll?: string;
  /** Lines apart: ^ and $ match at line breaks, and neither . nor [^…] matches one (POSIX's REG_NEWLINE). */
  readonly linesApart?: string;
}

/** Whether `flags` hold the letter a row gives a role; false where the flavor has no such flag. */
export function roleOn(letter: string | undefined, flags: string): boolean {
  return letter !== undefined && flags.includes(letter);
}

/**
 * One flavor's syntax facts. Each boolean says whether the flavor's engine takes the construct as
 * that construct; where the flavor spells it its own way (Vim's `\@>` for an atomic group, Emacs's
 * \` for \A) the fact still holds and the spelling is its menus'.
 */
export interface FlavorSyntax {
  /** Possessive quantifiers: a++, a*+, a?+, a{2,4}+. */
  readonly possessive: boolean;
  /** Atomic groups: (?>…). */
  readonly atomicGroups: boolean;
  /** \G: the position where the search started. */
  readonly searchStart: boolean;
  /** \A and \z: the very start and the very end of the text. */
  readonly textAnchors: boolean;
  /** \Z: the end of the text, or before a line break at its very end. */
  readonly endBeforeFinalBreak: boolean;
  /** $ without a multiline flag matches before a line break at the text's very end too (or at every line's end). */
  readonly dollarBeforeFinalBreak: boolean;
  /** ^ and $ stand at every line's start and end with no flag at all (Ruby, Emacs, Vim). */
  readonly lineAnchors: boolean;
  /** How a named group is written: (?<name>…) or (?P<name>…); null where groups have no names. */
  readonly namedGroup: '(?<name>' | '(?P<name>' | null;
  /** Quoting: \Q…\E reads what stands between as plain text. */
  readonly quoting: boolean;
  /** Inline comments: (?#…). */
  readonly inlineComments: boolean;
  /** Conditionals on a group: (?(1)yes|no). */
  readonly conditionals: boolean;
  /** Branch reset groups: (?|…), whose alternatives number their groups alike. */
  readonly branchReset: boolean;
  /** Groups that share a name without a flag: (?<n>a)|(?<n>b) (`flagRoles` says which flag allows it where one does). */
  readonly sharedNames: boolean;
  /** Balancing groups: (?<-name>…) takes the last capture of a group. */
  readonly balancingGroups: boolean;
  /** \K: the match starts here, what came before kept out of it. */
  readonly keepOut: boolean;
  /** Backtracking control verbs: (*FAIL), (*SKIP), (*PRUNE), (*COMMIT), (*ACCEPT). */
  readonly verbs: boolean;
  /** \X: one grapheme cluster, what a reader sees as one character. */
  readonly graphemes: boolean;
  /** A free-spacing mode, by flag or inline (?x): whitespace and # comments in the pattern are ignored. */
  readonly freeSpacing: boolean;
  /** A class may hold a class of its own without a flag: [a[b]] (`flagRoles` says which flag allows it where one does). */
  readonly nestedClasses: boolean;
  /** . matches a line feed without a flag (`flagRoles` says which flag changes it either way). */
  readonly dotMatchesLineFeed: boolean;
  /** Groups are written \( \), as the basic grammars write them, and ( ) stand for themselves. */
  readonly escapedGroups: boolean;
  /** \0 is the null character (elsewhere an octal escape that wants more digits, or none at all). */
  readonly nullEscape: boolean;
  /** A character by its code point in hex between braces: \x{1F600}. */
  readonly hexBraces: boolean;
  /** Lookahead: (?=…) and (?!…). */
  readonly lookahead: boolean;
  /** What a lookbehind may hold: (?<=…) and (?<!…). */
  readonly lookbehind: LookbehindKind;
  /** References back to a group's match: \1. */
  readonly backreferences: boolean;
  /** The whole pattern or a group called again: (?R), (?1). */
  readonly recursion: boolean;
  /** \w, \d, \s and \b know every script without a flag (`flagRoles` says which flag changes it). */
  readonly unicodeClasses: boolean;
  /** Whether the engine backtracks (and a pattern can take it exponential time); false for automata. */
  readonly backtracks: boolean;
  /** The flags whose meaning the explanation reads. */
  readonly flagRoles: FlagRoles;
  /** The grammar its replacement template is read in. */
  readonly template: TemplateGrammar;
  /** A line feed in the pattern separates alternatives, as | does (std::regex's grep grammars). */
  readonly newlineAlternates: boolean;
  /** How a text is written as a literal. */
  readonly literal: LiteralSpelling;
}

/** The facts every row sets for itself, not from a shared start. */
type OwnFacts = 'template';

type BaseId =
  | 'javascript' | 'pcre2' | 'go' | 're2' | 'icu' | 'python' | 'dotnet' | 'java' | 'rust' | 'posix-ere' | 'posix-bre'
  | 'cpp-ecmascript' | 'cpp-basic' | 'cpp-extended' | 'cpp-awk' | 'cpp-grep' | 'cpp-egrep' | 'lua' | 'ruby' | 'perl'
  | 'emacs' | 'swift' | 'vim' | 'vbscript';

/** The characters the Perl-like syntaxes read specially outside a class, / for a delimiter too. */
const perlSpecial = '.*+?^${}()|[]\\/';

/** Nothing but what every flavor has, and the common way of writing a literal: the start of each row. */
const bare: Omit<FlavorSyntax, OwnFacts> = {
  possessive: false,
  atomicGroups: false,
  searchStart: false,
  textAnchors: false,
  endBeforeFinalBreak: false,
  dollarBeforeFinalBreak: false,
  lineAnchors: false,
  namedGroup: null,
  quoting: false,
  inlineComments: false,
  conditionals: false,
  branchReset: false,
  sharedNames: false,
  balancingGroups: false,
  keepOut: false,
  verbs: false,
  graphemes: false,
  freeSpacing: false,
  nestedClasses: false,
  dotMatchesLineFeed: false,
  escapedGroups: false,
  nullEscape: false,
  hexBraces: false,
  lookahead: false,
  lookbehind: 'none',
  backreferences: false,
  recursion: false,
  unicodeClasses: false,
  backtracks: true,
  flagRoles: {},
  newlineAlternates: false,
  literal: { escape: '\\', special: perlSpecial, controls: '\n\r\t' },
};

/** The Perl family's common ground: what PCRE2, Java, .NET, ICU, Ruby, Perl and Swift all have. */
const perlish: Omit<FlavorSyntax, OwnFacts> = {
  ...bare,
  atomicGroups: true,
  searchStart: true,
  textAnchors: true,
  endBeforeFinalBreak: true,
  dollarBeforeFinalBreak: true,
  namedGroup: '(?<name>',
  lookahead: true,
  lookbehind: 'fixed',
  backreferences: true,
  freeSpacing: true,
  nullEscape: true,
  hexBraces: true,
  flagRoles: { dotAll: 's' },
};

/** RE2's syntax, as Go, RE2 and Rust's regex crate read it: no backtracking, so no lookaround or references. */
const automaton: FlavorSyntax = {
  ...bare,
  textAnchors: true,
  namedGroup: '(?P<name>',
  quoting: true,
  nullEscape: true,
  hexBraces: true,
  backtracks: false,
  flagRoles: { ungreedy: 'U', dotAll: 's' },
  template: 'go-expand',
};

/**
 * The POSIX grammars of std::regex (libc++): backtracking, with references (but for awk's, where \1
 * is octal) and a . that takes line breaks, nothing else. They refuse \] (a ] is no operator there), and but for awk's they have
 * no escapes for control characters.
 */
const cppPosix: FlavorSyntax = {
  ...bare,
  backreferences: true,
  dotMatchesLineFeed: true,
  template: 'ecmascript',
  literal: { escape: '\\', special: perlSpecial.replace(']', ''), controls: '' },
};
/** std::regex's basic grammars: \( \) and \{ \} are the operators, so ( ) { } + ? | take no backslash. */
const cppBasicLiteral: LiteralSpelling = { escape: '\\', special: '.*^$[\\', controls: '' };
/** std::regex's extended grammars, which refuse \/ as well. */
const cppExtendedLiteral: LiteralSpelling = { ...cppPosix.literal, special: cppPosix.literal.special.replace('/', '') };

/** The syntax rows of the flavors that are not Pomsky, by id. */
export const syntaxRows: Readonly<Record<BaseId, FlavorSyntax>> = {
  // ECMAScript 2025 lets groups in different alternatives share a name, which Node's RegExp here
  // refuses: the row holds to the engine it is tested on, and the converter words JavaScript's case.
  javascript: {
    ...bare, nullEscape: true, namedGroup: '(?<name>', lookahead: true, lookbehind: 'any', backreferences: true, flagRoles: { classSets: 'v', dotAll: 's' },
    template: 'ecmascript',
  },
  pcre2: {
    ...perlish,
    possessive: true,
    quoting: true,
    inlineComments: true,
    conditionals: true,
    branchReset: true,
    keepOut: true,
    verbs: true,
    graphemes: true,
    // PCRE2 before 10.43, as the build carries it: each alternative of a lookbehind of one fixed length.
    lookbehind: 'alternatives',
    recursion: true,
    flagRoles: { ungreedy: 'U', unicodeClasses: 'u', sharedNames: 'J', dotAll: 's' },
    template: 'pcre2-substitute',
  },
  go: { ...automaton, sharedNames: true },
  re2: { ...automaton, sharedNames: true, template: 're2-rewrite' },
  icu: {
    ...perlish, possessive: true, quoting: true, inlineComments: true, graphemes: true, nestedClasses: true, lookbehind: 'bounded',
    unicodeClasses: true, nullEscape: false, flagRoles: { unixLines: 'd', dotAll: 's' },
    template: 'java-replacement',
  },
  python: {
    ...perlish,
    possessive: true,
    searchStart: false,
    // Python's \Z is the very end, as \z is elsewhere.
    endBeforeFinalBreak: false,
    namedGroup: '(?P<name>',
    inlineComments: true,
    conditionals: true,
    hexBraces: false,
    unicodeClasses: true,
    flagRoles: { asciiClasses: 'a', dotAll: 's' },
    template: 'python-sub',
  },
  dotnet: {
    ...perlish, inlineComments: true, conditionals: true, sharedNames: true, balancingGroups: true, lookbehind: 'any', unicodeClasses: true,
    hexBraces: false, template: 'dotnet-substitution',
  },
  // Java takes an unbounded lookbehind too, but doesn't always match it as the others do.
  java: {
    ...perlish, possessive: true, quoting: true, graphemes: true, nestedClasses: true, lookbehind: 'bounded', nullEscape: false,
    flagRoles: { unicodeClasses: 'U', unixLines: 'd', dotAll: 's' },
    template: 'java-replacement',
  },
  // The regex crate refuses \/ (a / is no operator there).
  rust: { ...automaton, quoting: false, nullEscape: false, freeSpacing: true, nestedClasses: true, unicodeClasses: true, literal: { ...bare.literal, special: perlSpecial.replace('/', '') } },
  'posix-ere': {
    ...bare, unicodeClasses: true, backtracks: false, dotMatchesLineFeed: true, hexBraces: true, flagRoles: { linesApart: 'm' }, template: 'sed',
  },
  'posix-bre': {
    ...bare, backreferences: true, unicodeClasses: true, backtracks: false, dotMatchesLineFeed: true, escapedGroups: true, hexBraces: true,
    flagRoles: { linesApart: 'm' }, template: 'sed',
    literal: { escape: '\\', special: '.*^$[]\\', controls: '\n\r\t' },
  },
  'cpp-ecmascript': { ...bare, lookahead: true, backreferences: true, nullEscape: true, template: 'ecmascript' },
  'cpp-basic': { ...cppPosix, escapedGroups: true, literal: cppBasicLiteral },
  'cpp-extended': { ...cppPosix, literal: cppExtendedLiteral },
  'cpp-awk': { ...cppPosix, backreferences: false, nullEscape: true, literal: { ...cppPosix.literal, controls: '\n\r\t' } },
  'cpp-grep': { ...cppPosix, escapedGroups: true, newlineAlternates: true, literal: cppBasicLiteral },
  'cpp-egrep': { ...cppPosix, newlineAlternates: true, literal: cppExtendedLiteral },
  lua: { ...bare, backreferences: true, dotMatchesLineFeed: true, template: 'lua-gsub', literal: { escape: '%', special: '^$()%.[]*+-?', controls: '' } },
  ruby: {
    ...perlish, possessive: true, inlineComments: true, conditionals: true, sharedNames: true, keepOut: true, graphemes: true,
    nestedClasses: true, lookbehind: 'alternatives', recursion: true, lineAnchors: true, template: 'ruby-sub',
    // Ruby's Regexp refuses \x{…}: a code point is \u{…} there.
    hexBraces: false,
    // Ruby's m is the others' s: ^ and $ always work line by line there.
    flagRoles: { dotAll: 'm' },
  },
  perl: {
    ...perlish,
    possessive: true,
    inlineComments: true,
    conditionals: true,
    branchReset: true,
    sharedNames: true,
    keepOut: true,
    verbs: true,
    graphemes: true,
    lookbehind: 'bounded',
    recursion: true,
    unicodeClasses: true,
    template: 'perl-substitution',
  },
  emacs: {
    ...bare, textAnchors: true, dollarBeforeFinalBreak: true, lineAnchors: true, backreferences: true, unicodeClasses: true,
    escapedGroups: true, template: 'emacs-replace',
    literal: { escape: '\\', special: '\\.*+?[^$', controls: '' },
  },
  swift: {
    ...perlish,
    possessive: true,
    quoting: true,
    inlineComments: true,
    graphemes: true,
    nestedClasses: true,
    // Swift*'s own choice (engines/swift/CHOICES.md): any lookbehind, unbounded too.
    lookbehind: 'any',
    unicodeClasses: true,
    flagRoles: { ungreedy: 'U', dotAll: 's' },
    template: 'plain-text',
  },
  vim: {
    ...bare, atomicGroups: true, textAnchors: true, dollarBeforeFinalBreak: true, lookahead: true, lookbehind: 'any', backreferences: true,
    escapedGroups: true, lineAnchors: true, template: 'vim-substitute',
    // Vim's \r in a pattern is a carriage return, but a literal keeps one as it is.
    literal: { escape: '\\', special: '\\.*[~^$', controls: '\n\t' },
  },
  vbscript: { ...bare, lookahead: true, backreferences: true, nullEscape: true, template: 'vbscript-replace' },
};
