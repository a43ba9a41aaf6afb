// Runs a TypeScript entry in Debian's `jsc` shell, the JavaScriptCore of the program's web view,
// for checks whose answer depends on the web view's own regular-expression engine. The entry
// prints one JSON line (with the shell's `print`); the last line printed is parsed and returned.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as esbuild from 'esbuild';

/** The `jsc` shell, or undefined when it is not installed. */
export const jscPath = ['/usr/bin/jsc', '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/jsc'].find((path) => existsSync(path));

/** Bundles the TypeScript `entry` into one script at `script` that a bare shell can run. */
export function bundleForJsc(entry: string, script: string): void {
  esbuild.buildSync({
    entryPoints: [entry],
    bundle: true,
    format: 'iife',
    platform: 'neutral',
    target: 'safari16',
    outfile: script,
    logLevel: 'error',
  });
}

/** Bundles `entry` for a bare shell, runs it in `jsc` and parses the last line it printed. */
export function runInJsc<T>(entry: string): T {
  if (!jscPath) throw new Error('jsc is not installed');
  const folder = mkdtempSync(join(tmpdir(), 'glimmet-jsc-'));
  try {
    const script = join(folder, 'check.js');
    bundleForJsc(entry, script);
    // The bound is for a shell that hangs: a check that takes seconds alone can take minutes
    // beside a whole test suite on a busy machine.
    const out = execFileSync(jscPath, [script], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024, timeout: 600_000 });
    return JSON.parse(out.trim().split('\n').pop()!) as T;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
