// The conversion sweep over pairs of flavors: each pattern, run on its own flavor's engine, is
// converted to each target and run on the target's engine over the same texts. A conversion claims
// that both match alike except where a note says otherwise; every difference that no note names
// is a fault ("silent"). A "lost" note, or a "differs" note this file can't scope, names whatever
// the two do (the conversion is counted as noted and not compared); a "differs" note scoped below
// names only its kind of difference, and the rest is compared.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { RunResult } from '../../../engines/contract';
import { parsePattern } from '../../../flavors/parse';
import { flavorOf, type FlavorId } from '../../../flavors/registry';
import { convertPattern, firstParseError, type ConversionNote, type ConversionResult } from '../../../workbench/convert/index';
import type { ConversionEngines } from './engines';

/** A pattern of one flavor with the texts it is tried on. */
export interface SweepItem {
  flavor: FlavorId;
  pattern: string;
  flags: string;
  texts: readonly string[];
  /** Where a real pattern was found. */
  origin?: string;
}

/** What one pair of flavors came to. */
export interface PairFigures {
  from: FlavorId;
  to: FlavorId;
  conversions: number;
  /** Conversions with a note that names whatever the two do. */
  noted: number;
  agreed: number;
  /** Differences a known reason explains, by reason. */
  explained: Map<string, number>;
  /** One row per difference no note names. */
  silent: string[];
}

/** What a conversion's notes leave to compare. */
interface Scope {
  /** The note that names whatever the two do, when there is one. */
  noted?: string;
  /** Texts on which a note's difference may show (given the source pattern): not compared. */
  excluded: ((text: string, pattern: string) => boolean)[];
  /** The groups may differ: only the matches' spans are compared. */
  spansOnly: boolean;
  /** Empty matches are stepped past differently: only the first match is compared. */
  firstOnly: boolean;
  /** An empty match at the very end of the text may be missed: such matches are not compared. */
  openEnd: boolean;
}

/** "Differs" notes on differences that show only on some texts, each with the test for such a text. */
const textNotes: readonly { note: RegExp; shows: (text: string, pattern: string) => boolean }[] = [
  { note: / don’t count the same characters as spaces /, shows: (text) => /[\u000b\u001c-\u001f\u0085\u00a0\u1680\u180e\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]/.test(text) },
  { note: / don’t count the same characters as digits /, shows: (text) => /(?![0-9])\p{Nd}/u.test(text) },
  { note: /takes the combining marks after a character/, shows: (text) => /\p{M}/u.test(text) },
  { note: /’s (?:\$|\\Z) also stands before/, shows: (text) => /[\r\u0085\u2028\u2029]/.test(text) },
  { note: /reads a character beyond U\+FFFF as two halves/, shows: (text) => /[\u{10000}-\u{10ffff}]/u.test(text) },
  { note: / also stops at /, shows: (text) => /[\r\u0085\u2028\u2029]/.test(text) },
  { note: /matches a letter beyond ASCII only in the case written/, shows: (text) => /[^\0-\x7f]/.test(text) },
  { note: / also follows \\r, \\v, \\f |also follows \\v and \\f/, shows: (text) => /[\r\v\f\u0085\u2028\u2029]/.test(text) },
  { note: / also follows \\r /, shows: (text) => /[\r\u0085\u2028\u2029]/.test(text) },
  { note: /’s \. with s takes \\r\\n as one character/, shows: (text) => text.includes('\r\n') },
  { note: /reads the text a byte at a time/, shows: (text) => /[^\0-\x7f]/.test(text) },
  { note: /(?:doesn’t|don’t) match line breaks/, shows: (text) => /[\n\r\u0085\u2028\u2029]/.test(text) },
  { note: /doesn’t match after a line break that ends the text/, shows: (text) => /[\n\r\u0085\u2028\u2029]$/.test(text) },
  { note: /doesn’t match in an empty text/, shows: (text) => text === '' },
  { note: /no empty match after a line break that ends the text/, shows: (text) => text.endsWith('\n') },
  { note: /don’t count the same characters as letters/, shows: (text) => /[^\0-\x7f]/.test(text) },
  { note: /don’t count the same characters as word characters/, shows: (text) => /[^\0-\x7f]/.test(text) },
  // A letter beyond ASCII in the pattern meets the ASCII one in the text; one in the text the pattern's ASCII letter.
  { note: /don’t match the same letters beyond ASCII|doesn’t match ſ with s/, shows: (text, pattern) => /[\u017f\u212a\u0130\u0131]/.test(text + pattern) },
  { note: /^Swift matches whole characters/, shows: (text) => /\p{M}|\r\n/u.test(text) },
];

/** "Differs" notes on what the groups capture alone. */
const groupNotes: readonly RegExp[] = [
  /has no named groups/, /has no non-capturing groups/, /is group \d+ there/, /groups sharing a name/, /group inside a repeated/i,
  /group in a lookahead/i, /repeated group captures/, /another capture for it/, /keeps what it took in an earlier repetition/,
  /captures a position/, /names are numbered/, /so they are numbered here/, /: this one is numbered/, /reports a group repeated \{0\}/,
];

