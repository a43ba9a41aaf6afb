/**
 * The words of one row of the pattern explanation: the badge, glyph and label each kind of node
 * gets for itself, worded for the flavor and flags (`Context`). Each function fills a row's own
 * fields; which rows a node has and how its children follow is the walk's, in `explain.ts`.
 */
import { backwardsRepetitionMessage, refusesBackwardsRepetitions } from '../../flavors/lint/lint';
import { isGoOrRe2 } from '../../flavors/registry';
import { emacsCategoryNames } from '../../flavors/replacement';
import type {
  AnchorNode, ClassItem, ClassNode, GroupCondition, GroupInfo, GroupNode, ParseResult, PatternNode, PositionNode,
  PropertyNode, QuantifiedNode, ShorthandNode,
} from '../../flavors/tree';
import { anchorsByLine, syntaxOf } from '../../flavors/registry';
import { roleOn } from '../../flavors/syntax';
import type { ExplainRow } from './rows';
import {
  anchors, basicShorthands, boundPhrases, capitalised, count, emacsAnchors, emacsPosixClasses, emacsSyntaxClasses,
  everyScriptShorthands, generalModes, generalPosixClasses, luaClasses, modeTables, perlShorthands, posixShorthands,
  propertyWords, quoted, rubyShorthands, vbscriptShorthands, verbs, vimPosixClasses, vimShorthands,
} from './wording';

/** What the wording depends on, built once per call. */
export interface Context {
  flavor: string;
  ignoreCase: boolean;
  multiline: boolean;
  dotAll: boolean;
  ucp: boolean;
  ungreedy: boolean;
  unixLines: boolean;
  simpleBoundaries: boolean;
  scalars: boolean;
  wide: boolean;
  groups: readonly GroupInfo[];
  source: string;
}

export const isPosixFlavor = (f: string) => f === 'posix-ere' || f === 'posix-bre';
export const isCppFlavor = (f: string) => f.startsWith('cpp-');

export function contextOf(parse: ParseResult, flags: string, flavor: string, source: string): Context {
  const has = (letter: string) => flags.includes(letter);
  const syntax = syntaxOf(flavor);
  const role = (letter: string | undefined) => roleOn(letter, flags);
  return {
    flavor,
    ignoreCase: has('i'),
    multiline: anchorsByLine(flavor, flags),
    dotAll: role(syntax.flagRoles.dotAll) || (syntax.dotMatchesLineFeed && !role(syntax.flagRoles.linesApart)),
    ucp: syntax.unicodeClasses ? !role(syntax.flagRoles.asciiClasses) : role(syntax.flagRoles.unicodeClasses),
    ungreedy: role(syntax.flagRoles.ungreedy),
    unixLines: role(syntax.flagRoles.unixLines),
    simpleBoundaries: flavor === 'swift' && has('w'),
    scalars: flavor === 'swift' && has('u'),
    wide: isCppFlavor(flavor) && has('w'),
    groups: parse.groups,
    source,
  };
}

/** " (case insensitive)", " (case sensitive)", or nothing for a text without case. */
export function caseNote(text: string, ctx: Context): string {
  if (text.toLowerCase() === text.toUpperCase()) return '';
  return ctx.ignoreCase ? ' (case insensitive)' : ' (case sensitive)';
}

