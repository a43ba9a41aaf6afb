// Conversion of a pattern, its flags and its replacement template from one flavor to another:
// the records that cross the module's border, the one entry point `convertPattern`, the table
// that routes each pair of flavors, and the few operations every converter shares. Pure and
// synchronous: it reads its arguments and the flavor table, parses, and never runs an engine.

import { flavorOf, keepFlavorFlags, type FlavorId } from '../../flavors/registry';
import { withCharacterSetNotes } from './drivers/character-sets';
import { convertCpp } from './drivers/cpp';
import { convertEmacs } from './drivers/emacs';
import { convertLua } from './drivers/lua';
import { convertPerl } from './drivers/perl';
import { convertRuby } from './drivers/ruby';
import { convertSwift } from './drivers/swift';
import { convertVBScript } from './drivers/vbscript';
import { convertVim } from './drivers/vim';
import { convertGeneral } from './general';
import { withWordCharacterNote } from './word-characters';
import { conversionChanged, type ConversionInput, type ConversionNote, type ConversionResult, type Converter } from './records';
import { boundaryAtMatchStart, caseFoldsBeyondAscii, flavorHasFlag, hasCapture, someThrough } from './measures';
import { parsePattern } from '../../flavors/parse';
import type { PatternNode } from '../../flavors/tree';
import { mayFoldIntoTwo } from './drivers/common';
import { messageOf } from '../../engines/contract';

export * from './records';
export { firstParseError, stripAsciiOptions } from './drivers/common';

/** The flavors whose own drivers convert them through a hub, in the dispatch table's order. */
const driverFlavors: readonly string[] = ['vim', 'ruby', 'perl', 'swift', 'emacs', 'vbscript', 'lua'];

/** Which converter takes a pair: "same", a driver's flavor (or "cpp"), or "general". */
export function routeOf(from: FlavorId, to: FlavorId): 'same' | 'general' | 'cpp' | FlavorId {
  if (from === to) return 'same';
  for (const flavor of driverFlavors) if (from === flavor || to === flavor) return flavor as FlavorId;
  if (from.startsWith('cpp-') || to.startsWith('cpp-')) return 'cpp';
  return 'general';
}

function copied(input: ConversionInput, notes: ConversionNote[]): ConversionResult {
  const result: ConversionResult = { pattern: input.pattern, flags: input.flags, notes, changed: false };
  if (input.replacement !== undefined) result.replacement = input.replacement;
  if (input.replacementEscapes !== undefined) result.replacementEscapes = input.replacementEscapes;
  return result;
}

/**
 * The driver of each flavor with a syntax of its own, and of the C++ grammars. Each is handed
 * `convertPattern` for the legs it takes to and from its hub.
 */
const drivers: Readonly<Record<string, (input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter) => ConversionResult>> = {
  vim: convertVim,
  ruby: convertRuby,
  perl: convertPerl,
  swift: convertSwift,
  emacs: convertEmacs,
  vbscript: convertVBScript,
  lua: convertLua,
  cpp: convertCpp,
};

/** The dispatch: which converter takes the pair. */
export function routeConversion(input: ConversionInput, from: FlavorId, to: FlavorId): ConversionResult {
  const route = routeOf(from, to);
  if (route === 'same') return copied(input, []);
  if (route === 'general') return convertGeneral(input, from, to);
  // A driver writes the target's letters in the order its rewrite finds them (Ruby's ^ under m
  // gives PCRE2 "mus"), and only the target's letters, each once.
  const result = drivers[route](input, from, to, convertPattern);
  const flags = [...new Set(result.flags)].filter((letter) => flavorHasFlag(to, letter)).join('');
  return flags === result.flags ? result : { ...result, flags, changed: conversionChanged(input, { ...result, flags }) };
}

/**
 * Converts a pattern (with its flags and, when replacing, its template) from one flavor to
 * another; neither may be a Pomsky flavor. Never throws: problems become notes, and a fault
 * of the converter itself gives the input back with a note saying it was not converted.
 */
