// The general converter between the eleven flavors whose syntax is close enough to be rewritten
// node by node: it parses the source, translates the flag letters, works out how group numbers
// move, has the emitter write the tree again for the target, converts the template, and adds
// the notes that concern the pattern as a whole.

import { parsePattern } from '../../flavors/parse';
import { flavorOf, isCpp, isPosix, keepFlavorFlags, syntaxOf, type FlavorId } from '../../flavors/registry';
import { childNodes, type ClassItem, type GroupNode, type PatternNode } from '../../flavors/tree';
import { PatternEmitter, type GroupRef } from './emitter';
import { conversionChanged, NoteList, type ConversionInput, type ConversionResult, type NoteFn } from './records';
import {
  canMatchEmpty, dependsOnAsciiMode, engineOf, flavorHasFlag, isAsciiScoped, repeatedAtomicLoop, repeatedGroupWithCapture, someThrough,
  ungreedyFlavor, unicodeShorthands, variableRepeatedCapture,
} from './measures';
import { readReplacementParts, writeReplacement } from './replacement';

export interface GeneralOptions {
  /** The flavor whose parser reads the source (a C++ grammar). */
  parseAs?: FlavorId;
  /** The flavor the emitter's notes treat as the real target (a C++ grammar). */
  realTo?: FlavorId;
  /** The syntax the template is read in. */
  replacementFrom?: FlavorId;
  /** The syntax the template is written in. */
  replacementTo?: FlavorId;
}

const label = (flavor: FlavorId) => flavorOf(flavor).label;

/** Every node of the tree, conditions' assertions included, in document order. */
function walk(root: PatternNode, visit: (node: PatternNode) => void): void {
  const stack: PatternNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    visit(node);
    const children: PatternNode[] = [...childNodes(node)];
    if (node.type === 'group' && node.condition?.assertion) children.unshift(node.condition.assertion);
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
}