/** The row of one quantifier: its glyph as written in the flavor, and how many times and how greedily. */
export function quantifierRow(node: QuantifiedNode, ctx: Context): ExplainRow {
  const { min, max } = node;
  const greediness = node.possessive ? 'possessive' : node.lazy === ctx.ungreedy ? 'greedy' : 'lazy';
  const lazy = greediness === 'lazy';
  let glyph: string;
  if (ctx.flavor === 'lua' && lazy) glyph = '-';
  else if (ctx.flavor === 'vim') {
    glyph = lazy ? '\\{-}' : max === null && min === 0 ? '*' : max === null && min === 1 ? '\\+' : min === 0 && max === 1 ? '\\=' : '\\{}';
  } else {
    glyph =
      max === null && min === 0 ? '*'
      : max === null && min === 1 ? '+'
      : min === 0 && max === 1 ? '?'
      : min === max ? '{n}'
      : max === null ? '{n,}'
      : '{n,m}';
    // The mark follows the quantifier as written: "?" for a lazy one, "+" for a possessive one.
    if (node.possessive) glyph += '+';
    else if (node.lazy) glyph += '?';
    if (ctx.flavor === 'emacs' && ctx.source.startsWith('\\{', node.quantifier.start)) {
      glyph = glyph.replace('{', '\\{').replace('}', '\\}');
    }
  }
  let label: string;
  if (min === max) {
    label = `Exactly ${count(min)} ${min === 1 ? 'time' : 'times'}`;
    if (greediness === 'possessive') label += ', without giving back (possessive)';
  } else {
    label =
      max === null && min <= 1 ? `Between ${count(min)} and unlimited times`
      : max === null ? `At least ${count(min)} times`
      : `Between ${count(min)} and ${count(max)} times`;
    label +=
      greediness === 'lazy' ? ', as few times as possible, expanding as needed (lazy)'
      : greediness === 'possessive' ? ', as many times as possible, without giving back (possessive)'
      : ', as many times as possible, giving back as needed (greedy)';
  }
  const row: ExplainRow = { start: node.quantifier.start, end: node.quantifier.end, children: [], badge: 'quantifier', glyph, label };
  // Written backwards, it is the fault the flavor's engine refuses, not a count to read.
  if (max !== null && max < min && refusesBackwardsRepetitions(ctx.flavor)) {
    return { ...row, badge: 'error', warn: true, label: backwardsRepetitionMessage };
  }
  if (greediness !== 'greedy') row.variant = greediness;
  return row;
}

// ---------------------------------------------------------------------------------------------
// Characters, shorthands, properties.

export function dotRow(row: ExplainRow, newline: boolean, ctx: Context): void {
  const f = ctx.flavor;
  if (f === 'vim') {
    row.glyph = newline ? '\\_.' : '.';
    row.label = newline ? 'Match any single character, or a line break' : 'Match any single character (not a line break)';
    return;
  }
  if (f === 'swift') {
    row.label =
      (ctx.dotAll ? 'Match any single character' : 'Match any single character except a line break of any kind') +
      (ctx.scalars
        ? ' (a Unicode scalar: an accent written apart is one of its own)'
        : ' (a whole one: é written as e and an accent is one, and so is \\r\\n)');
    return;
  }
  let label: string;
  if (ctx.dotAll) label = 'Match any single character';
  else {
    const except =
      f === 'javascript' || ((f === 'java' || f === 'icu') && !ctx.unixLines) ? 'line breaks'
      : f === 'cpp-ecmascript' ? 'a line feed or carriage return'
      : 'a line feed (\\n)';
    label = `Match any single character except ${except}`;
  }
  if (f === 'lua') label += ' (a byte, line breaks too: a character beyond ASCII is two to four)';
  else if (isCppFlavor(f) && !ctx.wide) label += ' (a byte: a character beyond ASCII is two to four; the w flag reads whole characters)';
  row.label = label;
}

export function shorthandBadge(row: ExplainRow, node: ShorthandNode, ctx: Context): void {
  const letter = node.letter;
  row.badge = 'shorthand';
  let negated: boolean;
  if (ctx.flavor === 'vim') {
    row.glyph = '\\' + letter;
    negated = 'SDWALUXOH'.includes(letter);
  } else if (ctx.flavor === 'lua') {
    row.glyph = '%' + letter;
    negated = letter !== letter.toLowerCase();
  } else {
    row.glyph = '\\' + letter;
    negated = 'DWSHV'.includes(letter);
  }
  if (negated) row.variant = 'negated';
}

