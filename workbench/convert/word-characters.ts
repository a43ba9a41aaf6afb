// The note on what each side of a conversion counts as a word character for \w, \W, \b, \B and
// the word starts and ends. Beyond ASCII every engine draws the set by a rule of its own (letters
// and numbers, Unicode's word property with its marks and joiners, letters and digits alone, code
// units or code points), and \b need not follow \w. As with spaces and digits, no rewrite carries
// the set over, so it is judged once for the whole pair, from the source as written to the result
// as written, after every inline switch that makes a part of the pattern ASCII's or Unicode's.

import { parsePattern } from '../../flavors/parse';
import { flavorOf, isCpp, type FlavorId } from '../../flavors/registry';
import type { PatternNode } from '../../flavors/tree';
import type { ConversionNote } from './records';

/**
 * The kinds of character beyond ASCII a set may hold, by letter, with their names in the note.
 * "W" is no kind: it marks Unicode's word boundaries (UAX #29), which no set of characters gives.
 */
const kindNames: Readonly<Record<string, string>> = {
  L: 'letters',
  M: 'combining marks',
  D: 'digits like ٣',
  N: 'numbers like ²',
  R: 'numbers like Ⅻ',
  P: 'connectors like ‿',
  J: 'the joiners U+200C and U+200D',
  A: 'letters beyond U+FFFF',
  K: 'ſ and the Kelvin sign, with i',
};

/** Unicode's word characters: letters, marks, decimal and letter numbers, connectors and joiners. */
const unicodeWord = 'LMDRPJA';
/** Letters and numbers of every kind, as PCRE2 with u and Python take them. */
const lettersAndNumbers = 'LDNRA';

/** Whether an inline switch makes what follows ASCII's (true), Unicode's (false), or neither (undefined). */
function switchedAscii(flavor: FlavorId, modifiers: string): boolean | undefined {
  const [on, off = ''] = modifiers.split('-');
  switch (flavor) {
    case 'rust':
      return off.includes('u') ? true : on.includes('u') ? false : undefined;
    case 'python':
    case 'perl':
    case 'ruby':
      return on.includes('a') ? true : on.includes('u') ? false : undefined;
    case 'pcre2':
      return on.includes('a') ? true : undefined;
    case 'java':
      return on.includes('U') ? false : off.includes('U') ? true : undefined;
    case 'swift':
      return on.includes('W') ? true : off.includes('W') ? false : undefined;
    default:
      return undefined;
  }
}

/**
 * What a flavor's \w (edge false) or \b (edge true) counts as word characters beyond ASCII, as
 * seen on the engines: a string of kind letters, "" for ASCII's alone; null where the set is the
 * engine's own table (Emacs's syntax, Vim's 'iskeyword', Lua's letters). `ascii` is an inline
 * switch in force.
 */
