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
import { conversionChanged, type ConversionInput, type ConversionNote, type ConversionResult, type Converter } from './records';
import { caseFoldsBeyondAscii, flavorHasFlag } from './measures';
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
  const stepped = foldStep(input, wordBoundaryStep(input, routed, from, to), from, to);
  const route = routeOf(from, to);
  if (route === 'same' || route === 'general') return stepped;
  return { ...stepped, notes: withCharacterSetNotes(stepped.notes, input, from, stepped, to) };
}

/** The note on the letters beyond ASCII that one side matches with an ASCII letter when ignoring case and the other doesn't. */
function foldStep(input: ConversionInput, routed: ConversionResult, from: FlavorId, to: FlavorId): ConversionResult {
  if (from === to || !(input.flags.includes('i') || /\(\?\^?[a-zA-Z]*i[a-zA-Z-]*[:)]/.test(input.pattern))) return routed;
  // PCRE2 without u keeps its POSIX classes ASCII's, other cases too.
  const posixLetters = /\[:(?:alpha|alnum|lower|upper|word):\]/;
  const folds = (flavor: FlavorId, flags: string, pattern: string) =>
    flavor === 'pcre2' && !flags.includes('u') && posixLetters.test(pattern) ? '' : caseFoldsBeyondAscii(flavor, flags);
  const here = folds(from, input.flags, input.pattern);
  const there = folds(to, routed.flags, routed.pattern);
  const letters = { s: /[sS\u017f]|\\w|-|\[:/, k: /[kK\u212a]|\\w|-|\[:/, i: /[iI\u0130\u0131]|\\w|-|\[:/ } as const;
  const differs = (['s', 'k', 'i'] as const).some((l) => here.includes(l) !== there.includes(l) && letters[l].test(input.pattern));
  // JavaScript without u says so in its own words.
  if (!differs || routed.notes.some((n) => n.message.startsWith('With i, JavaScript without u'))) return routed;
  const message = `With i, ${flavorOf(from).label} and ${flavorOf(to).label} don’t match the same letters beyond ASCII with a–z (ſ with s, the Kelvin sign with k, ı and İ with i)`;
  return { ...routed, notes: [...routed.notes, { message, severity: 'differs' }] };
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