export function shorthandWording(letter: string, ctx: Context): string {
  const f = ctx.flavor;
  if (f === 'vim') return vimShorthands[letter] ?? `the class \\${letter}`;
  if (f === 'ruby' && rubyShorthands[letter]) return rubyShorthands[letter];
  if (f === 'lua') {
    const lower = letter.toLowerCase();
    const wording = luaClasses[lower] ?? `the class %${lower}`;
    return letter === lower ? wording : 'a byte that is not ' + wording.replace(' (a byte: ', ' (');
  }
  if (isGoOrRe2(f) && letter === 's') return 'a whitespace character (space, tab, line feed, carriage return or form feed)';
  if (f === 'vbscript' && vbscriptShorthands[letter]) return vbscriptShorthands[letter];
  if (isPosixFlavor(f)) return posixShorthands[letter] ?? basicShorthands[letter] ?? `the class \\${letter}`;
  if (f === 'rust' || f === 'python') {
    if (ctx.ucp && everyScriptShorthands[letter]) return everyScriptShorthands[letter];
    if (letter === 's') {
      return f === 'rust'
        ? 'a whitespace character (space, tab, line feed, vertical tab, form feed or carriage return)'
        : 'a whitespace character (space, tab, line feed, carriage return, form feed or vertical tab)';
    }
    return basicShorthands[letter] ?? `the class \\${letter}`;
  }
  if (['pcre2', 'dotnet', 'java', 'icu', 'perl', 'swift', 'ruby'].includes(f)) {
    if (ctx.ucp && everyScriptShorthands[letter]) return everyScriptShorthands[letter];
    return perlShorthands[letter] ?? `the class \\${letter}`;
  }
  return basicShorthands[letter] ?? `the class \\${letter}`;
}

export function emacsShorthandRow(row: ExplainRow, node: ShorthandNode): void {
  const { letter } = node;
  const arg = node.arg ?? '';
  row.badge = 'shorthand';
  row.glyph = '\\' + letter + arg;
  if ('WSC'.includes(letter)) row.variant = 'negated';
  const syntax =
    'letters and digits of every script, é, Ω and 漢 too; not _, which is a symbol character';
  switch (letter) {
    case 'w':
      row.label = `Match a word character, by the syntax table (${syntax})`;
      return;
    case 'W':
      row.label = `Match a character that is not word character, by the syntax table (${syntax})`;
      return;
    case 's':
    case 'S': {
      const name = emacsSyntaxClasses[arg];
      if (name === undefined) return emacsUnknown(row, `There is no syntax class “${arg}”, so this matches nothing`);
      row.label = letter === 's' ? `Match a character of ${name} syntax` : `Match a character not of ${name} syntax`;
      return;
    }
    default: {
      const name = Object.hasOwn(emacsCategoryNames, arg) ? emacsCategoryNames[arg] : undefined;
      if (name === undefined) return emacsUnknown(row, `There is no category “${arg}”, so this matches nothing`);
      row.label = letter === 'c' ? `Match a character in Emacs’s category “${name}”` : `Match a character not in Emacs’s category “${name}”`;
    }
  }
}

function emacsUnknown(row: ExplainRow, label: string): void {
  row.badge = 'error';
  delete row.variant;
  row.warn = true;
  row.label = label;
}

export function propertyRow(row: ExplainRow, node: PropertyNode, prefix: string): void {
  row.badge = 'property';
  row.glyph = node.negated ? '\\P' : '\\p';
  if (node.negated) row.variant = 'negated';
  const body = node.body;
  if (node.literal) {
    row.warn = true;
    row.label = `Needs the u flag: without it this matches the text “${node.negated ? 'P' : 'p'}{${body}}”, not a Unicode property`;
    return;
  }
  const named = /^name=(.*)$/is.exec(body);
  if (named) {
    row.label = capitalised(prefix + (node.negated ? 'any character but ' : '') + 'the character named ' + named[1].toUpperCase());
    return;
  }
  const eq = body.indexOf('=');
  let phrase: string;
  if (eq >= 0) {
    const name = body.slice(0, eq);
    const rest = body.slice(eq + 1);
    const second = rest.indexOf('=');
    const value = second >= 0 ? rest.slice(0, second) : rest;
    const what =
      name === 'Script' || name === 'sc' ? 'script'
      : name === 'Script_Extensions' || name === 'scx' ? 'script (extensions)'
      : name;
    phrase = `in the ${value.replaceAll('_', ' ')} ${what}`;
  } else {
    phrase = Object.hasOwn(propertyWords, body) ? `that is a Unicode ${propertyWords[body]}` : `with the Unicode property ${body}`;
  }
  const description = node.negated
    ? 'a character that is not ' + phrase.replace(/^(that is |with )/, '')
    : 'a character ' + phrase;
  row.label = capitalised(prefix + description);
}

// ---------------------------------------------------------------------------------------------
// Anchors and Vim positions.

