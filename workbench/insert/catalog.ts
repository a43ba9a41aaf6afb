/**
 * The token catalog: for every flavor, the pieces of a pattern written the way that flavor writes
 * them, each with a plain-English label, a badge and the exact text it inserts. The insert menu
 * draws it and the completions read it. DOM-free; submenus are built when they are opened.
 */
import { isPomsky, syntaxOf, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import type { BadgeKind, BadgeVariant } from '../explain/rows';
import {
  balancingForm, braces, controlForm, countForm, groupChoiceForm, hexForm, nameForm, rewrittenForm,
  type BraceStyle, type CountKind, type TokenForm,
} from './forms';

export type { FormResult } from './forms';

/** One pickable item. */
export interface Token {
  label: string;
  badge: BadgeKind;
  /** What is inserted; for a wrap token what goes before the selection. */
  text: string;
  /** Wrap tokens: what goes after the selection. */
  close?: string;
  mode?: 'wrap' | 'suffix';
  /** Wrap tokens: what goes inside when nothing is selected. */
  empty?: string;
  /** The badge's short form; the text (and close) when absent. */
  glyph?: string;
  variant?: BadgeVariant;
  /** The token needs the u flag in the `javascript` flavor. */
  unicode?: boolean;
  form?: TokenForm;
}

export interface MenuAction {
  label: string;
  badge: BadgeKind;
  run(): void;
}

export interface Submenu {
  label: string;
  badge: BadgeKind;
  submenu(): MenuEntry[];
}

export interface MenuNote {
  label: string;
  disabled: true;
}

/** One row of a menu: a separator, a token, an action, a submenu or a note. */
export type MenuEntry = '-' | Token | MenuAction | Submenu | MenuNote;

export const isToken = (entry: MenuEntry): entry is Token => entry !== '-' && 'text' in entry;
export const isSubmenu = (entry: MenuEntry): entry is Submenu => entry !== '-' && 'submenu' in entry;
export const isAction = (entry: MenuEntry): entry is MenuAction => entry !== '-' && 'run' in entry;
export const isNote = (entry: MenuEntry): entry is MenuNote => entry !== '-' && 'disabled' in entry;

// ---- the makers of each family

const token = (label: string, badge: BadgeKind, text: string, extra: Partial<Token> = {}): Token => ({ label, badge, text, ...extra });

const wrap = (label: string, badge: BadgeKind, text: string, close: string, extra: Partial<Token> = {}): Token =>
  ({ label, badge, text, close, mode: 'wrap', ...extra });

function quantifierVariant(text: string): BadgeVariant | undefined {
  const m = /[*+?}]([?+])$/.exec(text);
  if (!m) return undefined;
  return m[1] === '?' ? 'lazy' : 'possessive';
}

const quant = (label: string, text: string, extra: Partial<Token> = {}): Token => {
  const variant = quantifierVariant(text);
  return { label, badge: 'quantifier', text, mode: 'suffix', ...(variant ? { variant } : {}), ...extra };
};

const shorthand = (label: string, text: string, negated = false): Token =>
  token(label, 'shorthand', text, negated ? { variant: 'negated' } : {});

const property = (label: string, name: string, negated = false): Token =>
  token(label, 'property', `\\${negated ? 'P' : 'p'}{${name}}`, { unicode: true, ...(negated ? { variant: 'negated' } : {}) });

const posixClass = (label: string, name: string): Token =>
  token(label, 'class', `[[:${name}:]]`, { glyph: `[:${name.slice(0, 2)}:]` });

const note = (label: string): MenuNote => ({ label, disabled: true });
const sub = (label: string, badge: BadgeKind, submenu: () => MenuEntry[]): Submenu => ({ label, badge, submenu });

/** A counted repeat with its form; the text is the form's build of its initial values. */
function counted(label: string, kind: CountKind, suffix: string, style: BraceStyle, glyph?: string): Token {
  const body = kind === 'exactly' ? '3' : kind === 'atLeast' ? '2,' : '2,4';
  const glyphBody = kind === 'exactly' ? 'n' : kind === 'atLeast' ? 'n,' : 'n,m';
  return quant(label, braces(body, style) + suffix, {
    glyph: glyph ?? braces(glyphBody, style) + suffix,
    form: countForm(kind, suffix, style),
  });
}

const hexToken = (label: string, before: string, digits: string, after: string, glyph: string, kind: 2 | 4 | 'codePoint', pad = 0): Token =>
  token(label, 'char', before + digits + after, { glyph, form: hexForm(kind, before, digits, after, pad) });

const anyOf = (): Token => wrap('Any of these characters', 'class', '[', ']', { empty: 'abc', glyph: '[…]' });
const noneOf = (): Token => wrap('None of these characters', 'class', '[^', ']', { empty: 'abc', glyph: '[^…]', variant: 'negated' });

const literalEntry = (run: () => void): MenuAction => ({ label: 'Literal text…', badge: 'literal', run });

/** A flavor the general menu is built for. */
type GeneralFlavor = 'javascript' | 'pcre2' | 'go' | 're2' | 'rust' | 'python' | 'dotnet' | 'java' | 'icu' | 'vbscript';

// ---- the general menu