/** Converts between two of the eleven general flavors. */
export function convertGeneral(
  input: ConversionInput,
  from: FlavorId,
  to: FlavorId,
  options: GeneralOptions = {},
): ConversionResult {
  const realFrom = options.parseAs ?? from;
  const realTo = options.realTo ?? to;
  const parse = parsePattern(input.pattern, input.flags, realFrom);
  const root = parse.root;
  const flagNotes = new NoteList();
  const translated = convertFlags(input.pattern, input.flags, from, to, flagNotes.note, realFrom);
  const groupRef = groupNumberMap(root, from, to);

  const nullable = new Set<number>();
  const optional = new Set<number>();
  const names = new Map<string, number>();
  walk(root, (node) => {
    if (node.type === 'group' && node.number !== undefined && canMatchEmpty(node.body)) nullable.add(node.number);
    if (node.type === 'group' && node.name !== undefined) names.set(node.name, (names.get(node.name) ?? 0) + 1);
    const optionalPart =
      node.type === 'alternation' ? node.alternatives : node.type === 'quantified' && node.min === 0 ? [node.target] : [];
    for (const part of optionalPart) {
      walk(part, (inner) => {
        if (inner.type === 'group' && inner.number !== undefined) optional.add(inner.number);
      });
    }
  });
  const sharedName = [...names.values()].some((count) => count > 1);

  // Writing the tree may show that a JavaScript target needs class set syntax (v), which reads
  // classes more strictly; the tree is then written again with that known from the start.
  let emitter: PatternEmitter;
  let pattern: string;
  let setsMode = false;
  for (;;) {
    emitter = new PatternEmitter({
      source: input.pattern, from, to, flags: input.flags, extended: translated.extended,
      flipLazy: translated.flipLazy, scopedAscii: translated.scopedAscii, groupRef,
      toFlags: translated.flags, realFrom, realTo, setsMode, groups: parse.groups,
    });
    emitter.nullableGroups = nullable;
    emitter.optionalGroups = optional;
    pattern = emitter.node(root);
    if (setsMode || !emitter.needsSets) break;
    setsMode = true;
  }

  let flags = translated.flags;
  for (const letter of emitter.movedFlags) if (!flags.includes(letter)) flags += letter;
  if (to === 'javascript') {
    if (emitter.needsSets) flags = flags.replace('u', '') + (flags.includes('v') ? '' : 'v');
    else if (emitter.needsUnicode && !flags.includes('u') && !flags.includes('v')) flags += 'u';
  }

  const note = emitter.note;
  const posixOrGrammar = (f: FlavorId) => isPosix(f) || (isCpp(f) && f !== 'cpp-ecmascript');
  if (
    (isPosix(from) !== isPosix(to) || (engineOf(realFrom) !== engineOf(realTo) && (posixOrGrammar(realFrom) || posixOrGrammar(realTo)))) &&
    variableRepeatedCapture(root)
  ) {
    note('POSIX picks what a repeated group captures by rules of its own, so the groups can differ even where the match is the same', 'differs');
  }
  if ((from === 'java') !== (to === 'java') && repeatedGroupWithCapture(root)) {
    note('A group inside a repeated group: Java can keep what it captured in a repetition it gave back, the others don’t', 'differs');
  }
  if (sharedName) {
    if (from === 'dotnet' && to !== 'dotnet') {
      note(`In .NET groups sharing a name are one group; in ${label(to)} they are separate ones`, 'differs');
    }
    const target = syntaxOf(to);
    const allowing = target.flagRoles.sharedNames;
    if (allowing !== undefined) {
      if (!flags.includes(allowing)) flags += allowing;
    } else if (to === 'javascript') note('JavaScript lets groups share a name only in different alternatives');
    else if (target.namedGroup !== null && !target.sharedNames) note(`${label(to)} doesn’t let groups share a name`);
  }
  flags = keepFlavorFlags(to, flags);
  javascriptNotes(input, root, from, to, flags, note);
  dotnetNotes(input, root, from, to, flags, note);
  javaNotes(input, root, pattern, from, to, flags, note);

  const result: Omit<ConversionResult, 'changed'> = { pattern, flags, notes: [] };
  if (input.replacement !== undefined) {
    const parts = readReplacementParts(input.replacement, parse.groups, input.replacementEscapes === true, options.replacementFrom ?? from);
    for (const part of parts) {
      if (part.kind !== 'group') continue;
      const mapped = groupRef(part.group.number);
      part.group = {
        number: 'number' in mapped ? mapped.number : part.group.number,
        ...(part.group.name !== undefined ? { name: part.group.name } : 'name' in mapped ? { name: mapped.name } : {}),
      };
    }
    const written = writeReplacement(parts, options.replacementTo ?? to, note);
    result.replacement = written.replacement;
    const dropEscapes = to === 'python' || (isPosix(to) && options.replacementTo === undefined);
    if (!dropEscapes && written.escapes) result.replacementEscapes = true;
  } else if (input.replacementEscapes !== undefined) {
    result.replacementEscapes = input.replacementEscapes;
  }
  if (input.flags.includes('g') && canMatchEmpty(root)) {
    note(
      `This pattern can match an empty string, and ${label(from)} and ${label(to)} step past empty matches differently, so the list of matches may differ`,
      'differs',
    );
  }
  const notes = new NoteList();
  notes.addAll(flagNotes.notes);
  notes.addAll(emitter.notes);
  result.notes = notes.notes;
  return { ...result, changed: conversionChanged(input, result) };
}

export interface TranslatedFlags {
  /** The target's letters so far. */
  flags: string;
  /** The pattern is written in x mode: the source's flags hold x, or its opening switches turn x on, and the target has x. */
  extended: boolean;
  /** Every quantifier's laziness is to be written inverted. */
  flipLazy: boolean;
  /** The source's shorthands are ASCII and the target must say so construct by construct. */
  scopedAscii: boolean;
}

const caselessGroup = /\(\?[\p{L}^]*i[\p{L}-]*[:)]/u;

/** Whether the inline switches at the very start of the pattern, like Python's (?x), leave x mode on. */
function opensExtended(pattern: string): boolean {
  let on = false;
  const opening = /^(?:\(\?[\p{L}^-]*\))*/u.exec(pattern)![0];
  for (const m of opening.matchAll(/\(\?([\p{L}^]*)(?:-(\p{L}*))?\)/gu)) {
    if (m[1].includes('x')) on = true;
    if (m[2]?.includes('x')) on = false;
  }
  return on;
}

