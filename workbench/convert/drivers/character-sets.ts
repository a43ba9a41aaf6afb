// Notes on what the engines on either side of a conversion take for the same written item, where
// no rewrite can carry the meaning over: which characters count as spaces and as digits, Vim's
// way of taking combining marks along with a character, and ICU's `$` before "\r\n". They depend
// on the text rather than on the pattern's shape, so they are judged once for the whole pair,
// from the source as written to the result as written.
import { parsePattern } from '../../../flavors/parse';
import { childNodes, type PatternNode } from '../../../flavors/tree';
import type { FlavorId } from '../../../flavors/registry';
import type { ConversionNote } from '../records';
import { label } from './common';
import { characterSetNote, type CharacterKind as Kind } from '../measures';

/**
 * The set of characters an item takes, by the engine's own rule: Unicode's (JavaScript's adds
 * U+FEFF and leaves out U+0085), ASCII's with or without the vertical tab, musl's wide-character
 * spaces (Unicode's without the no-break ones), Vim's space and tab, Emacs's syntax table.
 */
type CharacterSet = 'unicode' | 'unicode-js' | 'unicode-letter' | 'ascii' | 'ascii-no-vt' | 'musl' | 'vim' | 'emacs';

/** The POSIX class names whose letters each engine draws by its own rule. */
const letterNames: ReadonlySet<string> = new Set(['alpha', 'alnum', 'upper', 'lower']);

/** The kind of a space, digit or letter item, or null. */
function kindOf(node: PatternNode, flavor: FlavorId): { kind: Kind; posix: boolean } | null {
  if (node.type === 'posix') {
    if (node.name === 'space' || node.name === 's') return { kind: 'space', posix: node.name === 'space' };
    if (node.name === 'digit' || node.name === 'd') return { kind: 'digit', posix: node.name === 'digit' };
    if (letterNames.has(node.name)) return { kind: 'letter', posix: true };
    if (node.name === 'cntrl' || node.name === 'print') return { kind: 'control', posix: true };
    return null;
  }
  if (node.type !== 'shorthand') return null;
  const letter = node.letter.toLowerCase();
  // Lua's %a, %l, %u and %w and Vim's \a, \l and \u are ASCII's letters.
  if ((flavor === 'lua' && 'aluw'.includes(letter)) || (flavor === 'vim' && 'alu'.includes(letter))) return { kind: 'letter', posix: false };
  if (flavor === 'emacs') return letter === 's' && (node.arg === '-' || node.arg === ' ') ? { kind: 'space', posix: false } : null;
  if (letter === 's') return { kind: 'space', posix: false };
  if (letter === 'd') return { kind: 'digit', posix: false };
  return null;
}