/**
 * The menu of a flavor whose syntax is `f`'s; `names` is the flavor whose rule judges a group's
 * name (Perl, Ruby and Swift share PCRE2's menu but not its names). What the syntax can say is
 * `f`'s row; the escapes each flavor spells its own way are asked of `f` itself.
 */
function generalMenu(f: GeneralFlavor, groups: () => readonly GroupInfo[], literal: () => void, names: FlavorId = f): MenuEntry[] {
  const is = (...ids: GeneralFlavor[]) => ids.includes(f);
  const syntax = syntaxOf(f);
  // Go 1.19, RE2 and this Rust regex crate know only the (?P<name>…) spelling.
  const pNamed = syntax.namedGroup === '(?P<name>';
  const named = (name: string) => (pNamed ? `(?P<${name}>` : `(?<${name}>`);
  const entries: MenuEntry[] = [
    literalEntry(literal),
    sub('Non-printable character', 'char', () => [
      token('Tab', 'char', '\\t'),
      token('Line feed', 'char', '\\n'),
      token('Carriage return', 'char', '\\r'),
      token('Windows line break', 'char', '\\r\\n'),
      token('Form feed', 'char', '\\f'),
      token('Vertical tab', 'char', is('pcre2', 'java', 'icu') ? '\\x0B' : '\\v'),
      // Where \0 is no null character (an octal escape wanting more digits, or none), its hex code is.
      token('Null character', 'char', syntax.nullEscape ? '\\0' : '\\x00'),
      token('Escape character', 'char', f === 'pcre2' ? '\\e' : '\\x1B'),
    ]),
    sub('Character', 'char', () => {
      const rows: MenuEntry[] = [
        token(f === 'javascript' ? 'Any character except line breaks' : 'Any character except a line feed', 'dot', '.'),
        token('Any character including line breaks', 'class', '[\\s\\S]'),
      ];
      if (is('pcre2')) rows.push(shorthand('Any character except a line feed, whatever s says', '\\N'));
      if (syntax.graphemes) rows.push(shorthand('One user-perceived character (grapheme)', '\\X'));
      rows.push('-', hexToken('Character by hex code', '\\x', '41', '', '\\xFF', 2));
      if (is('javascript', 'python', 'dotnet', 'java', 'icu', 'vbscript')) rows.push(hexToken('Unicode character', '\\u', '00E9', '', '\\uFFFF', 4));
      if (is('javascript')) rows.push({ ...hexToken('Unicode code point', '\\u{', '1F600', '}', '\\u{…}', 'codePoint'), unicode: true });
      if (is('rust')) rows.push(hexToken('Unicode character', '\\u{', 'E9', '}', '\\u{…}', 'codePoint'));
      if (is('python')) rows.push(hexToken('Unicode code point', '\\U', '0001F600', '', '\\U…', 'codePoint', 8));
      if (syntax.hexBraces) rows.push(hexToken('Unicode code point', '\\x{', '1F600', '}', '\\x{…}', 'codePoint'));
      if (is('javascript', 'pcre2', 'dotnet', 'java', 'icu')) rows.push(token('Control character', 'char', '\\cA', { glyph: '\\cX', form: controlForm() }));
      return rows;
    }),
    sub('Shorthand character class', 'shorthand', () => {
      const rows: MenuEntry[] = [
        shorthand('Digit', '\\d'),
        shorthand('Non-digit', '\\D', true),
        shorthand('Word character', '\\w'),
        shorthand('Non-word character', '\\W', true),
        shorthand('Whitespace character', '\\s'),
        shorthand('Non-whitespace character', '\\S', true),
      ];
      if (is('pcre2', 'java', 'icu')) {
        rows.push(
          '-',
          shorthand('Horizontal whitespace', '\\h'),
          shorthand('Not horizontal whitespace', '\\H', true),
          shorthand('Vertical whitespace', '\\v'),
          shorthand('Not vertical whitespace', '\\V', true),
          shorthand('Any line break (\\r\\n, \\n, \\r…)', '\\R'),
        );
      }
      return rows;
    }),
    sub('Character class', 'class', () => {
      const rows: MenuEntry[] = [
        anyOf(),
        noneOf(),
        '-',
        token('Lowercase letter a–z', 'class', '[a-z]'),
        token('Uppercase letter A–Z', 'class', '[A-Z]'),
        token('Letter a–z or A–Z', 'class', '[a-zA-Z]'),
        token('Digit 0–9', 'class', '[0-9]'),
        token('Letter or digit', 'class', '[a-zA-Z0-9]'),
        token('Hexadecimal digit', 'class', '[0-9a-fA-F]'),
      ];
      if (is('pcre2', 'go', 're2', 'rust')) {
        rows.push(
          '-',
          posixClass('Letter (POSIX)', 'alpha'),
          posixClass('Letter or digit (POSIX)', 'alnum'),
          posixClass('Digit (POSIX)', 'digit'),
          posixClass('Whitespace (POSIX)', 'space'),
          posixClass('Punctuation (POSIX)', 'punct'),
          posixClass('Uppercase letter (POSIX)', 'upper'),
          posixClass('Lowercase letter (POSIX)', 'lower'),
        );
      }
      return rows;
    }),
  ];
  if (!is('python')) entries.push(sub('Unicode property', 'property', () => propertyRows(f)));
  entries.push(
    sub('Quantifier', 'quantifier', () => {
      const rows: MenuEntry[] = [
        quant('Zero or more', '*'),
        quant('One or more', '+'),
        quant('Optional (zero or one)', '?'),
        counted('Exactly n times', 'exactly', '', 'plain'),
        counted('At least n times', 'atLeast', '', 'plain'),
        counted('Between n and m times', 'between', '', 'plain'),
        '-',
        quant('Zero or more, lazy', '*?'),
        quant('One or more, lazy', '+?'),
        quant('Optional, lazy', '??'),
        counted('At least n times, lazy', 'atLeast', '?', 'plain'),
        counted('Between n and m times, lazy', 'between', '?', 'plain'),
      ];
      if (syntax.possessive) {
        rows.push(
          '-',
          quant('Zero or more, possessive', '*+'),
          quant('One or more, possessive', '++'),
          quant('Optional, possessive', '?+'),
          counted('Between n and m times, possessive', 'between', '+', 'plain'),
        );
      }
      return rows;
    }),
    sub('Anchor', 'anchor', () => {
      const rows: MenuEntry[] = [
        token('Start of string or line', 'anchor', '^'),
        token('End of string or line', 'anchor', '$'),
        token('Word boundary', 'anchor', '\\b'),
        token('Not a word boundary', 'anchor', '\\B', { variant: 'negated' }),
      ];
      if (syntax.textAnchors) rows.push('-', token('Very start of the text', 'anchor', '\\A'), token('Very end of the text', 'anchor', '\\z'));
      if (syntax.endBeforeFinalBreak) rows.push(token('End of the text, or before a final line break', 'anchor', '\\Z'));
      if (syntax.searchStart) rows.push(token('Where the search started', 'anchor', '\\G'));
      if (syntax.keepOut) rows.push(token('Start the match here (keep out what came before)', 'anchor', '\\K'));
      return rows;
    }),
    token('Alternation', 'alternation', '|'),
    '-',
    wrap('Numbered capturing group', 'group', '(', ')', { glyph: '( )' }),
  );
  const currentGroups = groups();
  entries.push(
    wrap('Named capturing group', 'group', named('name'), ')', {
      glyph: pNamed ? '(?P<>)' : '(?<>)',
      form: nameForm(names, currentGroups, named),
    }),
  );
  if (syntax.backreferences) {
    entries.push(
      sub('Backreference', 'backref', () => {
        const list = groups();
        if (list.length === 0) return [note('No capturing groups yet')];
        return list.map((group) =>
          group.name !== undefined
            ? f === 'python'
              ? token(`Group “${group.name}”`, 'backref', `(?P=${group.name})`, { glyph: '(?P=)' })
              : token(`Group “${group.name}”`, 'backref', `\\k<${group.name}>`, { glyph: '\\k<>' })
            : token(`Group ${group.number}`, 'backref', `\\${group.number}`),
        );
      }),
    );
  }
  entries.push(wrap('Non-capturing group', 'group', '(?:', ')'));
  if (syntax.atomicGroups) entries.push(wrap('Atomic group (no backtracking into it)', 'group', '(?>', ')'));
  if (syntax.branchReset) entries.push(wrap('Branch reset group', 'group', '(?|', ')'));
  if (syntax.conditionals) {
    const condition = (group: string) =>
      f === 'pcre2' && !/^[0-9]+$/.test(group) ? `(?(<${group}>)` : `(?(${group})`;
    entries.push(
      wrap('Conditional: if a group matched', 'group', '(?(1)', ')', {
        empty: 'yes|no',
        glyph: '(?()',
        form: groupChoiceForm('If this group matched', currentGroups, condition),
      }),
    );
  }
  if (syntax.balancingGroups) {
    entries.push(
      sub('Balancing group', 'group', () => [
        wrap('Take the last capture of a group', 'group', '(?<-name>', ')', {
          glyph: '(?<-)',
          form: groupChoiceForm('Group to take it from', groups(), (group) => `(?<-${group}>`),
        }),
        wrap('…and capture what lay between', 'group', '(?<new-name>', ')', { glyph: '(?<a-b>)', form: balancingForm(groups()) }),
      ]),
    );
  }
  if (syntax.recursion) {
    entries.push(
      sub('Recursion', 'backref', () => [
        token('The whole pattern', 'backref', '(?R)'),
        ...groups().map((group) =>
          group.name !== undefined
            ? token(`Group “${group.name}”`, 'backref', `(?&${group.name})`, { glyph: '(?&)' })
            : token(`Group ${group.number}`, 'backref', `(?${group.number})`),
        ),
      ]),
    );
  }
  if (is('pcre2', 'dotnet', 'java', 'icu')) {
    entries.push(
      sub('Mode modifier', 'group', () => [
        token('Case insensitive from here', 'group', '(?i)'),
        token('Case sensitive from here', 'group', '(?-i)'),
        token('^ and $ at line breaks from here', 'group', '(?m)'),
        token('Dot matches line breaks from here', 'group', '(?s)'),
        token('Ignore whitespace and # comments from here', 'group', '(?x)'),
        wrap('Case insensitive group', 'group', '(?i:', ')'),
      ]),
    );
  }
  if (syntax.verbs) {
    entries.push(
      sub('Backtracking control', 'verb', () => [
        token('Fail here', 'verb', '(*FAIL)'),
        token('Skip: on failure, retry after this point', 'verb', '(*SKIP)'),
        token('Prune: on failure, try the next start', 'verb', '(*PRUNE)'),
        token('Commit: on failure, give up', 'verb', '(*COMMIT)'),
        token('Accept: end the match here', 'verb', '(*ACCEPT)'),
      ]),
    );
  }
  // ICU takes (?#…) too (its row says so), but its menu has never offered it.
  if (syntax.inlineComments && f !== 'icu') entries.push(wrap('Comment', 'comment', '(?#', ')', { empty: 'note', glyph: '(?#)' }));
  if (syntax.lookahead) {
    entries.push(
      sub('Lookaround', 'lookaround', () => [
        wrap('Positive lookahead', 'lookaround', '(?=', ')', { glyph: '?=' }),
        wrap('Negative lookahead', 'lookaround', '(?!', ')', { glyph: '?!', variant: 'negated' }),
        wrap('Positive lookbehind', 'lookaround', '(?<=', ')', { glyph: '?<=' }),
        wrap('Negative lookbehind', 'lookaround', '(?<!', ')', { glyph: '?<!', variant: 'negated' }),
      ]),
    );
  }
  return entries;
}