export function anchorRow(row: ExplainRow, node: AnchorNode, ctx: Context): void {
  const f = ctx.flavor;
  const kind = node.kind;
  row.badge = 'anchor';
  if (f === 'swift' && node.bound === 'gcb') {
    row.glyph = kind === 'nonBoundary' ? '\\Y' : '\\y';
    row.label = `Assert position ${kind === 'nonBoundary' ? 'not at' : 'at'} a boundary between characters (grapheme clusters: what a reader sees as one character each)`;
    return;
  }
  if (kind === 'nonBoundary') row.variant = 'negated';
  let [glyph, label] = anchors[kind] ?? ['^', 'Assert position'];
  if (f === 'python' && kind === 'textEnd') glyph = '\\Z';
  if (kind === 'start') label = ctx.multiline ? 'Assert position at the start of a line' : 'Assert position at the start of the string';
  if (kind === 'end') {
    if (ctx.multiline) label = 'Assert position at the end of a line';
    else if (isGoOrRe2(f) || f === 'rust' || isPosixFlavor(f) || isCppFlavor(f) || f === 'lua') {
      label = 'Assert position at the very end of the string';
    } else {
      label = 'Assert position at the end of the string';
      if (syntaxOf(f).dollarBeforeFinalBreak) label += ', or before a line break at its very end';
    }
  }
  if (f === 'emacs' && emacsAnchors[kind]) label = emacsAnchors[kind];
  const notAt = kind === 'nonBoundary' ? 'not at' : 'at';
  if (f === 'swift' && (kind === 'boundary' || kind === 'nonBoundary') && !node.bound && !ctx.simpleBoundaries) {
    label = `Assert position ${notAt} a word boundary as Unicode has them (which keeps words like don’t and 3.14 whole, and has one at either side of a space)`;
  }
  if (node.bound) {
    glyph = kind === 'nonBoundary' ? `\\B{${node.bound}}` : `\\b{${node.bound}}`;
    label = `Assert position ${notAt} ${boundPhrases[node.bound]}`;
  }
  if (f === 'vim') {
    if (kind === 'keep') glyph = '\\zs';
    if (kind === 'textStart') {
      glyph = '\\%^';
      label = 'Assert position at the very start of the text (the start of the first line)';
    }
    if (kind === 'textEnd') {
      glyph = '\\%$';
      label = 'Assert position at the very end of the text (the end of the last line)';
    }
  }
  row.glyph = glyph;
  row.label = label;
}

export function positionRow(row: ExplainRow, node: PositionNode): void {
  const letters: Record<string, string> = { visual: 'V', cursor: '#', composing: 'C', mark: "'", line: 'l', column: 'c', vcolumn: 'v' };
  row.badge = 'anchor';
  row.glyph = '\\%' + letters[node.kind];
  const rel = node.compare === '<' ? 'before ' : node.compare === '>' ? 'after ' : '';
  const cursor = node.cursor === true || node.value === undefined;
  switch (node.kind) {
    case 'visual':
      row.label = 'Assert position inside the Visual area (Glimmet has none, so never)';
      break;
    case 'cursor':
      row.label = 'Assert position at the cursor (Glimmet has none, so never)';
      break;
    case 'composing':
      row.label = 'Skip any combining characters here';
      break;
    case 'mark':
      row.label = `Assert position ${rel || 'at '}mark ${quoted(node.mark ?? '')} (Glimmet has no marks, so never)`;
      break;
    case 'line':
      row.label = cursor
        ? `Assert position ${rel || 'in '}the cursor’s line (Glimmet has no cursor)`
        : `Assert position ${rel || 'in '}line ${node.value}`;
      break;
    case 'column':
      row.label = cursor
        ? `Assert position ${rel || 'at '}the cursor’s column (Glimmet has no cursor)`
        : `Assert position ${rel || 'at '}column ${node.value} (counting bytes from 1)`;
      break;
    case 'vcolumn':
      row.label = cursor
        ? `Assert position ${rel || 'at '}the cursor’s screen column (Glimmet has no cursor)`
        : `Assert position ${rel || 'at '}screen column ${node.value} (a tab taking up to 8)`;
      break;
  }
}

