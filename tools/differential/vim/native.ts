// Debian's Vim running harness.vim under `vim -es`: the native side of the Vim differential tests.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { DifferentialCase } from '../cases';
import { folderOf } from '../runner';

export interface VimOutcome {
  id: number;
  ok: boolean;
  error?: string;
  /** Without a replacement: each match's line and byte column (from 1) and submatch(0) to (9). */
  found?: [number, number, ...string[]][];
  /** With one: the number of substitutions and the buffer's lines (a NUL shows as a line feed). */
  count?: number;
  lines?: string[];
}

/** Runs the cases through `vim -es` and answers one outcome per case. */
export function runVim(cases: readonly DifferentialCase[]): VimOutcome[] {
  const folder = mkdtempSync(join(tmpdir(), 'vim-cases-'));
  try {
    writeFileSync(join(folder, 'cases.jsonl'), cases.map((c) => JSON.stringify(c)).join('\n') + '\n');
    const ran = spawnSync('vim', ['-es', '-u', 'NONE', '-i', 'NONE', '-N', '-S', join(folderOf(import.meta.url), 'harness.vim')], {
      env: { ...process.env, CASES: join(folder, 'cases.jsonl'), OUTCOMES: join(folder, 'outcomes.jsonl') },
      encoding: 'utf8',
    });
    if (ran.status !== 0) throw new Error(`vim ended with ${ran.status ?? ran.signal}: ${ran.stdout}${ran.stderr}`);
    return readFileSync(join(folder, 'outcomes.jsonl'), 'utf8')
      .split('\n')
      .filter((line) => line.length > 0)
      .map((line) => JSON.parse(line) as VimOutcome);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