/** Translates the source's flag letters into the target's, noting what does not carry over. */
export function convertFlags(
  pattern: string,
  flags: string,
  from: FlavorId,
  to: FlavorId,
  note: NoteFn,
  realFrom: FlavorId = from,
): TranslatedFlags {
  let out = [...'gims'].filter((l) => flags.includes(l)).join('');
  const add = (letter: string) => {
    if (!out.includes(letter)) out += letter;
  };
  const has = (letter: string) => flags.includes(letter);
  const toLabel = label(to);
  let extended = false;
  let flipLazy = false;

  if (isPosix(to) && !isPosix(from)) {
    out = out.replace('s', '');
    const root = parsePattern(pattern, flags, realFrom).root;
    const dot = someThrough(root, (n) => n.type === 'dot');
    // What POSIX writes as a bracket expression that leaves something out: [^…], \P{…}, \W, \S, \D.
    const negated = someThrough(
      root,
      (n) =>
        ((n.type === 'class' || n.type === 'property') && n.negated) ||
        (n.type === 'shorthand' && /^[WSD]$/.test(n.letter)) ||
        // [[:^digit:]], which is written [^[:digit:]].
        (n.type === 'class' && n.items.some((i) => i.type === 'posix' && i.negated)),
    );
    const anchor = someThrough(
      root,
      (n) => n.type === 'anchor' && ['start', 'end', 'textStart', 'textEnd', 'textEndNewline'].includes(n.kind),
    );
    if (has('m')) {
      if (has('s') && dot) note(`With m, . in ${toLabel} doesn’t match line breaks`, 'differs');
      if (negated) note(`With m, [^…] in ${toLabel} doesn’t match line breaks either`, 'differs');
    } else if (dot && !has('s')) {
      if (!anchor && !negated) add('m');
      else note(`. in ${toLabel} matches line breaks too (only m stops it, which changes ^, $ and [^…] as well)`, 'differs');
    }
  }
  if (isPosix(from) && !isPosix(to) && !has('m') && flavorHasFlag(to, 's') && /(?:^|[^\\])\./.test(pattern)) add('s');
  if (has('l') && from === 're2' && to !== 're2' && !isPosix(to)) {
    const varies = someThrough(parsePattern(pattern, flags, realFrom).root, (n) => n.type === 'alternation' || (n.type === 'quantified' && n.min !== n.max));
    if (varies) note(`RE2 with l takes the longest match, as POSIX does; ${toLabel} takes the first its alternatives and quantifiers reach, lazy ones too`, 'differs');
  }
  if (has('x') && flavorHasFlag(to, 'x')) {
    add('x');
    extended = true;
  } else if (flavorHasFlag(to, 'x') && opensExtended(pattern)) {
    // The switch itself is written where it stands, and the pattern after it in x mode.
    extended = true;
  }
  if (has('n')) {
    if (flavorHasFlag(from, 'n') && flavorHasFlag(to, 'n')) add('n');
    else if (flavorHasFlag(from, 'n')) note(`${toLabel} has no n flag: plain groups capture there`);
  }
  if (has('U') && ungreedyFlavor(from)) {
    if (ungreedyFlavor(to)) add('U');
    else flipLazy = true;
  }

  const sourceUnicode = unicodeShorthands(realFrom, flags) && !((realFrom === 'pcre2' || realFrom === 'python') && isAsciiScoped(pattern));
  const matters = dependsOnAsciiMode(pattern, flags);
  const caseless = has('i') || caselessGroup.test(pattern);
  // The target's own flag for \d, \w and \s of every script (PCRE2's u, Java's U), or for ASCII's (Python's a).
  const { unicodeClasses: unicodeFlag, asciiClasses: asciiFlag } = syntaxOf(to).flagRoles;
  if (unicodeFlag !== undefined && sourceUnicode && matters) add(unicodeFlag);
  const scopedAscii =
    (to === 'python' && !sourceUnicode && matters && caseless) || ((to === 'rust' || isPosix(to)) && !sourceUnicode && matters);
  if (asciiFlag !== undefined && !sourceUnicode && matters && !scopedAscii) add(asciiFlag);
  if (caseless && to === 'java' && from !== 'java') add('u');
  const asciiFolding = (from === 'java' && !has('u')) || (from === 'python' && (has('a') || isAsciiScoped(pattern)));
  if (caseless && asciiFolding && to !== from && /[^\0-\x7f]|\\[xupPN]/.test(pattern)) {
    const which = from === 'java' ? 'without u' : 'with a';
    note(`${label(from)} ${which} matches only ASCII letters in either case; ${toLabel} any`, 'differs');
  }
  if (has('r') && from === 'dotnet') note(`${toLabel} has no right-to-left matching`);
  if (has('R') && from === 'rust') {
    if (to === 'rust') add('R');
    else note(`${toLabel} has no CRLF mode: ^, $ and . see only \\n as a line break`, 'differs');
  }
  const sharing = syntaxOf(from).flagRoles.sharedNames;
  if (sharing !== undefined && has(sharing) && syntaxOf(to).flagRoles.sharedNames === undefined) {
    note(`${toLabel} has no ${sharing} flag for groups sharing a name`);
  }
  if (has('y')) note(`${toLabel} has no sticky (y) flag; matches may start anywhere`);
  if (has('v') && to !== 'javascript') note('The v flag’s class syntax doesn’t carry over');
  if (from === 'javascript' && to === 'javascript') for (const l of 'uyv') if (has(l)) add(l);
  return { flags: out, extended, flipLazy, scopedAscii };
}