export function classItemRow(row: ExplainRow, item: Exclude<ClassItem, ClassNode> | PatternNode, ctx: Context): void {
  switch (item.type) {
    case 'char':
      if (item.note !== undefined) Object.assign(row, { badge: 'char', label: capitalised('a ' + item.note) });
      else row.label = `The character ${quoted(item.value)}${caseNote(item.value, ctx)}`;
      break;
    case 'range':
      row.label = `A character in the range ${quoted(item.from.value)} to ${quoted(item.to.value)}${caseNote(item.from.value + item.to.value, ctx)}`;
      break;
    case 'shorthand':
      if (ctx.flavor === 'emacs') {
        emacsShorthandRow(row, item);
        row.label = row.label.replace(/^Match /, '').replace(/^./, (c) => c.toUpperCase());
      } else {
        shorthandBadge(row, item, ctx);
        row.label = capitalised(shorthandWording(item.letter, ctx));
      }
      break;
    case 'property':
      propertyRow(row, item, '');
      break;
    case 'equivalence':
      Object.assign(row, {
        badge: 'class',
        glyph: '[==]',
        label: `${quoted(item.value)}, or a letter made from it with an accent (the equivalence class [=${item.value}=])`,
      });
      break;
    case 'posix':
      posixRow(row, item.name, item.negated, ctx);
      break;
    case 'setop':
      row.badge = 'class';
      row.label =
        item.op === '&&' ? 'Intersected with' : item.op === '~~' ? 'In one or the other, but not both (symmetric difference)' : 'Minus';
      break;
    case 'error':
      Object.assign(row, { badge: 'error', label: item.message, warn: true });
      break;
    default:
      break;
  }
}

function posixRow(row: ExplainRow, written: string, negated: boolean, ctx: Context): void {
  const f = ctx.flavor;
  row.badge = 'class';
  if (f === 'vim' || f === 'emacs') {
    row.glyph = '[::]';
    const table = f === 'vim' ? vimPosixClasses : emacsPosixClasses;
    row.label = capitalised(table[written] ?? `the class [:${written}:]`);
    return;
  }
  row.glyph = negated ? '[:^:]' : '[::]';
  const name = isCppFlavor(f) ? ({ d: 'digit', s: 'space', w: 'word' } as Record<string, string>)[written] ?? written : written;
  let wording = generalPosixClasses[name] ?? `the class [:${name}:]`;
  if ((ctx.ucp || f === 'ruby') && name !== 'ascii' && name !== 'cntrl' && name !== 'xdigit') wording += ' in any script';
  if (negated) {
    row.variant = 'negated';
    row.label = `A character that is not ${wording}`;
  } else row.label = capitalised(wording);
}

// ---------------------------------------------------------------------------------------------
// Groups, references, conditions, verbs and modes.

function groupName(ref: { name?: string; number?: number }): string {
  return ref.name !== undefined ? `group “${ref.name}”` : `group ${ref.number}`;
}

function findGroup(groups: readonly GroupInfo[], ref: { name?: string; number?: number }): GroupInfo | undefined {
  return ref.name !== undefined ? groups.find((g) => g.name === ref.name) : groups.find((g) => g.number === ref.number);
}

export function referenceRow(row: ExplainRow, node: { type: 'backref' | 'recursion'; name?: string; number?: number }, ctx: Context): void {
  if (node.type === 'recursion' && node.number === 0 && node.name === undefined) {
    Object.assign(row, { badge: 'backref', glyph: '(?R)', label: 'Recurse: match the whole pattern again here' });
    return;
  }
  const g = groupName(node);
  const found = findGroup(ctx.groups, node);
  if (!found) {
    const what = node.type === 'backref' ? 'Backreference to' : 'Call to';
    Object.assign(row, { badge: 'error', warn: true, label: `${what} ${g}, which does not exist` });
    return;
  }
  row.badge = 'backref';
  if (node.type === 'backref') {
    row.glyph = node.name !== undefined ? '\\k<>' : `\\${node.number}`;
    row.label = `Match the same text as most recently captured by ${g}`;
  } else {
    row.glyph = node.name !== undefined ? '(?&)' : `(?${node.number})`;
    row.label = `Match ${g}’s pattern again here (a subroutine call)`;
  }
}