export function convertPattern(input: ConversionInput, from: FlavorId, to: FlavorId): ConversionResult {
  let routed: ConversionResult;
  try {
    routed = routeConversion(input, from, to);
  } catch (error) {
    const message = messageOf(error);
    return copied(input, [{ message: `Not converted: ${message}`, severity: 'lost' }]);
  }
  // The pair is judged as a whole on the letters each side folds, whatever the legs through a hub said.
  const judged = { ...routed, notes: routed.notes.filter((n) => !foldNote.test(n.message)) };
  const stepped = foldStep(input, wordBoundaryStep(input, judged, from, to), from, to);
  stepped.notes = [...stepped.notes, ...rustSearchNotes(input, stepped, from, to), ...javaHalvesNote(input, stepped, from, to), ...posixZeroRepeatNote(input, stepped, from, to)];
  // A chain through a hub judged its own legs: the pair is judged again as a whole.
  const kept = stepped.notes.filter((n) => !caselessNote.test(n.message));
  stepped.notes = [...kept, ...caselessNotes(input, stepped, from, to).filter((n) => !kept.some((m) => m.message === n.message))];
  const route = routeOf(from, to);
  if (route === 'same') return stepped;
  // The general converter's emitter notes spaces and letters as it writes them; digits are judged here for every pair.
  const notes = withCharacterSetNotes(stepped.notes, input, from, stepped, to, route === 'general' ? ['digit'] : undefined);
  return { ...stepped, notes: withWordCharacterNote(notes, input, from, stepped, to) };
}

/** Whether a note is `foldStep`'s, whatever the labels in it. */
const foldNote = /^With i, .+ don’t match the same letters beyond ASCII with a–z /;

/** The letters outside a class that Swift, ignoring case, matches only with their ASCII cases. */
const swiftBare: Readonly<Record<string, RegExp>> = { s: /[sS\u017f]/, k: /[kK\u212a]/, i: /[iI\u0130\u0131]/ };