/** The numbered groups in document order: a group, then its condition's assertion, then its body. */
function groupsInOrder(root: PatternNode, test: (g: GroupNode) => boolean): GroupNode[] {
  const out: GroupNode[] = [];
  walk(root, (node) => {
    if (node.type === 'group' && test(node)) out.push(node);
  });
  return out;
}

/** How the target refers to each source group number. */
export function groupNumberMap(root: PatternNode, from: FlavorId, to: FlavorId): GroupRef {
  const same: GroupRef = (n) => ({ number: n });
  if (isPosix(to) && !isPosix(from)) {
    const map = new Map<number, number>();
    let count = 0;
    const stack: PatternNode[] = [root];
    while (stack.length > 0) {
      const node = stack.pop()!;
      if (node.type === 'group' && ['capture', 'named', 'noncapture', 'modifiers'].includes(node.kind)) {
        count++;
        if (node.number !== undefined) map.set(node.number, count);
      }
      const children = childNodes(node);
      for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
    }
    return (n) => ({ number: map.get(n) ?? n });
  }
  if ((from === 'dotnet') === (to === 'dotnet')) return same;
  const seen = new Set<number>();
  const listed = groupsInOrder(root, (g) => {
    if (g.number === undefined || seen.has(g.number)) return false;
    seen.add(g.number);
    return true;
  });
  const map = new Map<number, { number: number } | { name: string }>();
  if (to === 'dotnet') {
    let unnamed = 0;
    for (const g of listed) map.set(g.number!, g.name === undefined ? { number: ++unnamed } : { name: g.name });
  } else {
    listed.forEach((g, i) => map.set(g.number!, { number: i + 1 }));
  }
  return (n) => map.get(n) ?? { number: n };
}

/** A class item that takes a surrogate code unit: one of U+D800–U+DFFF, a range over them, or \W, \D, \S. */
function takesSurrogates(item: ClassItem): boolean {
  if (item.type === 'shorthand') return /^[WDSHVN]$/.test(item.letter);
  if (item.type === 'char') return item.value.length === 1 && item.value >= '\ud800' && item.value <= '\udfff';
  if (item.type === 'range') return item.from.value.codePointAt(0)! <= 0xdfff && item.to.value.codePointAt(0)! >= 0xd800;
  if (item.type === 'class') return item.negated || item.items.some(takesSurrogates);
  return false;
}

/** A character or class that holds ſ (U+017F) or the Kelvin sign (U+212A), given by escape or itself. */
function foldsWithSOrK(node: PatternNode): boolean {
  const special = (c: string) => c === '\u017f' || c === '\u212a';
  const inItems = (items: readonly ClassItem[]): boolean =>
    items.some((item) =>
      item.type === 'char'
        ? special(item.value)
        : item.type === 'range'
          ? ['\u017f', '\u212a'].some((c) => item.from.value <= c && c <= item.to.value)
          : item.type === 'class' && inItems(item.items),
    );
  if (node.type === 'char' || node.type === 'literal') return [...node.value].some(special);
  return node.type === 'class' && inItems(node.items);
}