/** "Differs" notes on how empty matches are stepped past. */
const emptyNotes: readonly RegExp[] = [/step(?:s)? past empty matches differently/];

/** "Differs" notes on an empty match at the very end of the text. */
const openEndNotes: readonly RegExp[] = [/an empty match at the end, as \$ finds in “ab”, may be missed/];

function scopeOf(notes: readonly ConversionNote[]): Scope {
  const scope: Scope = { excluded: [], spansOnly: false, firstOnly: false, openEnd: false };
  for (const note of notes) {
    if (note.severity === 'lost') {
      scope.noted ??= note.message;
      continue;
    }
    const byText = textNotes.find((t) => t.note.test(note.message));
    if (byText) scope.excluded.push(byText.shows);
    else if (groupNotes.some((g) => g.test(note.message))) scope.spansOnly = true;
    else if (emptyNotes.some((g) => g.test(note.message))) scope.firstOnly = true;
    else if (openEndNotes.some((g) => g.test(note.message))) scope.openEnd = true;
    else scope.noted ??= note.message;
  }
  return scope;
}

/** A run that stopped on a budget of steps, time or length decides nothing. */
const stopped = (result: RunResult): boolean => !result.ok && /budget|backtrack|too long|too much|limit|time|gave up|stack/i.test(result.error);

/**
 * The matches as rows: [start, end, g1start, g1end, …], -1 for a group that took no part, trailing
 * unset groups left off. With `openEnd` (the length of the text), an empty match there is left out.
 */
function rows(result: RunResult, spansOnly: boolean, firstOnly: boolean, openEnd?: number): number[][] {
  if (!result.ok) return [];
  const kept = openEnd === undefined ? result.matches : result.matches.filter((m) => m.start !== openEnd || m.end !== openEnd);
  const matches = firstOnly ? kept.slice(0, 1) : kept;
  return matches.map((m) => {
    const row = [m.start, m.end];
    if (spansOnly) return row;
    for (const g of m.groups) {
      while (row.length < 2 * g.index) row.push(-1);
      row[2 * g.index] = g.start;
      row[2 * g.index + 1] = g.end;
    }
    let end = row.length;
    while (end > 2 && row[end - 1] === -1 && row[end - 2] === -1) end -= 2;
    return row.slice(0, end);
  });
}

const shown = (result: RunResult, spansOnly: boolean, firstOnly: boolean, openEnd?: number): string =>
  result.ok ? rows(result, spansOnly, firstOnly, openEnd).map((r) => `[${r.join(',')}]`).join(' ') || 'no match' : `error ${JSON.stringify(result.error)}`;

/** The capturing groups of a pattern as the program reads it. */
const groupCount = (pattern: string, flags: string, flavor: FlavorId): number => parsePattern(pattern, flags, flavor).groups.length;

/** The case a known reason is asked about. */
export interface SilentCase {
  item: SweepItem;
  to: FlavorId;
  result: ConversionResult;
  /** The text on which they differ, or null when the target refuses the pattern. */
  text: string | null;
  here: RunResult | null;
  there: RunResult;
}

/** A difference no note names that has a known reason (an engine's own fault, a version gap). */
export interface KnownReason {
  reason: string;
  applies(c: SilentCase): boolean;
}

const pairKey = (from: FlavorId, to: FlavorId) => `${from}→${to}`;

/** The figures of a sweep: by pair, and the patterns the program reads otherwise than their engine. */
export interface SweepFigures {
  pairs: Map<string, PairFigures>;
  /** Patterns their engine takes that the program's reading marks as faulty: not converted. */
  misread: string[];
}

export const emptyFigures = (): SweepFigures => ({ pairs: new Map(), misread: [] });