/** The note on the letters beyond ASCII that one side matches with an ASCII letter when ignoring case and the other doesn't. */
function foldStep(input: ConversionInput, routed: ConversionResult, from: FlavorId, to: FlavorId): ConversionResult {
  if (from === to || !(input.flags.includes('i') || /\(\?\^?[a-zA-Z]*i[a-zA-Z-]*[:)]/.test(input.pattern))) return routed;
  // PCRE2 without u keeps its POSIX classes ASCII's, other cases too.
  const posixLetters = /\[:(?:alpha|alnum|lower|upper|word):\]/;
  // musl folds a letter of the pattern, not of the text: its ı matches I, its i never ı.
  const muslFolds = (pattern: string) => (/[\u0130\u0131]/.test(pattern) ? 'i' : '') + (pattern.includes('\u017f') ? 's' : '') + (pattern.includes('\u212a') ? 'k' : '');
  // Swift folds ſ, the Kelvin sign, ı and İ into a class's letters (\w's and \W's among them), but a
  // letter on its own only into its ASCII cases: a letter the pattern has outside a class doesn't fold.
  const swiftFolds = (pattern: string, flags: string) => {
    const root = parsePattern(pattern, flags, 'swift').root;
    if (!someThrough(root, (n) => n.type === 'class' || (n.type === 'shorthand' && 'wW'.includes(n.letter)))) return '';
    let bare = '';
    someThrough(root, (n) => {
      if (n.type === 'char' || n.type === 'literal') bare += n.value;
      return false;
    });
    return [...'ski'].filter((l) => !swiftBare[l].test(bare)).join('');
  };
  const folds = (flavor: FlavorId, flags: string, pattern: string) =>
    flavor === 'posix-ere' || flavor === 'posix-bre'
      ? muslFolds(pattern)
      : flavor === 'swift'
        ? swiftFolds(pattern, flags)
        : flavor === 'pcre2' && !flags.includes('u') && posixLetters.test(pattern) ? '' : caseFoldsBeyondAscii(flavor, flags);
  const here = folds(from, input.flags, input.pattern);
  const there = folds(to, routed.flags, routed.pattern);
  // \W too: an engine that folds takes ſ and the Kelvin sign into \w, and so out of \W.
  const letters = { s: /[sS\u017f]|\\[wW]|-|\[:/, k: /[kK\u212a]|\\[wW]|-|\[:/, i: /[iI\u0130\u0131]|\\[wW]|-|\[:/ } as const;
  const differs = (['s', 'k', 'i'] as const).some((l) => here.includes(l) !== there.includes(l) && (letters[l].test(input.pattern) || letters[l].test(routed.pattern)));
  const message = `With i, ${flavorOf(from).label} and ${flavorOf(to).label} don’t match the same letters beyond ASCII with a–z (ſ with s, the Kelvin sign with k, ı and İ with i)`;
  // JavaScript without u says so in its own words; a chain's leg may have said it already.
  if (!differs || routed.notes.some((n) => n.message === message || n.message.startsWith('With i, JavaScript without u'))) return routed;
  return { ...routed, notes: [...routed.notes, { message, severity: 'differs' }] };
}

/**
 * The build's Rust regex crate (1.7.1) reads the place where a search with g starts again, the end
 * of the last match, as the start of the text when it checks a \b or \B there: it misses a match
 * that begins with one there, and every match after it. So too ^ and \A, when another alternative
 * ends the next match (^[a-z][^ab]*|c finds "ac" in "xacd" after "x").
 */
function rustSearchNotes(input: ConversionInput, result: ConversionResult, from: FlavorId, to: FlavorId): ConversionNote[] {
  if ((from === 'rust') === (to === 'rust') || !input.flags.includes('g')) return [];
  const [pattern, flags] = from === 'rust' ? [input.pattern, input.flags] : [result.pattern, result.flags];
  const root = parsePattern(pattern, flags, 'rust').root;
  const other = flavorOf(from === 'rust' ? to : from).label;
  const notes: ConversionNote[] = [];
  if (boundaryAtMatchStart(root)) {
    const message = `Rust misses a match that begins with \\b or \\B right where the last match ended, and every match after it; ${other} finds them`;
    notes.push({ message, severity: 'differs' });
  }
  const isStart = (n: PatternNode) => n.type === 'anchor' && (n.kind === 'start' || n.kind === 'textStart');
  const anchored = (n: PatternNode) => someThrough(n, isStart, false);
  if (someThrough(root, (n) => n.type === 'alternation' && n.alternatives.some(anchored) && !n.alternatives.every(anchored))) {
    const message = `Rust can let ^ or \\A stand right where the last match ended when another alternative ends the next match; ${other} doesn’t, so the list of matches may differ`;
    notes.push({ message, severity: 'differs' });
  }
  return notes;
}

/**
 * Java's \B stands between the two halves of a character beyond U+FFFF, where . or [^…] after it
 * takes the second half alone (\B. finds the second half of 😀 in "a😀"); the others read it whole.
 */
function javaHalvesNote(input: ConversionInput, result: ConversionResult, from: FlavorId, to: FlavorId): ConversionNote[] {
  if ((from === 'java') === (to === 'java')) return [];
  const [pattern, flags] = from === 'java' ? [input.pattern, input.flags] : [result.pattern, result.flags];
  if (!someThrough(parsePattern(pattern, flags, 'java').root, (n) => n.type === 'anchor' && n.kind === 'nonBoundary')) return [];
  const other = flavorOf(from === 'java' ? to : from).label;
  const message = `Java’s \\B reads a character beyond U+FFFF as two halves: it can stand between them, and what follows then takes the second half alone; ${other} reads it whole`;
  return [{ message, severity: 'differs' }];
}

/** POSIX (musl) reports a group inside a repeat {0} as taken, empty, at the start of the text; the others leave it unset. */
function posixZeroRepeatNote(input: ConversionInput, result: ConversionResult, from: FlavorId, to: FlavorId): ConversionNote[] {
  const posix = (f: FlavorId) => f === 'posix-ere' || f === 'posix-bre';
  if (posix(from) === posix(to)) return [];
  const [pattern, flags, flavor] = posix(from) ? [input.pattern, input.flags, from] : [result.pattern, result.flags, to];
  const zeroCapture = (n: PatternNode) => n.type === 'quantified' && n.max === 0 && hasCapture(n.target);
  if (!someThrough(parsePattern(pattern, flags, flavor).root, zeroCapture)) return [];
  const message = `${flavorOf(posix(from) ? from : to).label} (musl) reports a group repeated {0} as taken, empty, at the start of the text; ${flavorOf(posix(from) ? to : from).label} leaves it unset`;
  return [{ message, severity: 'differs' }];
}

/** Flavors whose engines fold case in full with i: ß matches “ss”, and “ss” ß. */
const fullFolding: ReadonlySet<FlavorId> = new Set(['icu', 'ruby', 'perl']);

/**
 * How a flavor's \p{Lu} and \p{Ll} take the other case with i, as seen on the engines: not at all
 * (PCRE2), for ASCII letters alone (Ruby), or for every letter; undefined where \p{…} isn't read.
 */
function propertyFolding(flavor: FlavorId): 'none' | 'ascii' | 'all' | undefined {
  if (flavor === 'pcre2') return 'none';
  if (flavor === 'ruby') return 'ascii';
  return ['go', 're2', 'icu', 'dotnet', 'java', 'rust', 'perl', 'swift'].includes(flavor) ? 'all' : undefined;
}

const propertyFoldingWords = {
  none: 'only their own case',
  ascii: 'the other case of ASCII letters alone',
  all: 'the other case of every letter too',
} as const;

/** Whether a note is one of `caselessNotes`', whatever the labels in it. */
const caselessNote = /^(?:Ignoring case, .+ lets ß match ss and the like|With i, \\p\{Lu\} and \\p\{Ll\} take )/;

/** The notes on what the two engines take when ignoring case that no rewrite carries over. */
function caselessNotes(input: ConversionInput, result: ConversionResult, from: FlavorId, to: FlavorId): ConversionNote[] {
  if (from === to || !(input.flags.includes('i') || /\(\?\^?[a-zA-Z]*i[a-zA-Z-]*[:)]/.test(input.pattern))) return [];
  const notes: ConversionNote[] = [];
  if (mayFoldIntoTwo(input.pattern) && fullFolding.has(from) !== fullFolding.has(to)) {
    const [full, simple] = fullFolding.has(from) ? [from, to] : [to, from];
    notes.push({
      message: `Ignoring case, ${flavorOf(full).label} lets ß match ss and the like (one letter for two); ${flavorOf(simple).label} doesn’t`,
      severity: 'differs',
    });
  }
  const cased = /\\[pP]\{?(?:Lu|Ll|Lt|Uppercase_Letter|Lowercase_Letter|Titlecase_Letter)\b/;
  const here = propertyFolding(from);
  const there = propertyFolding(to);
  if (here && there && here !== there && cased.test(input.pattern) && cased.test(result.pattern)) {
    notes.push({
      message: `With i, \\p{Lu} and \\p{Ll} take ${propertyFoldingWords[here]} in ${flavorOf(from).label}, ${propertyFoldingWords[there]} in ${flavorOf(to).label}`,
      severity: 'differs',
    });
  }
  return notes;
}

/** ICU's flag w means Unicode's word boundaries, Swift's w simple ones: carry the meaning over. */
function wordBoundaryStep(input: ConversionInput, routed: ConversionResult, from: FlavorId, to: FlavorId): ConversionResult {
  if (from === to || (from !== 'icu' && to !== 'icu')) return routed;
  const unicodeBoundaries =
    (from === 'icu' && input.flags.includes('w')) || (from === 'swift' && !input.flags.includes('w'));
  const hasBoundaries = /\\[bB]/.test(input.pattern);
  let flags = routed.flags.replace(/w/g, '');
  const notes = [...routed.notes];
  if (to === 'swift') {
    if (!unicodeBoundaries) flags += 'w';
  } else if (to === 'icu') {
    if (unicodeBoundaries && hasBoundaries) flags += 'w';
  } else if (unicodeBoundaries && hasBoundaries) {
    const message =
      `\\b in ${flavorOf(from).label} follows Unicode’s word boundaries, where “don’t” is one word; ` +
      `in ${flavorOf(to).label} it’s simply between a word character and another`;
    if (!notes.some((n) => n.message === message)) notes.push({ message, severity: 'differs' });
  }
  const result = { ...routed, flags, notes };
  if (flags !== routed.flags) result.changed = conversionChanged(input, result);
  return result;
}
