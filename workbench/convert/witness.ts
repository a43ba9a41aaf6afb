// Example strings on which two flavors may match a pattern differently, and the search for the
// shortest one among them where they do. Pure functions of a parse tree and run answers.

import type { TestOutcome } from '../../engines/contract';
import type { ClassItem, ClassNode, PatternNode } from '../../flavors/tree';

/** A string two flavors match differently, with each one's first match (null: none). */
export interface WitnessExample {
  text: string;
  here: string | null;
  there: string | null;
}

/** The most strings, and the longest, that `witnessStrings` gives. */
export const witnessLimit = 400;
export const witnessLength = 200;

interface Step {
  text: string;
  alternatives: readonly string[];
}

const shorthandSteps: Readonly<Record<string, Step>> = {
  d: { text: '7', alternatives: ['\u0663', '\u00b2', '\uff17'] },
  D: { text: 'a', alternatives: ['\u0663', 'a'] },
  w: { text: 'a', alternatives: ['é', 'ß', 'Ω', '\u0663', '_'] },
  W: { text: ' ', alternatives: ['é', '\u00a0'] },
  s: { text: ' ', alternatives: ['\u00a0', '\u2028', '\u0085', '\u3000', '\v', '\f', '\r'] },
  S: { text: 'a', alternatives: ['\u00a0', '\u2028'] },
  h: { text: ' ', alternatives: ['\u00a0', '\u3000'] },
  H: { text: 'a', alternatives: [] },
  v: { text: '\n', alternatives: ['\r', '\u2028', '\u0085'] },
  V: { text: 'a', alternatives: [] },
  R: { text: '\n', alternatives: ['\r', '\r\n', '\u2028'] },
  N: { text: 'a', alternatives: ['\r', '\u2028'] },
  X: { text: 'a', alternatives: [] },
};

/** The characters that tell case-folding and Unicode-aware engines apart from the others. */
function variants(c: string): string[] {
  if (/^[0-9]$/.test(c)) return ['\u0663', '\u00b2', '\uff17'];
  if (c === 'k' || c === 'K') return ['\u212a', c === 'k' ? 'K' : 'k'];
  if (c === 's' || c === 'S') return ['\u017f', c === 's' ? 'S' : 's'];
  if (/^[a-z]$/.test(c)) return ['é', 'ß', c.toUpperCase()];
  if (/^[A-Z]$/.test(c)) return ['É', '\u0130', c.toLowerCase()];
  if (c === ' ') return ['\u00a0', '\t', '\u2028', '\u3000'];
  if (c === '\n') return ['\r', '\r\n', '\u2028', '\u0085'];
  if (c === '_') return ['-'];
  return [];
}

function classStep(items: readonly ClassItem[], negated: boolean): Step {
  if (negated) return { text: '@', alternatives: ['\n', '\r', 'é'] };
  for (const item of items) {
    switch (item.type) {
      case 'char':
        return { text: item.value, alternatives: variants(item.value) };
      case 'range': {
        const c = item.from.value;
        return { text: c, alternatives: /^[A-Za-z]$/.test(c) ? [...variants(c), 'é'] : variants(c) };
      }
      case 'shorthand':
        return shorthandSteps[item.letter] ?? { text: 'a', alternatives: [] };
      case 'posix':
        if (item.name === 'digit') return { text: '7', alternatives: shorthandSteps.d.alternatives };
        if (item.name === 'space') return { text: ' ', alternatives: shorthandSteps.s.alternatives };
        return { text: item.name === 'punct' ? '!' : 'a', alternatives: ['é', 'ß'] };
      case 'class':
        return classStep(item.items, item.negated);
    }
  }
  return { text: 'a', alternatives: [] };
}

/**
 * The steps of one path, built with a budget: once no string made from the path could be
 * short enough to keep, the path is marked full and stops growing, so nested repetition
 * cannot make it grow without end.
 */
class Path {
  readonly steps: Step[] = [];
  private length = 0;
  private longestStep = 0;
  full = false;

