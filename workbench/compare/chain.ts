// The Chain's steps as computation: what one step runs and what it makes of the engine's answer,
// and the cache that keeps each step's result by the step and the entry that made its input, so
// that an edit to a later step runs that step alone. DOM-free.

import type { ClientAnswer, EngineQuery, RunExtras } from '../../engines/client';
import { maxMatches, type RunSuccess } from '../../engines/contract';
import { extractLines, type ChainStep } from '../../files/records';
import { parsePattern } from '../../flavors/parse';
import { flavorOf, type FlavorId } from '../../flavors/registry';
import { canMatchEmpty } from '../convert/measures';
import { fittedMessage } from '../run/engine-words';
import { grouped, inWords, plural } from './texts';

export const chainLimit = 10_000;
export const chainDelay = 400;
/** The cache is emptied at the start of a pass past either bound. */
export const chainCacheEntries = 200;
export const chainCacheUnits = 32 * 1_048_576;

/** The outcome of one step. */
export type StepResult = { ok: true; text: string; summary: string } | { ok: false; error: string };

/** What a step runs: its pattern and flags (`g` added for `javascript`), with its replacement when it replaces. */
export function stepRequest(flavor: FlavorId, step: ChainStep): { query: EngineQuery; extras: RunExtras } {
  const flags = flavor === 'javascript' && !step.flags.includes('g') ? step.flags + 'g' : step.flags;
  const extras: RunExtras = {};
  if (step.kind === 'replace') {
    extras.replacement = step.replacement;
    extras.replacementEscapes = step.replacementEscapes === true;
  }
  return { query: { flavor, source: step.pattern, flags }, extras };
}

/**
 * What is wrong with a step's flags, as a sentence about them, before any engine sees them: a
 * letter written twice, a letter the flavor has no flag for, or JavaScript's u with v. Null when
 * nothing is.
 */
export function stepFlagsProblem(flavor: FlavorId, flags: string): string | null {
  const row = flavorOf(flavor);
  const letters = row.flags.map(([letter]) => letter);
  const seen = new Set<string>();
  for (const letter of flags) {
    if (seen.has(letter)) return `The flag “${letter}” is written twice in “${flags}”: write each flag once.`;
    seen.add(letter);
    if (!letters.includes(letter)) {
      const known = letters.length === 0 ? 'it has no flags' : `its flags are ${inWords(letters)}`;
      return `“${letter}” isn’t a ${row.label} flag: ${known}.`;
    }
  }
  if (flavor === 'javascript' && seen.has('u') && seen.has('v')) return 'The flags u and v can’t go together: v already reads the pattern as u does, and more.';
  return null;
}


/** What a step makes of its input, given the engine's answer. */
export function stepResult(flavor: FlavorId, step: ChainStep, input: string, answer: ClientAnswer): StepResult {
  if (answer === 'timeout') return { ok: false, error: `Stopped after ${chainLimit / 1000} s` };
  if (!answer.ok) {
    const emptyMatches = () => canMatchEmpty(parsePattern(step.pattern, step.flags, flavor).root);
    return { ok: false, error: fittedMessage(answer.error, emptyMatches) || `${flavorOf(flavor).label} doesn’t read this pattern` };
  }
  return step.kind === 'replace' ? replaced(input, answer) : extracted(flavor, step, input, answer);
}

function replaced(input: string, answer: RunSuccess): StepResult {
  // The matches stand but the engine refused the replacement: the step can't make its text.
  if (answer.replacementError !== undefined) return { ok: false, error: answer.replacementError };
  const count = answer.replaced?.count ?? 0;
  return {
    ok: true,
    text: answer.replaced?.text ?? input,
    summary: count > 0 ? plural(count, 'replacement') : 'No match: passed on as it is',
  };
}

function extracted(flavor: FlavorId, step: ChainStep, input: string, answer: RunSuccess): StepResult {
  const count = answer.matches.length;
  if (count === 0) return { ok: true, text: '', summary: 'No match: nothing goes on' };
  let groups: ReturnType<typeof parsePattern>['groups'] = [];
  try {
    groups = parsePattern(step.pattern, step.flags, flavor).groups;
  } catch {
    groups = [];
  }
  return {
    ok: true,
    text: extractLines(input, answer.matches, step.replacement, groups),
    summary: `${plural(count, 'match')} kept${answer.truncated ? `, the first ${grouped(maxMatches)}` : ''}`,
  };
}

/**
 * Step results by flavor, step and the entry that made the step's input: the first link is known
 * by a number given to each new first text, every later input by the number of the cache entry
 * whose output it is. Bounded by
 * entries and by the characters its outputs hold; the entries the last pass used are kept past
 * those bounds, since the chain shown holds their outputs anyway and needs them for its next edit.
 */
export class StepCache {
  private readonly entries = new Map<string, { id: number; result: StepResult; units: number }>();
  private readonly inUse = new Set<string>();
  private units = 0;
  private lastId = 0;
  private firstText: string | null = null;
  private firstKey = '';

  /**
   * The key of the first link's text: the same while the text is the same, a new one when it
   * changes. Comparing with the last text costs less than hashing it.
   */
  firstLink(text: string): string {
    if (text !== this.firstText) {
      this.firstText = text;
      this.firstKey = `first ${++this.lastId}`;
    }
    return this.firstKey;
  }

  /** The key of a step run on the input known by `input`. */
  static key(flavor: FlavorId, step: ChainStep, input: string): string {
    return JSON.stringify([flavor, step.kind, step.pattern, step.flags, step.replacement, step.replacementEscapes === true, input]);
  }

  get(key: string): { input: string; result: StepResult } | undefined {
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    this.inUse.add(key);
    return { input: `step ${entry.id}`, result: entry.result };
  }

  /** Keeps a result; answers the key its output is known by as the next step's input. */
  set(key: string, result: StepResult): string {
    const id = ++this.lastId;
    this.drop(key);
    const units = result.ok ? result.text.length : 0;
    this.entries.set(key, { id, result, units });
    this.units += units;
    this.inUse.add(key);
    return `step ${id}`;
  }

  private drop(key: string): void {
    const old = this.entries.get(key);
    if (!old) return;
    this.entries.delete(key);
    this.units -= old.units;
  }

  /**
   * At the start of a pass: past either bound, drops the oldest entries the last pass did not
   * use until the cache is within them again.
   */
  trim(): void {
    for (const key of [...this.entries.keys()]) {
      if (this.entries.size <= chainCacheEntries && this.units <= chainCacheUnits) break;
      if (!this.inUse.has(key)) this.drop(key);
    }
    this.inUse.clear();
  }

  get size(): number {
    return this.entries.size;
  }

  get heldUnits(): number {
    return this.units;
  }
}
