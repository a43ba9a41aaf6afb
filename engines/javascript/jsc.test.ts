// The JavaScript flavor judged on JavaScriptCore, the engine of the program's web view: the edge
// cases run in Debian's `jsc` shell when it is installed.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as esbuild from 'esbuild';
import { describe, expect, it } from 'vitest';
import { jsEdgeCases } from './edge-cases';

const jsc = ['/usr/bin/jsc', '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/jsc'].find((path) => existsSync(path));

describe.skipIf(!jsc)('the JavaScript flavor on JavaScriptCore (jsc)', () => {
  const results = (() => {
    if (!jsc) return [];
    const folder = mkdtempSync(join(tmpdir(), 'glimmet-jsc-'));
    try {
      const script = join(folder, 'check.js');
      esbuild.buildSync({
        entryPoints: [new URL('./jsc-check.ts', import.meta.url).pathname],
        bundle: true,
        format: 'iife',
        platform: 'neutral',
        target: 'safari16',
        outfile: script,
        logLevel: 'error',
      });
      const out = execFileSync(jsc, [script], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024, timeout: 120_000 });
      return JSON.parse(out.trim().split('\n').pop()!) as { name: string; got?: unknown; thrown?: string }[];
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  })();

  it.each(jsEdgeCases.map((c, i) => [c.name, i] as const))('%s', (_name, i) => {
    const result = results[i];
    expect(result.thrown).toBeUndefined();
    expect(result.got).toEqual(jsEdgeCases[i].expected);
  });
});
