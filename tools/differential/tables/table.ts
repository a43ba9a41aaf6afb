// The engines' own authors' test tables, run through the modules. Each table's reader (readers.ts)
// turns its rows into cases with the table's expected answer; a row is run through the module's
// adapter and checked against that answer. A row the module answers otherwise is run through the
// native engine too: when the native engine gives the module's answer, the row is explained by it;
// otherwise a named reason may explain it (a version gap, a rule of the system); what is left is a
// fault. Rows the contract cannot express (a matcher mode, a region, an expression the table
// evaluates) are counted as explained by that reason without being run.

import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { EngineDialect, RegexEngine } from '../../../engines/contract';
import type { DifferentialCase, Outcome } from '../cases';
import { describeOutcome, sameOutcome } from '../compare';
import { moduleOutcome, top } from '../runner';

/** The table's answer for a row. */
export type Expected =
  | { error: true }
  /** No match (the `nth` match, counted from 0, when given). */
  | { match: null; nth?: number }
  /**
   * The spans of the first (or `nth`) match: [start, end, g1start, g1end, …] in UTF-16 units, -1 for
   * a group that took no part, undefined where the table says nothing. Groups past the list must
   * take no part.
   */
  | { match: readonly (number | undefined)[]; nth?: number; groupsListed?: boolean }
  /** A check of the module's outcome, for tables whose answers are texts or expressions. */
  | { check: (outcome: Outcome) => boolean; shows: string };

export interface TableRow extends DifferentialCase {
  /** FILE:LINE of the row in the upstream source. */
  origin: string;
  expected: Expected;
  /** Why the contract cannot express the row; such rows are not run. */
  inexpressible?: string;
  /**
   * Why the upstream test itself passes over the row. It is run all the same; where the module
   * answers otherwise than the table and the native engine answers as the module, this is named.
   */
  skippedUpstream?: string;
}

/** A disagreement's reason, or undefined when none applies. */
export type RowExplain = (row: TableRow, native: Outcome, module: Outcome) => string | undefined;

export interface TableRun {
  table: string;
  flavor: string;
  rows: readonly TableRow[];
  engine: RegexEngine;
  dialect?: EngineDialect;
  /**
   * Answers the rows on the native engine, one outcome per row in order (in the adapter's words);
   * the rows it is given are numbered from 0.
   */
  native: ((rows: readonly DifferentialCase[]) => Outcome[]) | { of: (row: TableRow) => Outcome };
  /** Named reasons for rows where the native engine answers otherwise than the module. */
  explain?: RowExplain;
  /** Faults already known in the module, named, so that they are counted as faults but listed apart. */
  knownFaults?: RowExplain;
  /** The module's outcome, when the flavor's run is not a plain adapter run. */
  moduleRun?: (row: TableRow) => Outcome;
  /** Whether the native and the module's outcomes agree, when the native side answers in other terms. */
  same?: (row: TableRow, native: Outcome, module: Outcome) => boolean;
}

export interface TableFigures {
  run: number;
  agreed: number;
  explained: Map<string, number>;
  /** Faults already known, by name. */
  known: Map<string, number>;
  /** The rows of unknown faults, one description each. */
  faults: string[];
}

export const nativeAgreesReason = 'the native engine gives the same answer';

const sum = (counts: Map<string, number>): number => [...counts.values()].reduce((a, b) => a + b, 0);

function add(counts: Map<string, number>, reason: string): void {
  counts.set(reason, (counts.get(reason) ?? 0) + 1);
}

/** The run a row stands for, as a native harness reads it, numbered `id`. */
export const caseOf = (row: TableRow, id = row.id): DifferentialCase => ({
  id,
  flavor: row.flavor,
  pattern: row.pattern,
  flags: row.flags,
  text: row.text,
  ...(row.replacement === undefined ? {} : { replacement: row.replacement }),
});

/** Whether an outcome gives the table's answer. */
export function agreesWithTable(expected: Expected, outcome: Outcome): boolean {
  if ('error' in expected) return !outcome.ok;
  if ('check' in expected) return expected.check(outcome);
  if (!outcome.ok) return false;
  const found = (outcome.matches ?? [])[expected.nth ?? 0];
  if (expected.match === null) return found === undefined;
  if (found === undefined) return false;
  const want = expected.match;
  for (let k = 0; k < Math.max(want.length, found.length); k++) {
    if (k >= want.length && expected.groupsListed === false) break;
    const wanted = k < want.length ? want[k] : -1;
    if (wanted === undefined) continue;
    if (k >= found.length ? wanted !== -1 : found[k] !== wanted) return false;
  }
  return true;
}

