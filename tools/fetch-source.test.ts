import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const script = fileURLToPath(new URL('./fetch-source.sh', import.meta.url));

// Stand-ins for apt-get and dpkg-source: apt-get logs each download, dpkg-source unpacks a tree of
// twenty files slowly, the first unpack slower than the second so that two fetches end apart.
function stubs(dir: string): string {
  const bin = join(dir, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'apt-get'), `#!/bin/sh
echo fetched >>"${dir}/apt.calls"
touch demo_1.0.orig.tar.gz demo_1.0-1.dsc
`);
  writeFileSync(join(bin, 'dpkg-source'), `#!/bin/sh
tree=$4
if mkdir "${dir}/first-unpack" 2>/dev/null; then pause=1.2; else pause=0.2; fi
mkdir -p "$tree/debian"
printf 'demo (1.0-1) unstable; urgency=low\\n\\n  * x\\n\\n -- A <a@b.c>  Mon, 01 Jan 2024 00:00:00 +0000\\n' >"$tree/debian/changelog"
sleep $pause
for i in $(seq 1 20); do echo "$i" >"$tree/file$i.h"; done
`);
  for (const name of ['apt-get', 'dpkg-source']) chmodSync(join(bin, name), 0o755);
  return bin;
}

/** Runs one fetch; once it names its tree, checks every file of it ten times over one second. */
function fetchAndRead(env: NodeJS.ProcessEnv): Promise<{ status: number | null; missing: number }> {
  return new Promise((resolve) => {
    const child = spawn('bash', [script, 'demo', '1.0-1'], { env });
    let out = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    child.on('close', async (status) => {
      const tree = out.trim();
      let missing = 0;
      for (let round = 0; round < 10; round++) {
        for (let i = 1; i <= 20; i++) if (!existsSync(join(tree, `file${i}.h`))) missing++;
        await new Promise((r) => setTimeout(r, 100));
      }
      resolve({ status, missing });
    });
  });
}

describe('fetch-source.sh', () => {
  it('gives two concurrent fetches of one package one complete tree, fetched once', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'glimmet-fetch-'));
    const env = { ...process.env, PATH: `${stubs(dir)}:${process.env.PATH}`, XDG_CACHE_HOME: join(dir, 'cache') };
    const [a, b] = await Promise.all([fetchAndRead(env), fetchAndRead(env)]);
    expect([a, b]).toEqual([{ status: 0, missing: 0 }, { status: 0, missing: 0 }]);
    expect(readFileSync(join(dir, 'apt.calls'), 'utf8')).toBe('fetched\n');
  });
});
