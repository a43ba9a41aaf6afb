// The differential runner: one set of generated cases through an engine's native harness (the
// same library built for this machine) and through its WebAssembly module's adapter, compared
// case by case.
//
// To plug an engine in:
//   1. Write a harness (C or C++) that includes "jsonl.h" from this folder, reads cases with
//      `dj_read_case` until it answers 0, and writes one outcome per case with the `dj_out_*`
//      calls (see jsonl.h). It must follow the run semantics in cases.ts and word errors exactly as
//      the adapter does (or write them raw and give `runDifferential` a `nativeOutcome` that words
//      them).
//   2. Describe the flavor's atoms (`FlavorAtoms`) and write a Vitest test beside them that calls
//      `runDifferential` with a `buildHarness` result and the loaded adapter, and expects no rows.
// `make differential` runs every such test with DIFFERENTIAL_COUNT and DIFFERENTIAL_SEED set.

import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { maxMatches, type EngineDialect, type MatchRecord, type RegexEngine, type RunRequest } from '../../engines/contract';
import type { DifferentialCase, Outcome } from './cases';
import { compareOutcomes, type Comparison, type Explain } from './compare';

/** The checkout's top folder. */
export const top = fileURLToPath(new URL('../..', import.meta.url));
/** This folder, which holds jsonl.h for the harnesses. */
export const differentialFolder = fileURLToPath(new URL('.', import.meta.url));

/** A native harness to build: its name, the compiler and its arguments (sources, flags, libraries). */
export interface HarnessRecipe {
  name: string;
  compiler: string;
  /** Arguments before `-o OUTPUT`; every argument naming an existing file counts towards the cache key. */
  args: readonly string[];
}

/**
 * Builds a harness into build/differential/NAME (unless one built from the same command and the
 * same source files is there) and answers its path. `-I` this folder is added, for jsonl.h. Throws
 * with the compiler's output when the build fails.
 */
export function buildHarness(recipe: HarnessRecipe): string {
  const folder = join(top, 'build/differential');
  mkdirSync(folder, { recursive: true });
  const output = join(folder, recipe.name);
  const args = [...recipe.args, `-I${differentialFolder}`];
  const hash = createHash('sha256').update(recipe.compiler).update(JSON.stringify(args));
  // The shared headers of this folder (jsonl.h and the others) count as sources of every harness.
  const headers = readdirSync(differentialFolder).filter((name) => name.endsWith('.h')).map((name) => join(differentialFolder, name));
  for (const file of [...args, ...headers]) {
    if (existsSync(file) && !file.startsWith('-')) hash.update(readFileSync(file));
  }
  const key = hash.digest('hex');
  const keyFile = `${output}.key`;
  if (existsSync(output) && existsSync(keyFile) && readFileSync(keyFile, 'utf8') === key) return output;
  const staging = `${output}.${process.pid}.tmp`;
  const built = spawnSync(recipe.compiler, [...args, '-o', staging], { encoding: 'utf8' });
  if (built.status !== 0) throw new Error(`building the ${recipe.name} harness failed:\n${built.stderr}${built.error ?? ''}`);
  renameSync(staging, output);
  writeFileSync(keyFile, key);
  return output;
}

/** Runs cases through a native harness: JSON lines in, one outcome per line out. */
export function runNative(harness: string, cases: readonly DifferentialCase[], args: readonly string[] = []): Outcome[] {
  const input = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
  const ran = spawnSync(harness, [...args], { input, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (ran.status !== 0) {
    throw new Error(`${harness} ended with ${ran.status ?? ran.signal}:\n${ran.stderr}`);
  }
  return ran.stdout
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as Outcome);
}

/** A match as an outcome's row: its span, then each of `groups` groups' spans by number, -1, -1 where it took no part. */
export function matchRow(match: MatchRecord, groups: number): number[] {
  const row = new Array<number>(2 * (groups + 1)).fill(-1);
  row[0] = match.start;
  row[1] = match.end;
  for (const group of match.groups) {
    row[2 * group.index] = group.start;
    row[2 * group.index + 1] = group.end;
  }
  return row;
}

/**
 * One case through an adapter, answered as an outcome. The group count for the match arrays comes
 * from a compile of the same pattern (only after the run succeeded, so the run's own compile is
 * what decides errors), or is `knownGroups` where the caller knows it.
 */
export function moduleOutcome(engine: RegexEngine, item: DifferentialCase, dialect?: EngineDialect, knownGroups?: number): Outcome {
  const request: RunRequest = { flavor: item.flavor as RunRequest['flavor'], source: item.pattern, flags: item.flags, text: item.text };
  if (item.replacement !== undefined) request.replacement = item.replacement;
  const result = engine.run(request, maxMatches, dialect);
  if (!result.ok) return { id: item.id, ok: false, error: result.error };
  const groups = knownGroups ?? engine.compile(item.pattern, item.flags, dialect).groups;
  const matches = result.matches.map((match) => matchRow(match, groups));
  const outcome: Outcome = { id: item.id, ok: true, matches };
  if (result.replaced) outcome.replaced = result.replaced.text;
  return outcome;
}

export interface DifferentialRun {
  cases: readonly DifferentialCase[];
  /** The built harness (`buildHarness`), with any arguments it takes. */
  harness: string;
  harnessArgs?: readonly string[];
  engine: RegexEngine;
  /** The dialect a shared engine is told for a case's flavor (C++, POSIX). */
  dialectFor?: (flavor: string) => EngineDialect | undefined;
  /** Known reasons for disagreements; cases they explain are counted, not failed. */
  explain?: Explain;
  /** Turns a harness's outcome into the adapter's words, for a harness that writes raw errors. */
  nativeOutcome?: (outcome: Outcome) => Outcome;
  /**
   * For an engine whose compile tells no group count (a pack's contract answers none): the match
   * arrays take their width from the native outcome of the same case.
   */
  groupsFromNative?: boolean;
}

/**
 * Runs both sides over the cases and compares them; prints the explained disagreements' counts by
 * reason and the first rows of the unexplained ones.
 */
export function runDifferential(run: DifferentialRun): Comparison {
  const raw = runNative(run.harness, run.cases, run.harnessArgs);
  const native = run.nativeOutcome ? raw.map(run.nativeOutcome) : raw;
  const groupsOf = (k: number) => {
    const row = run.groupsFromNative ? native[k]?.matches?.[0] : undefined;
    return row ? row.length / 2 - 1 : run.groupsFromNative ? 0 : undefined;
  };
  const module = run.cases.map((item, k) => moduleOutcome(run.engine, item, run.dialectFor?.(item.flavor), groupsOf(k)));
  const comparison = compareOutcomes(run.cases, native, module, run.explain);
  for (const [reason, count] of comparison.explained) console.log(`${count} of ${run.cases.length} cases differ because ${reason}`);
  if (comparison.disagreed > 0) {
    const shown = comparison.rows.slice(0, 40).join('\n');
    console.log(`${comparison.disagreed} of ${run.cases.length} cases disagree:\n${shown}`);
  }
  return comparison;
}

/** The folder of a test file, for harness sources that sit beside it. */
export function folderOf(moduleUrl: string): string {
  return dirname(fileURLToPath(moduleUrl));
}
