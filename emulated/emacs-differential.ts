// Emacs* against GNU Emacs: generated cases from Emacs's pattern grammar run through runner.el in
// a batch Emacs and through Emacs*, and every difference in matches, groups, replaced text or
// refusal is reported. The differential test runs a fixed seed and size; other seeds and sizes
// sweep further.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { RunResult } from '../engines/contract';
import { emacsCasesJson, emacsMatchToRecord, type EmacsCase, type EmacsCaseResult } from './emacs-runner';
import { codePointToUtf16, type EmacsStarRegex } from './emacs-star';

export const runnerPath = fileURLToPath(new URL('./runner.el', import.meta.url));

/** A small seeded generator (mulberry32). */
export function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const textChars = ['a', 'b', 'A', 'B', 'é', 'É', 'ß', 'Σ', 'ς', 'σ', '字', '漢', 'か', 'カ', 'e\u0301', '😀', ' ', '-', '_', '\n', 'k', 'K', '$'];
const literalAtoms = ['a', 'b', 'A', 'é', 'ß', 'σ', 'Σ', '字', 'か', '\u0301', '😀', ' ', '-', '_', 'k'];
const setAtoms = [
  '.', '[ab]', '[^a]', '[a-z]', '[[:alpha:]]', '[[:upper:]]', '[[:lower:]]', '[[:space:]]', '[[:word:]]',
  '[[:punct:]]', '[[:digit:]b]', '[]a]', '[^[:alpha:]]', '[é-ſ]', '[z-a]', '\\w', '\\W', '\\sw', '\\s-', '\\s_', '\\s.',
  '\\Sw', '\\cg', '\\cC', '\\cH', '\\cK', '\\c^', '\\Cl', '\\cl',
];
const anchors = ['^', '$', '\\`', "\\'", '\\b', '\\B', '\\<', '\\>', '\\_<', '\\_>', '\\='];
const quantifiers = ['*', '+', '?', '*?', '+?', '??', '\\{2\\}', '\\{1,2\\}', '\\{,1\\}', '\\{0,\\}'];
const faults = ['[a', '\\(a', 'a\\{2,1\\}', 'a\\)', '\\', '[[:foo:]]', '\\{1\\}a', 'a\\{1'];
const replacementParts = ['x', '\\&', '\\1', '\\\\', 'É', 'ǆ', 'ss', '\\2', '-', ''];

function pick<T>(random: () => number, list: readonly T[]): T {
  return list[Math.floor(random() * list.length)];
}

/** One generated pattern; groups are numbered as written, so `\N` only follows a closed group N. */
function pattern(random: () => number): string {
  let closed = 0;
  let next = 1;
  const sequence = (depth: number): string => {
    let out = '';
    const items = 1 + Math.floor(random() * 3);
    for (let i = 0; i < items; i++) {
      const roll = random();
      let atom: string;
      if (roll < 0.3) atom = pick(random, literalAtoms);
      else if (roll < 0.55) atom = pick(random, setAtoms);
      else if (roll < 0.7) {
        out += pick(random, anchors);
        continue;
      } else if (roll < 0.85 && depth < 2) {
        const kind = random();
        const number = next;
        let head = '\\(';
        if (kind < 0.2) head = '\\(?:';
        else if (kind < 0.3) head = `\\(?${number + 1}:`;
        if (head !== '\\(?:') next = head === '\\(' ? number + 1 : number + 2;
        const body = random() < 0.3 ? `${sequence(depth + 1)}\\|${sequence(depth + 1)}` : sequence(depth + 1);
        atom = `${head}${body}\\)`;
        if (head !== '\\(?:') closed = Math.max(closed, head === '\\(' ? number : number + 1);
      } else if (roll < 0.92 && closed > 0) {
        atom = `\\${1 + Math.floor(random() * closed)}`;
      } else {
        atom = pick(random, literalAtoms);
      }
      if (random() < 0.35) atom += pick(random, quantifiers);
      out += atom;
    }
    return out;
  };
  if (random() < 0.04) return pick(random, faults);
  const top = sequence(0);
  return random() < 0.15 ? `${top}\\|${sequence(0)}` : top;
}

/** `count` generated cases from `seed`. */
export function generateCases(seed: number, count: number): EmacsCase[] {
  const random = seeded(seed);
  const cases: EmacsCase[] = [];
  for (let i = 0; i < count; i++) {
    let text = '';
    const length = Math.floor(random() * 9);
    for (let k = 0; k < length; k++) text += pick(random, textChars);
    let replacement = '';
    const parts = 1 + Math.floor(random() * 3);
    for (let k = 0; k < parts; k++) replacement += pick(random, replacementParts);
    cases.push({ pattern: pattern(random), flags: pick(random, ['', 'g', 'i', 'gi']), text, replacement });
  }
  return cases;
}

/**
 * Runs `emacs` with `args` and `env` added, waiting without blocking (a test worker must keep
 * answering its runner meanwhile); fails when Emacs cannot be started or ends with another status than 0.
 */
export function runEmacsBatch(args: readonly string[], env: Record<string, string> = {}, emacs = 'emacs'): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(emacs, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    child.on('error', reject);
    child.on('close', (status) => (status === 0 ? resolve() : reject(new Error(`Emacs stopped with exit code: ${status}\n${stderr}`))));
  });
}

/** Runs the cases through runner.el in a batch Emacs; fails when Emacs cannot be run. */
export async function runInEmacs(cases: readonly EmacsCase[], emacs = 'emacs'): Promise<EmacsCaseResult[]> {
  const folder = mkdtempSync(join(tmpdir(), 'glimmet-differential-'));
  try {
    const casesFile = join(folder, 'cases.json');
    const resultsFile = join(folder, 'results.json');
    writeFileSync(casesFile, emacsCasesJson(cases));
    await runEmacsBatch(['-Q', '--batch', '-l', runnerPath], { CASES: casesFile, RESULTS: resultsFile }, emacs);
    return JSON.parse(readFileSync(resultsFile, 'utf8')) as EmacsCaseResult[];
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** What a run shows, in a form two engines can be compared by. */
function summary(result: RunResult | EmacsCaseResult, text: string): unknown {
  if (!result.ok) return { error: result.error };
  if ('text' in result && Array.isArray((result as { matches: unknown }).matches) && typeof result.text === 'string') {
    const emacs = result as Extract<EmacsCaseResult, { ok: true }>;
    const map = codePointToUtf16(text);
    return { matches: emacs.matches.map((m) => emacsMatchToRecord(m, map)), replaced: emacs.text };
  }
  const star = result as Extract<RunResult, { ok: true }>;
  return { matches: star.matches, replaced: star.replaced?.text };
}

export interface Difference {
  case: EmacsCase;
  emacs: unknown;
  star: unknown;
}

/** Every case on which Emacs* and Emacs disagree. */
export function compareWithEmacs(engine: EmacsStarRegex, cases: readonly EmacsCase[], results: readonly EmacsCaseResult[]): Difference[] {
  const differences: Difference[] = [];
  cases.forEach((c, i) => {
    const star = engine.run({ flavor: 'emacs', source: c.pattern, flags: c.flags, text: c.text, replacement: c.replacement }, 20_000);
    const expected = summary(results[i], c.text);
    const got = summary(star, c.text);
    if (JSON.stringify(expected) !== JSON.stringify(got)) differences.push({ case: c, emacs: expected, star: got });
  });
  return differences;
}