function propertyRows(f: GeneralFlavor): MenuEntry[] {
  const rows: MenuEntry[] = [
    property('Letter', 'L'),
    property('Uppercase letter', 'Lu'),
    property('Lowercase letter', 'Ll'),
    property('Number', 'N'),
    property('Decimal digit', 'Nd'),
    property('Punctuation', 'P'),
    property('Symbol', 'S'),
    // This Rust regex crate reads "Sc" as no property at all; its long name works.
    property('Currency symbol', f === 'rust' ? 'Currency_Symbol' : 'Sc'),
    property('Separator', 'Z'),
  ];
  if (!['go', 're2', 'rust', 'dotnet', 'java'].includes(f)) rows.push(property('Emoji / pictograph', 'Extended_Pictographic'));
  rows.push('-');
  if (f === 'dotnet') {
    rows.push(
      property('Basic Latin block', 'IsBasicLatin'),
      property('Greek block', 'IsGreek'),
      property('Cyrillic block', 'IsCyrillic'),
      property('Arabic block', 'IsArabic'),
      property('CJK ideographs block', 'IsCJKUnifiedIdeographs'),
    );
  } else {
    const script = (name: string) => (f === 'javascript' ? `Script=${name}` : f === 'java' ? `Is${name}` : name);
    rows.push(
      property('Latin script', script('Latin')),
      property('Greek script', script('Greek')),
      property('Cyrillic script', script('Cyrillic')),
      property('Arabic script', script('Arabic')),
      property('Han (CJK) script', script('Han')),
    );
  }
  rows.push('-', property('Not a letter', 'L', true), property('Not a number', 'N', true));
  return rows;
}

