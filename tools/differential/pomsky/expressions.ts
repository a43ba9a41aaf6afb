// Generated Pomsky expressions and subjects for the consistency sweep: each expression is compiled
// for every target whose engine is in the build and run there; all targets must agree.
//
// The material keeps to what the targets define alike. Where targets are documented to differ,
// the difference is named (`targetDifference`) instead of being left out of the material.

import { Random } from '../cases';

// Atoms that always take at least one character, and assertions, which take none.
const atoms: readonly string[] = [
  "'a'", "'b'", "'ab'", '"c"', "'.'", "'-'", "'0'", "'é'", 'U+61', "'a|b'", "'(x)'",
  '[w]', '[d]', '[s]', '![w]', '![d]', "['a'-'c']", "['a'-'c' '0'-'9']", "!['a' 'b']", '[ascii_alpha]', '[ascii_digit]',
  "[w '-']", "[!d 'x']", '.', 'C', "range '0'-'255'", "range '10'-'99'", "range '007'-'120'", "range '0'-'9F' base 16",
  '[Letter]', '[Latin]',
];
const assertions: readonly string[] = ['^', '$', 'Start', 'End', '%', '!%'];

// Quantifiers that keep a term from matching empty, and those that let it.
const solidQuantifiers: readonly string[] = ['', '', '', '+', '{2}', '{1,3}', '{2,}', '+ lazy', '{1,3} lazy'];
const quantifiers: readonly string[] = [...solidQuantifiers, '*', '?', '{0,2}', '* lazy', '? lazy'];

interface Term {
  text: string;
  /** Whether it may match the empty text (then it is never repeated: engines differ on empty loops). */
  empty: boolean;
}

/** How groups are made: `next` hands out fresh group names; `captures` is false in a variable's value, where the language allows none. */
interface Groups {
  next: number;
  captures: boolean;
}

/** A sequence of one to three terms. */
function sequence(random: Random, depth: number, names: Groups): Term {
  const count = 1 + random.below(3);
  const terms: Term[] = [];
  for (let k = 0; k < count; k++) terms.push(term(random, depth, names));
  return { text: terms.map((t) => t.text).join(' '), empty: terms.every((t) => t.empty) };
}

function quantified(random: Random, body: Term): Term {
  if (body.empty) return body;
  const q = random.pick(quantifiers);
  return { text: body.text + q, empty: !solidQuantifiers.includes(q) };
}

function term(random: Random, depth: number, names: Groups): Term {
  const roll = random.next();
  if (depth < 2 && roll < 0.3) {
    let inner = sequence(random, depth + 1, names);
    if (random.chance(0.3)) {
      const other = sequence(random, depth + 1, names);
      inner = { text: `${inner.text} | ${other.text}`, empty: inner.empty || other.empty };
    }
    let kind = random.below(6);
    if (kind <= 1 && !names.captures) kind = 5;
    // A lookaround is an assertion: it is left unrepeated.
    if (kind === 2) return { text: `(>> ${inner.text})`, empty: true };
    if (kind === 3) return { text: `(!>> ${inner.text})`, empty: true };
    if (kind === 4) return { text: random.chance(0.5) ? "(<< ['a'-'c'])" : '(!<< [d])', empty: true };
    const text = kind === 0 ? `:(${inner.text})` : kind === 1 ? `:n${names.next++}(${inner.text})` : `(${inner.text})`;
    return quantified(random, { text, empty: inner.empty });
  }
  if (random.chance(0.12)) return { text: random.pick(assertions), empty: true };
  return quantified(random, { text: random.pick(atoms), empty: false });
}

/** One generated expression: sometimes with a variable, a mode or a reference to its first group. */
export function generateExpression(random: Random): string {
  const names = { next: 1, captures: true };
  let body = sequence(random, 0, names).text;
  if (random.chance(0.15)) body = `${body} | ${sequence(random, 0, names).text}`;
  const roll = random.next();
  if (roll < 0.1) return `let v = ${sequence(random, 1, { ...names, captures: false }).text}; ${body} v`;
  if (roll < 0.18) return `enable lazy; ${body}`;
  if (roll < 0.26) return `:(['a'-'c' '0'-'9']) ${body} ::1`;
  if (roll < 0.3) return `disable unicode; ${body}`;
  return body;
}

const subjectPieces: readonly string[] = ['a', 'b', 'c', 'ab', 'abc', 'aa', 'x', 'A', '0', '1', '42', '255', '007', '120', '9f', '-', '.', ' ', '\n', '_', 'é', 'ß', 'a|b', '(x)'];

/** A subject of zero to five pieces. */
export function generateSubject(random: Random): string {
  let text = '';
  const count = random.below(6);
  for (let k = 0; k < count; k++) text += random.pick(subjectPieces);
  return text;
}

/**
 * Why a target may answer differently from the others on this expression and subject, by the
 * documented behaviour of its engine, or null when it must agree.
 */
export function targetDifference(target: string, expression: string, text: string): string | null {
  const nonAscii = /[^\x00-\x7f]/.test(text);
  if ((target === 'pcre2' || target === 'python') && /\$|End/.test(expression) && text.endsWith('\n')) {
    return 'PCRE2’s and Python’s $ also match before a line break that ends the subject';
  }
  if (target === 're2' && /%/.test(expression) && nonAscii) return 'RE2’s word boundaries know only ASCII word characters';
  if (target === 'javascript' && /::/.test(expression)) {
    return 'in JavaScript a reference to a group that took no part matches the empty text';
  }
  if (target === 'python' && nonAscii && /%|\[w|!\[w|\[!w/.test(expression) && /disable unicode/.test(expression)) {
    return 'Python’s \\b knows every script, even where Pomsky’s ASCII word characters are written out';
  }
  if ((target === 'pcre2' || target === 'ruby' || target === 'python' || target === 'rust') && /disable unicode/.test(expression) && /%/.test(expression) && nonAscii) {
    return 'with Unicode disabled only the word characters are ASCII; the engine’s own \\b still knows every script';
  }
  return null;
}