function showExpected(expected: Expected): string {
  if ('error' in expected) return 'an error';
  if ('check' in expected) return expected.shows;
  const nth = expected.nth ? ` (match ${expected.nth + 1})` : '';
  return expected.match === null ? `no match${nth}` : `[${expected.match.map((n) => n ?? '?').join(',')}]${nth}`;
}

/**
 * Runs one table for one flavor and prints its figures: rows run, agreed with the table, explained
 * (by reason), faults (known ones by name, then every unknown one).
 */
export function runTable(run: TableRun): TableFigures {
  const figures: TableFigures = { run: run.rows.length, agreed: 0, explained: new Map(), known: new Map(), faults: [] };
  const differing: { row: TableRow; module: Outcome }[] = [];
  for (const row of run.rows) {
    if (row.inexpressible) {
      add(figures.explained, `the contract cannot express the row: ${row.inexpressible}`);
      continue;
    }
    const module = run.moduleRun ? run.moduleRun(row) : moduleOutcome(run.engine, row, run.dialect);
    if (agreesWithTable(row.expected, module)) figures.agreed++;
    else differing.push({ row, module });
  }
  const cases = differing.map(({ row }, id) => caseOf(row, id));
  const answer = run.native;
  const native = typeof answer !== 'function' ? differing.map(({ row }) => answer.of(row)) : cases.length > 0 ? answer(cases) : [];
  differing.forEach(({ row, module }, k) => {
    const theirs = native[k];
    if (run.same ? run.same(row, theirs, module) : sameOutcome(theirs, module)) {
      return add(figures.explained, row.skippedUpstream ? `${nativeAgreesReason}, in ${row.skippedUpstream}` : nativeAgreesReason);
    }
    const reason = run.explain?.(row, theirs, module);
    if (reason !== undefined) return add(figures.explained, reason);
    const known = run.knownFaults?.(row, theirs, module);
    if (known !== undefined) return add(figures.known, known);
    figures.faults.push(
      `${row.origin} ${row.flavor} ${JSON.stringify(row.pattern)} flags ${JSON.stringify(row.flags)} on ${JSON.stringify(row.text)}\n` +
        `    table:  ${showExpected(row.expected)}\n    native: ${describeOutcome(theirs)}\n    module: ${describeOutcome(module)}`,
    );
  });
  const explained = sum(figures.explained);
  const faults = sum(figures.known) + figures.faults.length;
  console.log(`table ${run.table} · ${run.flavor}: ${figures.run} run, ${figures.agreed} agreed, ${explained} explained, ${faults} faults`);
  for (const [reason, count] of figures.explained) console.log(`  ${count} explained: ${reason}`);
  for (const [name, count] of figures.known) console.log(`  ${count} known fault: ${name}`);
  if (figures.faults.length > 0) console.log(`  ${figures.faults.length} faults:\n${figures.faults.join("\n")}`);
  return figures;
}

/** Whether every row is wanted (`make differential`) or a fixed slice (`make test`). */
export const allRows = (): boolean => Number.parseInt(process.env.DIFFERENTIAL_COUNT ?? '', 10) > 0;

/** Every row under `make differential`; otherwise a fixed, evenly spread slice of about `size` rows. */
export function tableSlice<T>(rows: readonly T[], size = 300): T[] {
  if (allRows() || rows.length <= size) return [...rows];
  const step = rows.length / size;
  const slice: T[] = [];
  for (let k = 0; k < size; k++) slice.push(rows[Math.floor(k * step)]);
  return slice;
}

/** Numbers rows from 0 (ids are the order the native side answers in). */
export function numbered<T extends object>(rows: readonly T[]): (T & { id: number })[] {
  return rows.map((row, id) => ({ ...row, id }));
}

const pinFiles = (): string[] => [
  ...readdirSync(join(top, 'engines'), { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => join(top, 'engines', entry.name, 'source')),
  join(top, 'tools/differential/tables/source'),
];

/**
 * The unpacked folder of a pinned Debian source package (fetched through tools/fetch-source.sh,
 * which answers at once when it is in the cache). Throws when no pin names the package.
 */
export function sourceFolder(name: string): string {
  for (const file of pinFiles()) {
    let text: string;
    try {
      text = readFileSync(file, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n')) {
      const [pkg, version, sha] = line.trim().split(/\s+/);
      if (pkg !== name || line.startsWith('#') || sha === 'installed') continue;
      return execFileSync(join(top, 'tools/fetch-source.sh'), [pkg, version, sha], { encoding: 'utf8' }).trim();
    }
  }
  throw new Error(`no source pin names ${name}`);
}

/** A file of a pinned source package. */
export const sourceFile = (name: string, path: string): string => readFileSync(join(sourceFolder(name), path), 'utf8');
