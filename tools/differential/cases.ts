// The differential runner's cases and outcomes, and the seeded generator that makes cases for a
// flavor from that flavor's atoms.
//
// A case is one run: a pattern with flag letters over a subject, optionally with a replacement
// template. Cases travel to a native harness as JSON lines (one `DifferentialCase` per line, keys
// as below); the harness answers one `Outcome` per line, in the same order. The module side turns
// the same case into the same `Outcome` through the engine's adapter (runner.ts), and the comparer
// (compare.ts) lines the two up.
//
// An outcome's `matches` hold one array per match: [start, end, g1start, g1end, …] in UTF-16 units
// of the subject, with -1, -1 for a group that took no part; every array of one case has 2 × (group
// count + 1) entries. `replaced` is the whole subject with the replaced matches replaced (present
// exactly when the case has a replacement and the run succeeded). `error` is the engine's message,
// worded exactly as the adapter words it for the user.
//
// Run semantics every harness follows: without `g` in the flags, one match (the first) is found and
// replaced; with `g`, every match. The template is the engine's own syntax, handed over unchanged
// (the replacement-escapes switch is off).

import { Random } from '../../flavors/fuzz-patterns';

export { Random };

/** One generated run. */
export interface DifferentialCase {
  id: number;
  flavor: string;
  pattern: string;
  flags: string;
  text: string;
  replacement?: string;
}

/** What one side answered for a case. */
export interface Outcome {
  id: number;
  ok: boolean;
  error?: string;
  matches?: number[][];
  replaced?: string;
  /** Set by a harness of a UTF-8 engine when a match begins or ends inside a character's bytes. */
  splitsCharacter?: boolean;
}

/**
 * The material a flavor's cases are made of. Patterns are sequences of terms; a term is an atom, a
 * group around a smaller pattern, or an alternation, each maybe followed by a quantifier.
 */
export interface FlavorAtoms {
  flavor: string;
  /** Single items: literals, escapes, classes, anchors, dots, back-references. */
  atoms: readonly string[];
  /** Items the engine refuses (or that refuse a neighbour), drawn rarely so that most cases run. */
  faultAtoms?: readonly string[];
  /** Group openers and their closer, e.g. ['(', ')'], ['(?:', ')'], ['(?P<name>', ')']. */
  groups: readonly (readonly [open: string, close: string])[];
  /** Quantifiers put after a term (the empty text among them keeps terms bare more often). */
  quantifiers: readonly string[];
  /** The alternation operator, when the flavor has one. */
  alternation?: string;
  /** Flag letters a case may carry (besides `g`, which half of the cases get). */
  flagLetters: string;
  /** Replacement templates or pieces of them, in the engine's own syntax; none: cases never replace. */
  templates?: readonly string[];
  /** Template pieces the engine refuses, drawn rarely. */
  faultTemplates?: readonly string[];
  /** Subject pieces beyond the shared ones (ASCII, multibyte, astral, CR/LF, empty). */
  subjectPieces?: readonly string[];
  /** Whether the flavor's syntax takes `g` (every flavor here does; kept for flavors that don't). */
  global?: boolean;
}

/**
 * Subject pieces every flavor shares: ASCII, digits, spaces, CR/LF, two- and three-byte, astral,
 * a combining mark, and one lone surrogate (which UTF-8 engines see as U+FFFD).
 */
export const sharedSubjectPieces: readonly string[] = [
  'a', 'b', 'c', 'ab', 'abc', 'aa', 'ba', 'x', 'A', 'B', 'Z', '0', '1', '42', '_', '-', '.', ' ', '  ', '\t',
  '\n', '\r\n', '\r', 'é', 'É', 'ß', 'ñ', 'Ω', 'ж', '日本', '€', '😀', '𝔸', 'a\u0301', '(', ')', '[', '\\', '$', '*',
  '\udc00',
];

/** An item of `usual`, or now and then (one pick in forty) one of `rare`. */
function pickRarely(random: Random, usual: readonly string[], rare: readonly string[] | undefined): string {
  return rare && rare.length > 0 && random.chance(0.025) ? random.pick(rare) : random.pick(usual);
}