export function vimGroup(row: ExplainRow, node: GroupNode): void {
  const limit = node.limit ? ` (looking back at most ${node.limit} bytes)` : '';
  const vim: Partial<Record<GroupNode['kind'], [string, string?]>> = {
    noncapture: ['\\%( \\)'],
    capture: ['\\( \\)'],
    lookahead: ['\\@=', 'Assert that this matches here, without taking it (\\@=)'],
    negLookahead: ['\\@!', 'Assert that this does not match here (\\@!)'],
    lookbehind: ['\\@<=', 'Assert that this matches just before here (\\@<=)' + limit],
    negLookbehind: ['\\@<!', 'Assert that this does not match just before here (\\@<!)' + limit],
    atomic: ['\\@>', 'Match this as a whole, never giving any of it back (\\@>)'],
  };
  const entry = vim[node.kind];
  if (!entry) return;
  row.glyph = entry[0];
  if (entry[1]) row.label = entry[1];
}

export function conditionWording(c: GroupCondition): string {
  switch (c.kind) {
    case 'group':
      return `If ${groupName(c)} has matched`;
    case 'recursion':
      return c.number === undefined && c.name === undefined ? 'If inside a recursion' : `If inside a recursion into ${groupName(c)}`;
    case 'define':
      return 'Definitions only: never matched here, but its groups can be called with (?&name) or (?1)';
    case 'version': {
      const text = c.text ?? '';
      const v = text.replace(/^(>=|=)/, '');
      return text.startsWith('>') ? `If the PCRE2 version is at least ${v}` : `If the PCRE2 version is exactly ${v}`;
    }
    case 'assert':
      return 'If the condition holds';
  }
}


/** The `ucp` a modes group gives its body: only Rust's and Perl's letters change it. */
export function modifiersContext(modifiers: string, ctx: Context): Context {
  const [on, off = ''] = modifiers.split('-');
  if (ctx.flavor === 'rust') {
    if (off.includes('u')) return { ...ctx, ucp: false };
    if (on.includes('u')) return { ...ctx, ucp: true };
  }
  if (ctx.flavor === 'perl') {
    const before = modifiers.split('-')[0];
    if (before.includes('a')) return { ...ctx, ucp: false };
    if (/[ud^]/.test(modifiers)) return { ...ctx, ucp: true };
  }
  return ctx;
}

/** The wording of mode letters as written ("i", "i-s", "^x", "xx"): phrases joined by ", ", or "none". */
export function modeWording(modifiers: string, flavor: string): string {
  const table = modeTables[flavor] ?? generalModes;
  const text = flavor === 'pcre2' ? modifiers.replace(/a(?=[DSWPT])/g, '') : modifiers;
  const dash = text.indexOf('-');
  let on = dash >= 0 ? text.slice(0, dash) : text;
  const off = dash >= 0 ? text.slice(dash + 1) : '';
  const phrases: string[] = [];
  if (on.includes('^')) phrases.push('i, m, n, s and x reset to off');
  on = on.replace('^', '').replace('xx', 'X').replace('aa', 'A');
  for (const letter of on) {
    if (letter === 'X') phrases.push('whitespace and # comments ignored, also in classes, on');
    else if (letter === 'A') {
      phrases.push('ASCII-only \\d, \\s, \\w and POSIX classes, and ASCII and other letters kept apart when ignoring case, on');
    } else phrases.push(`${table[letter] ?? letter} on`);
  }
  for (const letter of off) if (letter !== '-') phrases.push(`${table[letter] ?? letter} off`);
  return phrases.length > 0 ? phrases.join(', ') : 'none';
}

/** A number's digits grouped by threes with commas; digits as text, so no length loses precision. */
export function groupDigits(digits: string): string {
  const plain = digits.replace(/^0+(?=\d)/, '');
  let out = '';
  for (let i = 0; i < plain.length; i++) {
    if (i > 0 && (plain.length - i) % 3 === 0) out += ',';
    out += plain[i];
  }
  return out;
}

export function verbLabel(name: string, arg: string | undefined): string {
  const limit = /^LIMIT_([A-Za-z_]+)=([0-9]+)$/.exec(name);
  if (limit) return `Setting: limit the ${limit[1].toLowerCase()} to ${groupDigits(limit[2])}`;
  const wording = Object.hasOwn(verbs, name) ? verbs[name] : `Verb (*${name})`;
  if (arg === undefined) return wording;
  if (name === 'MARK') return `Set the mark “${arg}”, for (*SKIP:${arg}) and to report which way the match went`;
  if (name === 'SKIP') return `If what follows fails, start the next try where the mark “${arg}” was set`;
  return `${wording}, setting the mark “${arg}”`;
}