function wordKinds(flavor: FlavorId, flags: string, pattern: string, ascii: boolean | undefined, edge: boolean): string | null {
  switch (flavor) {
    case 'pcre2':
      return ascii !== true && (flags.includes('u') || pattern.includes('(*UCP)')) ? lettersAndNumbers : '';
    case 'python':
      return ascii ?? flags.includes('a') ? '' : lettersAndNumbers;
    case 'icu':
      // ICU's flag w gives \b Unicode's word boundaries.
      return edge && flags.includes('w') ? 'W' : unicodeWord;
    case 'dotnet':
      // .NET's \b also takes the joiners, its \w doesn't; it reads UTF-16 units.
      return edge ? 'LMDPJ' : 'LMDP';
    case 'java':
      // Without U Java's \b takes letters and digits of every script (and the marks after them), its \w ASCII's.
      if (ascii === false || (ascii === undefined && flags.includes('U'))) return unicodeWord;
      return edge ? 'LMDA' : '';
    case 'rust':
    case 'perl':
      return ascii ?? (flavor === 'perl' && flags.includes('a')) ? '' : unicodeWord;
    case 'posix-ere':
    case 'posix-bre':
      // musl's [[:alnum:]_]: letters and numbers by its own table, no marks.
      return 'LDRA';
    case 'ruby':
      // Ruby's \b knows every script even where its \w is ASCII's; (?u) gives \w the same set.
      if (ascii === true) return '';
      return edge || ascii === false ? 'LMDNRPA' : '';
    case 'swift':
      if (edge) return flags.includes('w') ? unicodeWord : 'W';
      return ascii === true ? '' : unicodeWord;
    case 'emacs':
    case 'vim':
    case 'lua':
      return edge || flavor !== 'vim' ? null : '';
    case 'javascript':
      // With u and i, JavaScript's \w and \b take ſ and the Kelvin sign, which fold into s and k.
      return /[uv]/.test(flags) && flags.includes('i') ? 'K' : '';
    case 'go':
    case 're2':
      // With i, Go's and RE2's \w take them too; their \b stays ASCII's.
      return !edge && (flags.includes('i') || /\(\?[a-zU]*i/.test(pattern)) ? 'K' : '';
    default:
      // VBScript and the std::regex grammars: ASCII's.
      return isCpp(flavor) || flavor === 'vbscript' ? '' : null;
  }
}

const edgeKinds = new Set(['boundary', 'nonBoundary', 'wordStart', 'wordEnd', 'wordStartHalf', 'wordEndHalf']);

/**
 * The sets the pattern's word items take, or null when one of them is an engine's own table.
 * An inline switch holds to the end of its group, a scoped one for its body.
 */
function wordSetsIn(pattern: string, flags: string, flavor: FlavorId): Set<string> | null {
  const sets = new Set<string>();
  let unknown = false;
  const visit = (node: PatternNode, ascii: boolean | undefined): void => {
    switch (node.type) {
      case 'shorthand': {
        if ((node.letter !== 'w' && node.letter !== 'W') || flavor === 'lua' || flavor === 'emacs') return;
        const kinds = wordKinds(flavor, flags, pattern, ascii, false);
        if (kinds === null) unknown = true;
        else sets.add(kinds);
        return;
      }
      case 'anchor': {
        if (!edgeKinds.has(node.kind)) return;
        const kinds = wordKinds(flavor, flags, pattern, ascii, true);
        if (kinds === null) unknown = true;
        else sets.add(kinds);
        return;
      }
      case 'sequence': {
        let here = ascii;
        for (const item of node.items) {
          if (item.type === 'flags') here = switchedAscii(flavor, item.modifiers) ?? here;
          else visit(item, here);
        }
        return;
      }
      case 'alternation':
        for (const alternative of node.alternatives) visit(alternative, ascii);
        return;
      case 'group':
        if (node.condition?.assertion) visit(node.condition.assertion, ascii);
        visit(node.body, node.kind === 'modifiers' && node.modifiers !== undefined ? (switchedAscii(flavor, node.modifiers) ?? ascii) : ascii);
        return;
      case 'quantified':
        visit(node.target, ascii);
        return;
      case 'class':
        for (const item of node.items) if (item.type === 'shorthand' || item.type === 'class') visit(item as PatternNode, ascii);
        return;
      case 'and':
        for (const branch of node.branches) visit(branch, ascii);
        return;
      case 'optionalSequence':
        for (const item of node.items) visit(item, ascii);
        return;
      default:
        return;
    }
  };
  visit(parsePattern(pattern, flags, flavor).root, undefined);
  return unknown ? null : sets;
}

/** Notes that already say how the two sides' word characters differ. */
const saidOtherwise = /match only ASCII in|knows? only ASCII letters|knows every script’s letters|know only ASCII letters|Unicode’s word boundar/;

/** Whether a note is this step's own, whatever the labels in it. */
const ownNote = / don’t count the same characters as word characters /;

const label = (flavor: FlavorId) => flavorOf(flavor).label;

/** The note the pair needs on word characters, or null. */
export function wordCharacterNote(
  source: { pattern: string; flags: string },
  from: FlavorId,
  result: { pattern: string; flags: string },
  to: FlavorId,
): ConversionNote | null {
  if (from === to) return null;
  const here = wordSetsIn(source.pattern, source.flags, from);
  const there = wordSetsIn(result.pattern, result.flags, to);
  if (here === null || there === null || here.size === 0) return null;
  // Written out as a class on the other side: the same only when the source's set is ASCII's.
  const same = there.size === 0 ? [...here].every((kinds) => kinds === '') : here.size === there.size && [...here].every((k) => there.has(k));
  if (same) return null;
  const all = [...here, ...there];
  if (all.includes('W')) {
    const [unicode, other] = here.has('W') ? [from, to] : [to, from];
    return {
      message: `\\b in ${label(unicode)} follows Unicode’s word boundaries, where “don’t” is one word; in ${label(other)} it’s simply between a word character and another`,
      severity: 'differs',
    };
  }
  const union = (sets: Set<string>) => new Set([...sets].join(''));
  const a = union(here);
  const b = union(there);
  let kinds = Object.keys(kindNames).filter((k) => a.has(k) !== b.has(k));
  // The same kinds, taken by \w on one side and by \b on the other.
  if (kinds.length === 0) kinds = Object.keys(kindNames).filter((k) => a.has(k));
  const names = kinds.map((k) => kindNames[k]);
  const list = names.length > 1 ? `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}` : names[0];
  return {
    message: `${label(from)} and ${label(to)} don’t count the same characters as word characters in \\w and \\b (${list})`,
    severity: 'differs',
  };
}

/** The notes with this step's own replaced by the one for the pair as a whole, unless another already says it. */
export function withWordCharacterNote(
  notes: readonly ConversionNote[],
  source: { pattern: string; flags: string },
  from: FlavorId,
  result: { pattern: string; flags: string },
  to: FlavorId,
): ConversionNote[] {
  const kept = notes.filter((n) => !ownNote.test(n.message));
  if (kept.some((n) => saidOtherwise.test(n.message))) return kept;
  const note = wordCharacterNote(source, from, result, to);
  if (note && !kept.some((n) => n.message === note.message)) kept.push(note);
  return kept;
}
