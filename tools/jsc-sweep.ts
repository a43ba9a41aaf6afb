// The stepper's cases run in Debian's `jsc` against JavaScriptCore's own `exec`, each case bounded
// in time: JavaScriptCore itself never finishes some patterns (`/(?<=\B.+?)/u` over "a😀" in
// 2.50), so a case that gives no answer for `quietLimit` is named, counted apart as the engine's
// own when its `exec` is what never finished, and the run goes on after it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bundleForJsc, jscPath } from './jsc';
import { engineNeverEnds, generateStepperCases, knownDepartures, tallyAgreement, type Agreement, type CaseAnswers, type StepperCase } from '../engines/debug/stepper-cases';

/** The cases to run: a fixed list (see `casesOf`), or `count` seeded ones. */
export type CaseSet = 'departures' | 'neverEnds' | { seed: number; count: number };

function casesOf(set: CaseSet): readonly StepperCase[] {
  if (set === 'departures') return knownDepartures;
  if (set === 'neverEnds') return engineNeverEnds;
  return generateStepperCases(set.seed, set.count);
}

/** Runs `script` from case `from` on, collecting answers until it ends or falls quiet; true when it ended by itself. */
function runFrom(script: string, set: CaseSet, from: number, quietLimit: number, answers: Map<number, { engine?: unknown; stepper?: unknown }>): Promise<boolean> {
  const args = typeof set === 'string' ? [set, '0', '0', String(from)] : ['seeded', String(set.seed), String(set.count), String(from)];
  return new Promise((resolve, reject) => {
    const child = spawn(jscPath!, [script, '--', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let quiet = false;
    let timer = setTimeout(() => { quiet = true; child.kill('SIGKILL'); }, quietLimit);
    let pending = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk: string) => {
      clearTimeout(timer);
      timer = setTimeout(() => { quiet = true; child.kill('SIGKILL'); }, quietLimit);
      pending += chunk;
      const lines = pending.split('\n');
      pending = lines.pop()!;
      for (const line of lines) {
        const { k, ...answer } = JSON.parse(line) as { k: number; engine?: unknown; stepper?: unknown };
        answers.set(k, { ...answers.get(k), ...answer });
      }
    });
    let errors = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk: string) => { errors += chunk; });
    child.on('error', reject);
    child.on('close', (code) => {
      clearTimeout(timer);
      if (quiet) resolve(false);
      else if (code === 0) resolve(true);
      else reject(new Error(`jsc ended with ${code}: ${errors.slice(0, 2000)}`));
    });
  });
}

/**
 * Every case of `set` through the stepper and the engine's `exec` inside `jsc`. A case whose
 * `exec` gives no answer within `quietLimit` ms is the engine's own (`endless`); one whose stepper
 * gives none is a difference.
 */
export async function agreementInJsc(set: CaseSet, quietLimit = 15_000): Promise<Agreement> {
  if (!jscPath) throw new Error('jsc is not installed');
  const cases = casesOf(set);
  const folder = mkdtempSync(join(tmpdir(), 'glimmet-jsc-sweep-'));
  try {
    const script = join(folder, 'check.js');
    bundleForJsc(new URL('../engines/debug/jsc-check.ts', import.meta.url).pathname, script);
    const answers = new Map<number, { engine?: unknown; stepper?: unknown }>();
    const endless = new Set<number>();
    let from = 0;
    while (from < cases.length && !(await runFrom(script, set, from, quietLimit, answers))) {
      // The first case without both answers is the one that never finished.
      while (from < cases.length && answers.get(from)?.stepper !== undefined) from++;
      const stuck = answers.get(from);
      if (stuck?.engine === undefined) endless.add(from);
      else answers.set(from, { engine: stuck.engine, stepper: { unfinished: true } });
      from++;
    }
    const perCase: CaseAnswers[] = cases.map((_, k) => {
      const answer = answers.get(k);
      return endless.has(k) || answer === undefined ? { endless: true } : { engine: answer.engine, stepper: answer.stepper };
    });
    return tallyAgreement(cases, perCase);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
