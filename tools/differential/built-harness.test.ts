import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildSync } from 'esbuild';
import { expect, it } from 'vitest';
import { top } from './runner';

// Two test files may build one harness at the same moment, each in its own process. The build here
// reads its copied source after a pause, the window in which a neighbour's build would start.
it('gives two processes building one harness at once a working program each', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'glimmet-harness-'));
  const script = join(dir, 'build.mjs');
  buildSync({
    stdin: {
      contents: `import { buildToolchainHarness } from ${JSON.stringify(join(top, 'tools/differential/built-harness.ts'))};
        console.log(buildToolchainHarness({
          name: 'two-at-once-' + process.argv[2],
          files: { 'source.txt': 'tools/differential/built-harness.ts' },
          command: ['sh', '-c', 'sleep 1; cat source.txt >"$0" && chmod +x "$0"', '{out}'],
        }));`,
      resolveDir: top,
      loader: 'ts',
    },
    bundle: true,
    // The bundle lives elsewhere; the module finds the checkout from where the runner is.
    define: { 'import.meta.url': JSON.stringify(pathToFileURL(join(top, 'tools/differential/runner.ts')).href) },
    platform: 'node',
    format: 'esm',
    outfile: script,
  });
  const run = (delay: number) =>
    new Promise<{ status: number | null; out: string }>((resolve) => {
      setTimeout(() => {
        const child = spawn(process.execPath, [script, 'shared'], { cwd: top });
        let out = '';
        child.stdout.on('data', (chunk) => { out += chunk; });
        child.stderr.on('data', (chunk) => { out += chunk; });
        child.on('close', (status) => resolve({ status, out: out.trim() }));
      }, delay);
    });
  const output = join(top, 'build/differential/two-at-once-shared');
  rmSync(output, { force: true });
  rmSync(`${output}.key`, { force: true });
  try {
    const [a, b] = await Promise.all([run(0), run(300)]);
    expect([a, b]).toEqual([{ status: 0, out: output }, { status: 0, out: output }]);
    expect(readFileSync(output, 'utf8')).toBe(readFileSync(join(top, 'tools/differential/built-harness.ts'), 'utf8'));
  } finally {
    rmSync(output, { force: true });
    rmSync(`${output}.key`, { force: true });
    rmSync(dir, { recursive: true, force: true });
  }
});