// ---- menus derived from the general one

/** Walks a menu: each token kept, rewritten (a new token) or dropped (null); submenus walked when opened. */
function deriveMenu(entries: MenuEntry[], rewrite: (token: Token) => Token | null, dropSubmenu: (entry: Submenu) => boolean = () => false): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const entry of entries) {
    if (isSubmenu(entry)) {
      if (dropSubmenu(entry)) continue;
      const inner = () => deriveMenu(entry.submenu(), rewrite, dropSubmenu);
      // A submenu left with no pickable row is left out.
      if (!inner().some((row) => row !== '-')) continue;
      out.push({ ...entry, submenu: inner });
    } else if (isToken(entry)) {
      const kept = rewrite(entry);
      if (kept) out.push(kept);
    } else out.push(entry);
  }
  return trimSeparators(out);
}

/** Drops separators at either end and doubled ones. */
function trimSeparators(entries: MenuEntry[]): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const entry of entries) {
    if (entry === '-' && (out.length === 0 || out[out.length - 1] === '-')) continue;
    out.push(entry);
  }
  while (out[out.length - 1] === '-') out.pop();
  return out;
}

function rubyText(text: string): string {
  if (text === '(?R)') return '\\g<0>';
  if (text === '(?s)') return '(?m)';
  return text
    .replace(/^\(\?&(.*)\)$/, '\\g<$1>')
    .replace(/^\(\?([0-9]+)\)$/, '\\g<$1>')
    .replace(/^\\x\{/, '\\u{');
}

function rubyMenu(groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  return deriveMenu(
    generalMenu('pcre2', groups, literal, 'ruby'),
    (t) => {
      if (/^\(\*|^\(\?\||^\(\?C/.test(t.text) || t.text === '\\N' || t.text === '(?m)') return null;
      const next: Token = { ...t, text: rubyText(t.text) };
      if (t.glyph !== undefined) next.glyph = t.glyph.replace(/^\\x\{/, '\\u{').replace(/^\(\?&\)$/, '\\g<>');
      if (t.form) next.form = rewrittenForm(t.form, rubyText);
      if (t.text === '\\h') next.label = 'Hexadecimal digit';
      if (t.text === '\\H') next.label = 'Not a hexadecimal digit';
      return next;
    },
    (entry) => entry.badge === 'verb',
  );
}

function swiftMenu(groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  const dropped = /^(?:\(\*|\(\?\||\(\?C|\(\?<=|\(\?<!|\(\?\(|\\g<|\\c)/;
  return deriveMenu(
    generalMenu('pcre2', groups, literal, 'swift'),
    (t) =>
      dropped.test(t.text) || ['\\N', '\\K', '(?R)'].includes(t.text) || /^\(\?[0-9]+\)$/.test(t.text) || /^\(\?&.*\)$/.test(t.text)
        ? null
        : t,
    (entry) => entry.badge === 'verb',
  );
}

function cppEcmaMenu(groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  const dropped = /\(\?<|\\[pPk]\{|\\u\{|\\k<|\(\?[a-z-]+[:)]/;
  return deriveMenu(generalMenu('javascript', groups, literal), (t) => (dropped.test(t.text) ? null : t));
}

/**
 * VBScript's engine reads JavaScript's older syntax: no Unicode properties, no \A or \z, no
 * atomic groups, lookbehinds or named groups (it reads some of them as letters, refuses others).
 */
function vbscriptMenu(groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  const dropped = /^(?:\\[pP]\{|\\A$|\\z$|\(\?>|\(\?<|\\k<)/;
  return deriveMenu(generalMenu('vbscript', groups, literal), (t) => (dropped.test(t.text) ? null : t));
}

// ---- the POSIX menu (POSIX and std::regex's other grammars)

interface PosixOptions {
  basic: boolean;
  std: boolean;
  awk: boolean;
  flavor: FlavorId;
}

function posixMenu(o: PosixOptions, groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  const esc = (text: string) => (o.basic ? `\\${text}` : text);
  const posixOwn = !o.std;
  const grepLike = o.flavor === 'cpp-basic' || o.flavor === 'cpp-grep';
  const entries: MenuEntry[] = [
    literalEntry(literal),
    sub('Non-printable character', 'char', () => {
      if (o.std && !o.awk) return [note('None: this grammar has no escapes for them; type the character itself')];
      const rows: MenuEntry[] = [
        token('Tab', 'char', '\\t'),
        token('Line feed', 'char', '\\n'),
        token('Carriage return', 'char', '\\r'),
        token('Form feed', 'char', '\\f'),
      ];
      if (posixOwn) rows.push('-', token('Escape character', 'char', '\\e'), hexToken('Character by hex code', '\\x', '41', '', '\\xFF', 2));
      return rows;
    }),
    sub('Character', 'char', () => {
      const rows: MenuEntry[] = [token(o.std ? 'Any character, line breaks too' : 'Any character (with m, except a line feed)', 'dot', '.')];
      if (posixOwn) {
        rows.push(
          '-',
          shorthand('Digit 0–9', '\\d'),
          shorthand('Not a digit', '\\D', true),
          shorthand('Letter, digit or underscore, in any script', '\\w'),
          shorthand('Not a letter, digit or underscore', '\\W', true),
          shorthand('Whitespace', '\\s'),
          shorthand('Not whitespace', '\\S', true),
        );
      }
      return rows;
    }),
    sub('Bracket expression', 'class', () => [
      anyOf(),
      noneOf(),
      '-',
      posixClass('Letter', 'alpha'),
      posixClass('Letter or digit', 'alnum'),
      posixClass('Digit', 'digit'),
      posixClass('Whitespace', 'space'),
      posixClass('Space or tab', 'blank'),
      posixClass('Punctuation', 'punct'),
      posixClass('Uppercase letter', 'upper'),
      posixClass('Lowercase letter', 'lower'),
      posixClass('Hexadecimal digit', 'xdigit'),
    ]),
    sub('Quantifier', 'quantifier', () => {
      const style: BraceStyle = o.basic ? 'escaped' : 'plain';
      const [plus, optional] = grepLike ? ['\\{1,\\}', '\\{0,1\\}'] : o.flavor === 'posix-bre' ? ['\\+', '\\?'] : ['+', '?'];
      return [
        quant('Zero or more', '*'),
        quant('One or more', plus),
        quant('Optional (zero or one)', optional),
        counted('Exactly n times', 'exactly', '', style),
        counted('At least n times', 'atLeast', '', style),
        counted('Between n and m times', 'between', '', style),
      ];
    }),
    sub('Anchor', 'anchor', () => {
      const rows: MenuEntry[] = [
        token('Start of string (with m, of a line)', 'anchor', '^'),
        token('End of string (with m, of a line)', 'anchor', '$'),
      ];
      if (posixOwn) {
        rows.push(
          token('Word boundary', 'anchor', '\\b'),
          token('Not a word boundary', 'anchor', '\\B', { variant: 'negated' }),
          token('Start of a word', 'anchor', '\\<'),
          token('End of a word', 'anchor', '\\>'),
        );
      }
      return rows;
    }),
  ];
  if (!grepLike) entries.push(token('Alternation', 'alternation', esc('|')));
  entries.push('-', wrap('Group', 'group', esc('('), esc(')'), { glyph: o.basic ? '\\( \\)' : '( )' }));
  if (o.basic) entries.push(sub('Backreference', 'backref', () => numberedReferences(groups, '\\', 'Group', 'No groups yet')));
  return entries;
}

/** References to groups 1 to 9, the only ones these grammars can write. */
function numberedReferences(groups: () => readonly GroupInfo[], prefix: string, word: string, none: string): MenuEntry[] {
  const list = groups().filter((group) => group.number >= 1 && group.number <= 9);
  if (list.length === 0) return [note(none)];
  return list.map((group) => token(`${word} ${group.number}`, 'backref', `${prefix}${group.number}`));
}

// ---- Lua, Vim and Emacs

function luaMenu(groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  const cls = (label: string, text: string, negated = false) => token(label, 'shorthand', text, negated ? { variant: 'negated' } : {});
  return [
    literalEntry(literal),
    sub('Character', 'char', () => [
      token('Any byte, line breaks too', 'dot', '.'),
      '-',
      cls('Letter (ASCII)', '%a'),
      cls('Digit 0–9', '%d'),
      cls('Letter or digit (ASCII; no underscore)', '%w'),
      cls('Whitespace', '%s'),
      cls('Punctuation', '%p'),
      cls('Lowercase letter', '%l'),
      cls('Uppercase letter', '%u'),
      cls('Hexadecimal digit', '%x'),
      cls('Control character', '%c'),
      cls('Printable, but not space', '%g'),
      '-',
      cls('Not a letter', '%A', true),
      cls('Not a digit', '%D', true),
      cls('Not a letter or digit', '%W', true),
      cls('Not whitespace', '%S', true),
    ]),
    sub('Set', 'class', () => [anyOf(), noneOf()]),
    sub('Quantifier', 'quantifier', () => [
      note('Nothing but a single character or class repeats in Lua'),
      '-',
      quant('Zero or more', '*'),
      quant('One or more', '+'),
      quant('Optional (zero or one)', '?'),
      quant('Zero or more, as few as possible (lazy)', '-', { variant: 'lazy' }),
    ]),
    sub('Anchor', 'anchor', () => [
      token('Start of string (first in the pattern only)', 'anchor', '^'),
      token('End of string (last in the pattern only)', 'anchor', '$'),
      '-',
      token('Frontier: from not in the set to in it', 'anchor', '%f[%w]', { glyph: '%f[ ]' }),
    ]),
    token('Balanced pair, as (…) with what’s inside', 'group', '%b()', { glyph: '%b' }),
    '-',
    wrap('Capture', 'group', '(', ')', { glyph: '( )' }),
    token('Position capture', 'group', '()'),
    sub('Backreference', 'backref', () => numberedReferences(groups, '%', 'Capture', 'No captures yet')),
  ];
}

function vimMenu(groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  const sh = shorthand;
  const collection = (label: string, name: string) => token(label, 'class', `[[:${name}:]]`, { glyph: `[:${name.slice(0, 2)}:]` });
  const look = (label: string, text: string, negated = false) =>
    token(label, 'lookaround', text, { mode: 'suffix', ...(negated ? { variant: 'negated' } : {}) });
  return [
    literalEntry(literal),
    sub('Character', 'char', () => [
      token('Any character (not a line break)', 'dot', '.'),
      token('Any character, or a line break', 'dot', '\\_.'),
      token('End of a line (a line break)', 'char', '\\n'),
      token('Tab', 'char', '\\t'),
      '-',
      sh('Digit 0–9', '\\d'),
      sh('Word character (ASCII)', '\\w'),
      sh('Keyword character (\'iskeyword\', é too)', '\\k'),
      sh('Space or tab', '\\s'),
      sh('Letter (ASCII)', '\\a'),
      sh('Lowercase letter', '\\l'),
      sh('Uppercase letter', '\\u'),
      sh('Hexadecimal digit', '\\x'),
      sh('Start of a word (letter or _)', '\\h'),
      sh('File name character', '\\f'),
      '-',
      sh('Not a digit', '\\D', true),
      sh('Not a word character', '\\W', true),
      sh('Not a space or tab', '\\S', true),
      sh('Space, tab or a line break', '\\_s'),
    ]),
    sub('Collection', 'class', () => [
      anyOf(),
      noneOf(),
      wrap('Any of these, or a line break', 'class', '\\_[', ']', { empty: 'abc', glyph: '\\_[…]' }),
      '-',
      collection('Letter (ASCII)', 'alpha'),
      collection('Letter or digit (ASCII)', 'alnum'),
      collection('Lowercase letter (any script)', 'lower'),
      collection('Uppercase letter (any script)', 'upper'),
      collection('Whitespace', 'space'),
      collection('Punctuation', 'punct'),
      token('A letter with or without accents', 'class', '[[=e=]]', { glyph: '[==]' }),
    ]),
    sub('Quantifier', 'quantifier', () => [
      quant('Zero or more', '*'),
      quant('One or more', '\\+'),
      quant('Optional (zero or one)', '\\='),
      counted('Exactly n times', 'exactly', '', 'open'),
      counted('Between n and m times', 'between', '', 'open'),
      '-',
      quant('Zero or more, as few as possible (lazy)', '\\{-}', { variant: 'lazy' }),
      quant('One or more, as few as possible (lazy)', '\\{-1,}', { variant: 'lazy' }),
    ]),
    sub('Anchor', 'anchor', () => [
      token('Start of a line', 'anchor', '^'),
      token('End of a line', 'anchor', '$'),
      token('Start of a word', 'anchor', '\\<'),
      token('End of a word', 'anchor', '\\>'),
      '-',
      token('Start the match here (\\zs)', 'anchor', '\\zs'),
      token('End the match here (\\ze)', 'anchor', '\\ze'),
      '-',
      token('Start of the text', 'anchor', '\\%^'),
      token('End of the text', 'anchor', '\\%$'),
      token('In line 1', 'anchor', '\\%1l'),
    ]),
    sub('Lookaround', 'lookaround', () => [
      look('Followed by this (after a group)', '\\@='),
      look('Not followed by this', '\\@!', true),
      look('Preceded by this', '\\@<='),
      look('Not preceded by this', '\\@<!', true),
    ]),
    token('Alternation', 'alternation', '\\|'),
    '-',
    wrap('Group', 'group', '\\(', '\\)', { glyph: '\\( \\)' }),
    wrap('Non-capturing group', 'group', '\\%(', '\\)', { glyph: '\\%( \\)' }),
    sub('Backreference', 'backref', () => numberedReferences(groups, '\\', 'Group', 'No groups yet')),
    '-',
    sub('Switch', 'group', () => [
      token('Ignore case (\\c)', 'group', '\\c'),
      token('Match case (\\C)', 'group', '\\C'),
      token('Very magic from here on (\\v)', 'group', '\\v'),
      token('Very nomagic from here on (\\V)', 'group', '\\V'),
    ]),
  ];
}

function emacsMenu(groups: () => readonly GroupInfo[], literal: () => void): MenuEntry[] {
  const sh = shorthand;
  return [
    literalEntry(literal),
    sub('Character', 'char', () => [
      token('Any character (not a line break)', 'dot', '.'),
      token('Any character, or a line break', 'dot', '\\(?:.\\|\n\\)', { glyph: '.|\\n' }),
      '-',
      sh('Word character (by the syntax table, any script)', '\\w'),
      sh('Not a word character', '\\W', true),
      sh('Whitespace (by the syntax table)', '\\s-'),
      sh('Not whitespace', '\\S-', true),
      sh('Punctuation (by the syntax table)', '\\s.'),
      sh('Symbol character (by the syntax table)', '\\s_'),
      sh('Open parenthesis', '\\s('),
      sh('Close parenthesis', '\\s)'),
      '-',
      sh('Latin letter (category l)', '\\cl'),
      sh('Greek (category g)', '\\cg'),
      sh('Chinese (category c)', '\\cc'),
      sh('Japanese (category j)', '\\cj'),
    ]),
    sub('Character set', 'class', () => [
      anyOf(),
      noneOf(),
      '-',
      posixClass('Letter (any script)', 'alpha'),
      posixClass('Letter or digit (any script)', 'alnum'),
      posixClass('Digit 0–9', 'digit'),
      posixClass('Lowercase letter', 'lower'),
      posixClass('Uppercase letter', 'upper'),
      posixClass('Whitespace (by the syntax table)', 'space'),
      posixClass('Word character (by the syntax table)', 'word'),
      posixClass('Punctuation', 'punct'),
      posixClass('Beyond ASCII', 'nonascii'),
    ]),
    sub('Quantifier', 'quantifier', () => [
      quant('Zero or more', '*'),
      quant('One or more', '+'),
      quant('Optional (zero or one)', '?'),
      counted('Exactly n times', 'exactly', '', 'escaped'),
      counted('At least n times', 'atLeast', '', 'escaped'),
      counted('Between n and m times', 'between', '', 'escaped'),
      '-',
      quant('Zero or more, as few as possible (lazy)', '*?'),
      quant('One or more, as few as possible (lazy)', '+?'),
      quant('Optional, preferring none (lazy)', '??'),
    ]),
    sub('Anchor', 'anchor', () => [
      token('Start of a line', 'anchor', '^'),
      token('End of a line', 'anchor', '$'),
      token('Word boundary', 'anchor', '\\b'),
      token('Not a word boundary', 'anchor', '\\B', { variant: 'negated' }),
      token('Start of a word', 'anchor', '\\<'),
      token('End of a word', 'anchor', '\\>'),
      token('Start of a symbol', 'anchor', '\\_<'),
      token('End of a symbol', 'anchor', '\\_>'),
      '-',
      token('Start of the text (buffer)', 'anchor', '\\`'),
      token('End of the text (buffer)', 'anchor', '\\\''),
      token('Point (where the search started)', 'anchor', '\\='),
    ]),
    token('Alternation', 'alternation', '\\|'),
    '-',
    wrap('Group', 'group', '\\(', '\\)', { glyph: '\\( \\)' }),
    wrap('Non-capturing group', 'group', '\\(?:', '\\)', { glyph: '\\(?: \\)' }),
    wrap('Group with its own number', 'group', '\\(?9:', '\\)', { glyph: '\\(?N: \\)' }),
    sub('Backreference', 'backref', () => numberedReferences(groups, '\\', 'Group', 'No groups yet')),
  ];
}

// ---- the entry points

/**
 * The menu of a regular-expression flavor. `groups` answers the current pattern's groups and is
 * called when the menu (or a submenu) is built; `literal` is what "Literal text…" runs.
 */
export function tokenMenu(groups: () => readonly GroupInfo[], literal: () => void, flavor: FlavorId = 'javascript'): MenuEntry[] {
  const f = isPomsky(flavor) ? targetFlavor(flavor) : flavor;
  switch (f) {
    case 'posix-ere':
    case 'posix-bre':
      return posixMenu({ basic: syntaxOf(f).escapedGroups, std: false, awk: false, flavor: f }, groups, literal);
    case 'cpp-basic':
    case 'cpp-grep':
    case 'cpp-extended':
    case 'cpp-egrep':
    case 'cpp-awk':
      return posixMenu({ basic: syntaxOf(f).escapedGroups, std: true, awk: f === 'cpp-awk', flavor: f }, groups, literal);
    case 'cpp-ecmascript':
      return cppEcmaMenu(groups, literal);
    case 'lua':
      return luaMenu(groups, literal);
    case 'vim':
      return vimMenu(groups, literal);
    case 'emacs':
      return emacsMenu(groups, literal);
    case 'perl':
      return generalMenu('pcre2', groups, literal, 'perl');
    case 'ruby':
      return rubyMenu(groups, literal);
    case 'swift':
      return swiftMenu(groups, literal);
    case 'vbscript':
      return vbscriptMenu(groups, literal);
    default:
      return generalMenu(f as GeneralFlavor, groups, literal);
  }
}

/** The menu of the Pomsky flavors (no forms; the pattern's groups are not consulted). */
export function pomskyTokenMenu(literal: () => void): MenuEntry[] {
  return [
    literalEntry(literal),
    sub('Character class', 'class', () => [
      token('A word character', 'shorthand', '[word]', { glyph: '[w]' }),
      token('A digit', 'shorthand', '[digit]', { glyph: '[d]' }),
      token('Whitespace', 'shorthand', '[space]', { glyph: '[s]' }),
      token('A letter (Unicode)', 'property', '[Letter]', { glyph: 'L' }),
      token('Any character but a line break', 'dot', '.'),
      token('Any code point', 'dot', 'Codepoint', { glyph: 'C' }),
      '-',
      wrap('Any of these', 'class', '[', ']', { empty: "'abc'", glyph: '[…]' }),
      wrap('None of these', 'class', '![', ']', { empty: "'abc'", glyph: '![…]', variant: 'negated' }),
      token('A range of characters', 'class', "['a'-'z']", { glyph: 'a-z' }),
      token('A code point by number', 'char', 'U+1F600', { glyph: 'U+' }),
    ]),
    sub('Repetition', 'quantifier', () => [
      quant('Zero or more', '*'),
      quant('One or more', '+'),
      quant('Optional', '?'),
      quant('Between 2 and 4 times', '{2,4}'),
      quant('Exactly 3 times', '{3}'),
      '-',
      quant('One or more, as few as possible', '+ lazy', { variant: 'lazy' }),
      token('Lazy from here on', 'quantifier', 'enable lazy;', { glyph: 'lazy' }),
    ]),
    sub('Group', 'group', () => [
      wrap('Capturing group', 'group', ':(', ')', { glyph: ':( )' }),
      wrap('Named group', 'group', ':name(', ')', { glyph: ':n( )' }),
      wrap('Group, not capturing', 'group', '(', ')'),
      wrap('Atomic group', 'group', 'atomic (', ')'),
      token('Either or', 'alternation', ' | '),
      token('A numbers range, 0 to 255', 'group', "range '0'-'255'", { glyph: '0-255' }),
    ]),
    sub('Anchor and boundary', 'anchor', () => [
      token('Start of the text', 'anchor', 'Start', { glyph: '^' }),
      token('End of the text', 'anchor', 'End', { glyph: '$' }),
      token('Word boundary', 'anchor', '%', { glyph: '\\b' }),
      token('Not a word boundary', 'anchor', '!%', { glyph: '\\B' }),
      token('Start of a word', 'anchor', '<%', { glyph: '\\<' }),
      token('End of a word', 'anchor', '%>', { glyph: '\\>' }),
    ]),
    sub('Lookaround', 'lookaround', () => [
      wrap('Followed by', 'lookaround', '>> ', ''),
      wrap('Not followed by', 'lookaround', '!>> ', '', { variant: 'negated' }),
      wrap('Preceded by', 'lookaround', '<< ', ''),
      wrap('Not preceded by', 'lookaround', '!<< ', '', { variant: 'negated' }),
    ]),
    sub('Reference and variable', 'backref', () => [
      token('Back to group 1', 'backref', '::1'),
      token('Back to a named group', 'backref', '::name'),
      token('A variable', 'backref', "let name = 'text';", { glyph: 'let' }),
      token('A comment', 'comment', '# ', { glyph: '#' }),
    ]),
  ];
}

/** What a token's row shows: its text, with "…" and its close for a wrap token. */
export function tokenShown(t: Token): string {
  return t.mode === 'wrap' ? `${t.text}…${t.close ?? ''}` : t.text;
}

/** Every token of a menu, depth first in menu order, with the label of the submenu it is in (null at the top). */
export function* menuTokens(entries: readonly MenuEntry[], section: string | null = null): Generator<{ token: Token; section: string | null }> {
  for (const entry of entries) {
    if (isSubmenu(entry)) yield* menuTokens(entry.submenu(), entry.label);
    else if (isToken(entry)) yield { token: entry, section };
  }
}