function term(atoms: FlavorAtoms, random: Random, depth: number): string {
  const roll = random.next();
  let body: string;
  if (depth < 2 && atoms.groups.length > 0 && roll < 0.25) {
    const [open, close] = random.pick(atoms.groups);
    body = open + sequence(atoms, random, depth + 1) + close;
  } else if (depth < 2 && atoms.alternation !== undefined && roll < 0.32) {
    body = term(atoms, random, depth + 1) + atoms.alternation + term(atoms, random, depth + 1);
  } else {
    body = pickRarely(random, atoms.atoms, atoms.faultAtoms);
  }
  return random.chance(0.35) ? body + random.pick(atoms.quantifiers) : body;
}

function sequence(atoms: FlavorAtoms, random: Random, depth: number): string {
  const count = 1 + random.below(3);
  let out = '';
  for (let k = 0; k < count; k++) out += term(atoms, random, depth);
  return out;
}

/** A pattern of the flavor; about one in twenty is cut short at a random place, to draw errors. */
export function generatePattern(atoms: FlavorAtoms, random: Random): string {
  const pattern = sequence(atoms, random, 0);
  if (pattern.length > 1 && random.chance(0.05)) return pattern.slice(0, 1 + random.below(pattern.length - 1));
  return pattern;
}

/** A subject of 0 to 12 pieces: the shared ones, the flavor's own, and bits of the pattern. */
export function generateSubject(atoms: FlavorAtoms, random: Random, pattern: string): string {
  const pieces = [...sharedSubjectPieces, ...(atoms.subjectPieces ?? [])];
  const count = random.below(13);
  let out = '';
  for (let k = 0; k < count; k++) {
    // A slice of the pattern makes a match likelier than random text does.
    if (pattern.length > 0 && random.chance(0.2)) {
      const characters = Array.from(pattern);
      const start = random.below(characters.length);
      out += characters.slice(start, start + 1 + random.below(3)).join('');
    } else {
      out += random.pick(pieces);
    }
  }
  return out;
}

function generateFlags(atoms: FlavorAtoms, random: Random): string {
  let flags = atoms.global === false ? '' : random.chance(0.6) ? 'g' : '';
  for (const letter of atoms.flagLetters) if (random.chance(0.2)) flags += letter;
  return flags;
}

/** `count` cases of the flavor from `seed`, ids from 0; about half carry a replacement. */
export function generateCases(atoms: FlavorAtoms, seed: number, count: number): DifferentialCase[] {
  const random = new Random(seed);
  const cases: DifferentialCase[] = [];
  for (let id = 0; id < count; id++) {
    const pattern = generatePattern(atoms, random);
    const flags = generateFlags(atoms, random);
    const text = generateSubject(atoms, random, pattern);
    const item: DifferentialCase = { id, flavor: atoms.flavor, pattern, flags, text };
    if (atoms.templates && atoms.templates.length > 0 && random.chance(0.5)) {
      let template = '';
      const pieces = 1 + random.below(3);
      for (let k = 0; k < pieces; k++) template += pickRarely(random, atoms.templates, atoms.faultTemplates);
      item.replacement = template;
    }
    cases.push(item);
  }
  return cases;
}

/**
 * The seed and size of a sweep: fixed by default (what the test suite runs), or taken from
 * DIFFERENTIAL_SEED and DIFFERENTIAL_COUNT for the longer sweeps of `make differential`.
 */
export function sweepSize(defaultCount = 1000, defaultSeed = 20261213): { seed: number; count: number } {
  const env = typeof process !== 'undefined' ? process.env : {};
  const seed = Number.parseInt(env.DIFFERENTIAL_SEED ?? '', 10);
  const count = Number.parseInt(env.DIFFERENTIAL_COUNT ?? '', 10);
  return {
    seed: Number.isFinite(seed) ? seed : defaultSeed,
    count: Number.isFinite(count) && count > 0 ? count : defaultCount,
  };
}