  push(step: Step): void {
    if (this.full) return;
    // A step that inserts nothing and has no alternatives changes no string.
    if (step.text === '' && step.alternatives.length === 0) return;
    this.steps.push(step);
    this.length += step.text.length;
    this.longestStep = Math.max(this.longestStep, step.text.length);
    // Every string of the path is at least its text, less one step's text, plus one unit.
    if (this.length - this.longestStep + 1 > witnessLength) this.full = true;
  }

  append(other: Path): void {
    for (const step of other.steps) this.push(step);
    if (other.full) this.full = true;
  }

  text(from = 0): string {
    let out = '';
    for (let i = from; i < this.steps.length; i++) out += this.steps[i].text;
    return out;
  }
}

function walk(node: PatternNode, path: Path, groups: Map<number, string>): void {
  if (path.full) return;
  switch (node.type) {
    case 'literal':
    case 'char':
      for (const c of node.value) path.push({ text: c, alternatives: variants(c) });
      return;
    case 'dot':
      path.push({ text: 'a', alternatives: ['\r', '\n', '\u2028', '\u0085', 'é', '\u{1F600}'] });
      return;
    case 'shorthand':
      path.push(shorthandSteps[node.letter] ?? { text: 'a', alternatives: [] });
      return;
    case 'property':
      path.push({ text: node.negated ? '7' : 'a', alternatives: ['ß', 'Ω', 'é', '\u0663'] });
      return;
    case 'class':
      path.push(classStep((node as ClassNode).items, node.negated));
      return;
    case 'sequence':
      for (const item of node.items) walk(item, path, groups);
      return;
    case 'alternation':
      if (node.alternatives.length > 0) walk(node.alternatives[0], path, groups);
      return;
    case 'group': {
      if (/look/i.test(node.kind)) return;
      const at = path.steps.length;
      walk(node.body, path, groups);
      if (node.number !== undefined) groups.set(node.number, path.text(at));
      return;
    }
    case 'quantified': {
      const once = new Path();
      walk(node.target, once, groups);
      const times = Math.min(3, Math.max(1, node.min));
      for (let i = 0; i < times && !path.full; i++) path.append(once);
      return;
    }
    case 'backref':
      if (node.number !== undefined) path.push({ text: groups.get(node.number) ?? '', alternatives: [] });
      return;
    default:
      return;
  }
}

/**
 * Strings worth trying when two flavors may disagree on a pattern: variations of what the
 * pattern matches, the subject's first lines and the empty string. At most 400 strings of at
 * most 200 UTF-16 units each, in the order found.
 */
export function witnessStrings(root: PatternNode, text: string): string[] {
  const out = new Set<string>();
  const add = (s: string) => {
    if (s.length <= witnessLength && out.size < witnessLimit) out.add(s);
  };
  const roots = root.type === 'alternation' ? [root, ...root.alternatives] : [root];
  for (const start of roots) {
    if (out.size >= witnessLimit) break;
    const path = new Path();
    walk(start, path, new Map());
    if (path.full) continue;
    const e = path.text();
    for (const s of [e, e + '\n', '\n' + e, e + '\r\n', ' ' + e + ' ', e.toUpperCase(), e.toLowerCase(), e + e]) add(s);
    let offset = 0;
    for (const step of path.steps) {
      for (const alternative of step.alternatives) add(e.slice(0, offset) + alternative + e.slice(offset + step.text.length));
      offset += step.text.length;
      if (out.size >= witnessLimit) break;
    }
    add(e + 'e\u0301');
  }
  for (const line of text.split('\n').slice(0, 60)) if (line !== '') add(line);
  add('');
  return [...out];
}

/** The shortest of the first strings where the two runs' first matches differ, or null. */
export function firstDifference(
  strings: readonly string[],
  here: readonly TestOutcome[],
  there: readonly TestOutcome[],
): WitnessExample | null {
  let found: WitnessExample | null = null;
  strings.forEach((text, i) => {
    const a = here[i] ?? null;
    const b = there[i] ?? null;
    const alike = a === null ? b === null : b !== null && a.start === b.start && a.end === b.end;
    if (alike || (found && found.text.length <= text.length)) return;
    found = { text, here: a && text.slice(a.start, a.end), there: b && text.slice(b.start, b.end) };
  });
  return found;
}