/** What an item of the kind takes in the flavor, with the pattern's flags and inline options. */
function setOf(kind: Kind, posix: boolean, flavor: FlavorId, flags: string, pattern: string): CharacterSet {
  const unicodeOr = (unicode: boolean): CharacterSet => (unicode ? 'unicode' : 'ascii');
  if (kind === 'letter') return letterSetOf(flavor, flags, pattern);
  // Each engine's own table of controls and printable characters beyond ASCII.
  if (kind === 'control') return ['posix-ere', 'posix-bre'].includes(flavor) ? 'musl' : flavor === 'vim' ? 'vim' : flavor === 'emacs' ? 'emacs' : flavor === 'pcre2' ? (flags.includes('u') || pattern.includes('(*UCP)') ? 'unicode' : 'ascii') : letterSetOf(flavor, flags, pattern);
  switch (flavor) {
    case 'javascript':
      return kind === 'space' ? 'unicode-js' : 'ascii';
    case 'pcre2':
      return unicodeOr(flags.includes('u') || pattern.includes('(*UCP)'));
    case 'perl':
      return unicodeOr(!flags.includes('a') && !/\(\?\^?[a-z]*a/.test(pattern));
    case 'ruby':
      return unicodeOr(posix || /\(\?[a-z]*u/.test(pattern));
    case 'go':
    case 're2':
      return posix || kind === 'digit' ? 'ascii' : 'ascii-no-vt';
    case 'rust':
      return unicodeOr(!posix && !/\(\?[a-z]*-[a-z]*u/.test(pattern) && !flags.includes('-u'));
    case 'python':
      // The a flag, or an inline (?a), gives ASCII's.
      return unicodeOr(!flags.includes('a') && !/\(\?[aiLmsux]*a/.test(pattern));
    case 'swift':
      // An inline D, as in the (?DSW) conversion writes for ASCII's classes, makes \d 0-9.
      return unicodeOr(!(kind === 'digit' && /\(\?[a-zA-Z]*D/.test(pattern)));
    case 'icu':
    case 'dotnet':
      return 'unicode';
    case 'java':
      // UNICODE_CHARACTER_CLASS (U, given or inline) gives Unicode's.
      return unicodeOr(javaUnicodeClasses(flags, pattern));
    case 'vim':
      return kind === 'space' && !posix ? 'vim' : 'ascii';
    case 'emacs':
      return kind === 'space' ? 'emacs' : 'ascii';
    case 'posix-ere':
    case 'posix-bre':
      return kind === 'space' ? 'musl' : 'ascii';
    default:
      // Java, VBScript, Lua and the std::regex grammars: ASCII's, the vertical tab among the spaces.
      return 'ascii';
  }
}

/**
 * What [:alpha:] and its kin take: Unicode's Alphabetic property (Ruby, Perl, ICU, Swift), its
 * letters (PCRE2 with u), ASCII's, musl's wide-character table or Emacs's (marks among them).
 */
function letterSetOf(flavor: FlavorId, flags: string, pattern: string): CharacterSet {
  switch (flavor) {
    case 'ruby':
    case 'icu':
    case 'swift':
      return 'unicode';
    case 'perl':
      return !flags.includes('a') && !/\(\?\^?[a-z]*a/.test(pattern) ? 'unicode' : 'ascii';
    case 'pcre2':
      return flags.includes('u') || pattern.includes('(*UCP)') ? 'unicode-letter' : 'ascii';
    case 'posix-ere':
    case 'posix-bre':
      return 'musl';
    case 'emacs':
      return 'emacs';
    case 'java':
      return javaUnicodeClasses(flags, pattern) ? 'unicode' : 'ascii';
    default:
      return 'ascii';
  }
}

/** Whether Java's classes are Unicode's: the U flag, given or inline. */
const javaUnicodeClasses = (flags: string, pattern: string) => flags.includes('U') || /\(\?[a-zA-Z]*U/.test(pattern);

/** Every set the tree's space, digit or letter items take, by kind. */
function setsIn(pattern: string, flags: string, flavor: FlavorId): Map<Kind, Set<CharacterSet>> {
  const sets = new Map<Kind, Set<CharacterSet>>([['space', new Set()], ['digit', new Set()], ['letter', new Set()], ['control', new Set()]]);
  const stack = [parsePattern(pattern, flags, flavor).root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    const item = kindOf(node, flavor);
    if (item) sets.get(item.kind)!.add(setOf(item.kind, item.posix, flavor, flags, pattern));
    stack.push(...childNodes(node));
    if (node.type === 'class') stack.push(...node.items);
    else if (node.type === 'frontier') stack.push(node.set);
    else if (node.type === 'and') stack.push(...node.branches);
    else if (node.type === 'optionalSequence') stack.push(...node.items);
  }
  return sets;
}

/** Sets a rewrite writes out as the characters themselves when the target has no item for them. */
const writtenOut: ReadonlySet<CharacterSet> = new Set(['ascii', 'ascii-no-vt', 'vim']);


const combiningNote = (other: string) =>
  `Vim takes the combining marks after a character along with it (e and U+0301 as one character, é), ${other} takes them one by one`;

const icuEndNote = (other: string) => `ICU’s $ also stands before \\r\\n and Unicode’s other line ends, ${other}’s before \\n only`;

/** Whether a note is one of this step's, whatever the labels in it. */
const ownNote = /^(Vim takes the combining marks after a character along with it|ICU’s \$ also stands before)/;
/** A note of this step on a kind of character, with the kind's word. */
const kindNote = /^.+ and .+ don’t count the same characters as (spaces|digits|letters|controls) /;
const kindByWord: Readonly<Record<string, Kind>> = { spaces: 'space', digits: 'digit', letters: 'letter', controls: 'control' };
const allKinds: readonly Kind[] = ['space', 'digit', 'letter', 'control'];
const digitsNoted = /\\d, \\w and \\s match only ASCII|\[:digit:\] is only 0–9/;

/** Whether a Vim pattern holds an item that takes a character. */
function takesCharacters(vimPattern: string): boolean {
  const stack = [parsePattern(vimPattern, '', 'vim').root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (['char', 'literal', 'dot', 'class', 'shorthand', 'property', 'backref'].includes(node.type)) return true;
    stack.push(...childNodes(node));
    if (node.type === 'and') stack.push(...node.branches);
    else if (node.type === 'optionalSequence') stack.push(...node.items);
  }
  return false;
}

/** The notes the pair needs on what its engines take, as a list of notes for the result. */
export function characterSetNotes(
  source: { pattern: string; flags: string },
  from: FlavorId,
  result: { pattern: string; flags: string },
  to: FlavorId,
  kinds: readonly Kind[] = allKinds,
): ConversionNote[] {
  const notes: ConversionNote[] = [];
  const before = setsIn(source.pattern, source.flags, from);
  const after = setsIn(result.pattern, result.flags, to);
  for (const kind of kinds) {
    const here = before.get(kind)!;
    const there = after.get(kind)!;
    // Letters written as something else (a property) are the rewrite's own to note.
    if (here.size === 0 || (kind === 'letter' && there.size === 0)) continue;
    // Written out as characters on the other side: the same when the source's set is a plain
    // ASCII one, never for the wider ones.
    const differs = there.size === 0 ? [...here].some((set) => !writtenOut.has(set)) : here.size > 1 || there.size > 1 || [...here][0] !== [...there][0];
    // VBScript's driver gives its own note on its spaces.
    const ownSpaceNote = kind === 'space' && (from === 'vbscript' || to === 'vbscript');
    if (differs && !ownSpaceNote) notes.push({ message: characterSetNote[kind](label(from), label(to)), severity: 'differs' });
  }
  if (kinds !== allKinds) return notes;
  // Any item that takes a character can meet one with a combining mark after it, which Vim takes
  // along (so even foo\zebar finds nothing in "foobar" with an accent on its r); anchors alone can't.
  if ((from === 'vim') !== (to === 'vim') && takesCharacters(from === 'vim' ? source.pattern : result.pattern)) {
    notes.push({ message: combiningNote(label(from === 'vim' ? to : from)), severity: 'differs' });
  }
  if ((from === 'icu') !== (to === 'icu') && (from === 'icu' ? source.pattern : result.pattern).includes('$')) {
    notes.push({ message: icuEndNote(label(from === 'icu' ? to : from)), severity: 'differs' });
  }
  return notes;
}

/** The notes with this step's own replaced by the ones for the pair as a whole. */
export function withCharacterSetNotes(
  notes: readonly ConversionNote[],
  source: { pattern: string; flags: string },
  from: FlavorId,
  result: { pattern: string; flags: string },
  to: FlavorId,
  kinds: readonly Kind[] = allKinds,
): ConversionNote[] {
  // A kind the source has no item of is left to the notes of the rewrite that wrote it (a
  // property written as a POSIX class, say); the other notes of this step are judged here.
  const judged = setsIn(source.pattern, source.flags, from);
  const kept = notes.filter((n) => {
    const kind = kindNote.exec(n.message)?.[1];
    if (kind !== undefined) return !kinds.includes(kindByWord[kind]) || judged.get(kindByWord[kind])!.size === 0;
    return kinds !== allKinds || !ownNote.test(n.message);
  });
  // A rewrite's own note on ASCII's digits against every script's says it already.
  const digitsSaid = kept.some((n) => digitsNoted.test(n.message));
  for (const note of characterSetNotes(source, from, result, to, kinds)) {
    if (digitsSaid && note.message === characterSetNote.digit(label(from), label(to))) continue;
    if (!kept.some((n) => n.message === note.message)) kept.push(note);
  }
  return kept;
}
