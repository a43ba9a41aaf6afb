// The code colourer in the web view's own JavaScript engine (Debian's `jsc` shell): every
// language's code gets coloured tokens. The run is asynchronous: compiling 22 grammars there
// takes a while.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { describe, expect, it } from 'vitest';
import { jscPath } from '../../tools/jsc';
import { codeLanguages } from '../../workbench/code/tables';
import { runProgram } from './spawn';

describe('colouring generated code', () => {
  it('colours every language’s code in the web view’s own JavaScript engine', async () => {
    expect(jscPath, 'jsc is needed (libjavascriptcoregtk-4.0-bin)').toBeDefined();
    const folder = mkdtempSync(join(tmpdir(), 'glimmet-colour-'));
    try {
      const script = join(folder, 'colour.js');
      await esbuild.build({
        entryPoints: [fileURLToPath(new URL('./highlight-jsc.ts', import.meta.url))],
        bundle: true, format: 'iife', platform: 'neutral', target: 'safari16', outfile: script, logLevel: 'error',
      });
      const ran = await runProgram(jscPath!, [script], { cwd: folder });
      expect(ran.status, ran.stderr).toBe(0);
      const tokens = JSON.parse(ran.stdout.trim().split('\n').pop()!) as Record<string, number>;
      const uncoloured = codeLanguages.map((l) => l.id).filter((id) => !(tokens[id] > 3));
      expect(uncoloured).toEqual([]);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