/**
 * .NET reads UTF-16 code units: a character beyond U+FFFF is two of them to its dot, classes,
 * shorthands and properties, where every other flavor here but JavaScript without u reads it whole.
 */
function dotnetNotes(input: ConversionInput, root: PatternNode, from: FlavorId, to: FlavorId, toFlags: string, note: NoteFn): void {
  if ((from === 'dotnet') === (to === 'dotnet')) return;
  const other = from === 'dotnet' ? to : from;
  if (from === 'dotnet' && someThrough(root, (n) => n.type === 'quantified' && repeatedAtomicLoop(n) !== null)) {
    note(`.NET gives back part of what an atomic group of one repeated character took when the group is repeated, as in (?>a+){2}; ${label(to)} doesn’t`, 'differs');
  }
  if (other === 'javascript' && !/[uv]/.test(from === 'javascript' ? input.flags : toFlags)) return;
  if (someThrough(root, (n) => n.type === 'dot' || n.type === 'class' || n.type === 'shorthand' || n.type === 'property')) {
    note(`.NET reads a character beyond U+FFFF as two halves, so ., classes, \\w and \\p{…} can match half of one or miss it; ${label(other)} reads it whole`, 'differs');
  }
}

/**
 * Java tries a match at every UTF-16 unit where the pattern holds no character beyond U+FFFF: an
 * empty match can fall between the two halves of such a character, where the flavors that read it
 * whole (all here but .NET and JavaScript without u) never look.
 */
function javaNotes(input: ConversionInput, root: PatternNode, written: string, from: FlavorId, to: FlavorId, toFlags: string, note: NoteFn): void {
  if ((from === 'java') === (to === 'java')) return;
  const other = from === 'java' ? to : from;
  if (other === 'dotnet' || (other === 'javascript' && !/[uv]/.test(from === 'javascript' ? input.flags : toFlags))) return;
  if (/[\u{10000}-\u{10FFFF}]/u.test(from === 'java' ? input.pattern : written) || !canMatchEmpty(root)) return;
  // Where the pattern has \B, the note on Java's \B says it.
  if (someThrough(root, (n) => n.type === 'anchor' && n.kind === 'nonBoundary')) return;
  note(`Java reads a character beyond U+FFFF as two halves where the pattern has none, so an empty match (as a* or x? finds) can fall between them; ${label(other)} reads it whole`, 'differs');
}

/**
 * What JavaScript matches differently from the other flavors however the pattern is written:
 * without u it reads a character beyond U+FFFF as two halves and folds case only within simple
 * mappings; with i its properties match either case.
 */
function javascriptNotes(input: ConversionInput, root: PatternNode, from: FlavorId, to: FlavorId, toFlags: string, note: NoteFn): void {
  if ((from === 'javascript') === (to === 'javascript')) return;
  const other = label(from === 'javascript' ? to : from);
  const jsFlags = from === 'javascript' ? input.flags : toFlags;
  const unicode = /[uv]/.test(jsFlags);
  const caseless = input.flags.includes('i') || caselessGroup.test(input.pattern);
  if (!unicode) {
    const halves = someThrough(
      root,
      (n) =>
        n.type === 'dot' ||
        // [[:^digit:]] too, which is written [^0-9].
        (n.type === 'class' && (n.negated || n.items.some((i) => takesSurrogates(i) || (i.type === 'posix' && i.negated)))) ||
        (n.type === 'shorthand' && /^[WDSHVN]$/.test(n.letter)),
    );
    // .NET reads such a character as two halves too.
    if (halves && from !== 'dotnet' && to !== 'dotnet') {
      note(`JavaScript without u reads a character beyond U+FFFF as two halves, so . and [^…] can match half of one; ${other} reads it whole`, 'differs');
    }
    if (caseless && (/[sSkK]|\\w|-/.test(input.pattern) || someThrough(root, foldsWithSOrK))) {
      note(`With i, JavaScript without u doesn’t match ſ with s, nor the Kelvin sign with k; ${other} does`, 'differs');
    }
  } else if (caseless && /\\[pP]\{/.test(input.pattern)) {
    note(`With i, JavaScript’s \\p{…} and \\P{…} match the other case of a letter too; ${other}’s don’t`, 'differs');
  }
}