/** Runs the items' conversions to every target that has an engine here, adding to `figures`. */
export function sweepPairs(
  items: readonly SweepItem[],
  targets: readonly FlavorId[],
  engines: ConversionEngines,
  known: readonly KnownReason[] = [],
  figures: SweepFigures = emptyFigures(),
): SweepFigures {
  for (const item of items) {
    if (!engines.flavors.includes(item.flavor)) continue;
    const here = item.texts.map((text) => engines.run(item.flavor, item.pattern, item.flags, text));
    // A pattern its own engine refuses is not a pattern of that flavor: nothing to convert.
    if (here.some((r) => !r.ok && !stopped(r))) continue;
    // One the program itself reads as faulty is shown with an error there and never offered.
    const misread = firstParseError(parsePattern(item.pattern, item.flags, item.flavor).root);
    if (misread !== null) {
      figures.misread.push(`${item.flavor} ${JSON.stringify(item.pattern)} /${item.flags}: ${misread}`);
      continue;
    }
    const sourceGroups = groupCount(item.pattern, item.flags, item.flavor);
    for (const to of targets) {
      if (to === item.flavor || !engines.flavors.includes(to)) continue;
      const key = pairKey(item.flavor, to);
      let pair = figures.pairs.get(key);
      if (!pair) figures.pairs.set(key, (pair = { from: item.flavor, to, conversions: 0, noted: 0, agreed: 0, explained: new Map(), silent: [] }));
      pair.conversions++;
      const result = convertPattern({ pattern: item.pattern, flags: item.flags }, item.flavor, to);
      const scope = scopeOf(result.notes);
      if (scope.noted !== undefined) {
        pair.noted++;
        continue;
      }
      // Where the groups are numbered otherwise (a non-capturing group made capturing, .NET's
      // named groups last), only the spans are compared.
      const spansOnly = scope.spansOnly || groupCount(result.pattern, result.flags, to) !== sourceGroups ||
        ((item.flavor === 'dotnet' || to === 'dotnet') && parsePattern(item.pattern, item.flags, item.flavor).groups.some((g) => g.name !== undefined));
      const where = `${key} ${JSON.stringify(item.pattern)} /${item.flags} → ${JSON.stringify(result.pattern)} /${result.flags}${item.origin ? ` (${item.origin})` : ''}`;
      const silent = (c: SilentCase, row: string) => {
        const reason = known.find((k) => k.applies(c))?.reason;
        if (reason !== undefined) pair.explained.set(reason, (pair.explained.get(reason) ?? 0) + 1);
        else pair.silent.push(row);
      };
      let differs = false;
      for (let k = 0; k < item.texts.length && !differs; k++) {
        const text = item.texts[k];
        if (scope.excluded.some((shows) => shows(text, item.pattern)) || stopped(here[k])) continue;
        const there = engines.run(to, result.pattern, result.flags, text);
        if (stopped(there)) continue;
        if (!there.ok) {
          differs = true;
          silent({ item, to, result, text: null, here: null, there }, `${where}: ${flavorOf(to).label} refuses it: ${there.error}`);
          break;
        }
        const openEnd = scope.openEnd ? text.length : undefined;
        if (JSON.stringify(rows(here[k], spansOnly, scope.firstOnly, openEnd)) !== JSON.stringify(rows(there, spansOnly, scope.firstOnly, openEnd))) {
          differs = true;
          silent(
            { item, to, result, text, here: here[k], there },
            `${where} on ${JSON.stringify(text.slice(0, 60))}${text.length > 60 ? '…' : ''}:\n` +
              `    ${item.flavor}: ${shown(here[k], spansOnly, scope.firstOnly, openEnd).slice(0, 160)}\n    ${to}: ${shown(there, spansOnly, scope.firstOnly, openEnd).slice(0, 160)}`,
          );
        }
      }
      if (!differs) pair.agreed++;
    }
  }
  return figures;
}

/** The figures of every pair from one flavor summed, one line; the pairs' count. */
export function summary({ pairs: figures }: SweepFigures): { lines: string[]; pairs: number; silent: string[]; explained: Map<string, number> } {
  const bySource = new Map<FlavorId, PairFigures[]>();
  for (const pair of figures.values()) bySource.set(pair.from, [...(bySource.get(pair.from) ?? []), pair]);
  const lines: string[] = [];
  const silent: string[] = [];
  const explained = new Map<string, number>();
  for (const [from, pairs] of bySource) {
    const sum = (f: (p: PairFigures) => number) => pairs.reduce((n, p) => n + f(p), 0);
    const explainedHere = sum((p) => [...p.explained.values()].reduce((a, b) => a + b, 0));
    lines.push(
      `${from} → ${pairs.length} flavors: ${sum((p) => p.conversions)} conversions, ${sum((p) => p.noted)} with a note naming what differs, ` +
        `${sum((p) => p.agreed)} agreed, ${explainedHere} explained, ${sum((p) => p.silent.length)} silent differences`,
    );
    for (const p of pairs) {
      silent.push(...p.silent);
      for (const [reason, n] of p.explained) explained.set(reason, (explained.get(reason) ?? 0) + n);
    }
  }
  return { lines, pairs: figures.size, silent, explained };
}

/**
 * Leaves a sweep's figures where `make differential` gathers them at its end (the folder in
 * DIFFERENTIAL_FIGURES, one file per sweep): its pairs of flavors and its silent differences.
 */
export function leaveFigures(sweep: string, title: string, figures: SweepFigures): void {
  const folder = process.env.DIFFERENTIAL_FIGURES;
  if (!folder) return;
  const { silent } = summary(figures);
  const conversions = [...figures.pairs.values()].reduce((n, p) => n + p.conversions, 0);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${sweep}.json`), JSON.stringify({ title, pairs: [...figures.pairs.keys()], conversions, silent: silent.length }));
}
