import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const common = fileURLToPath(new URL('./common.sh', import.meta.url));

/**
 * A source tree of three files and a stand-in compiler that logs each file it compiles, takes a
 * moment over it, and fails on any file named in `dir/fail`.
 */
function setUp(): { dir: string; src: string; env: NodeJS.ProcessEnv } {
  const dir = mkdtempSync(join(tmpdir(), 'glimmet-icu-common-'));
  const src = join(dir, 'icu/source');
  for (const [folder, name] of [['common', 'putil'], ['common', 'uchar'], ['stubdata', 'stubdata']]) {
    mkdirSync(join(src, folder), { recursive: true });
    writeFileSync(join(src, folder, `${name}.cpp`), `int ${name};\n`);
  }
  const cxx = join(dir, 'cxx');
  writeFileSync(cxx, `#!/bin/sh
if [ "$1" = --version ]; then echo "stand-in 1.0"; exit 0; fi
while [ $# -gt 0 ]; do
  case $1 in -c) file=$2; shift ;; -o) out=$2; shift ;; esac
  shift
done
echo "$file" >>"${dir}/compiled"
sleep 0.3
if [ -f "${dir}/fail" ] && grep -qx "$(basename "$file")" "${dir}/fail"; then exit 1; fi
echo object >"$out"
`);
  chmodSync(cxx, 0o755);
  mkdirSync(join(dir, 'cache'));
  return { dir, src, env: { ...process.env, CXX: cxx, WASM_CFLAGS: '', ENGINE_CACHE: join(dir, 'cache') } };
}

function objects(src: string, env: NodeJS.ProcessEnv): Promise<{ status: number | null; folder: string }> {
  return new Promise((resolve) => {
    const child = spawn('bash', ['-c', 'set -euo pipefail; . "$1"; icu_common_objects "$2"', '_', common, src], { env });
    let out = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    child.on('close', (status) => resolve({ status, folder: out.trim() }));
  });
}

describe("ICU's common library for the ICU and Swift* recipes", () => {
  it('is compiled once when both recipes ask at the same moment, and both get the whole folder', async () => {
    const { dir, src, env } = setUp();
    const [a, b] = await Promise.all([objects(src, env), objects(src, env)]);
    expect(a.status).toBe(0);
    expect(b).toEqual(a);
    expect(readdirSync(a.folder).sort()).toEqual(['.complete', 'common-putil.o', 'common-uchar.o', 'stubdata-stubdata.o']);
    expect(readFileSync(join(dir, 'compiled'), 'utf8').trim().split('\n')).toHaveLength(3);
  });

  it('keeps nothing from a failed build, and builds again once the sources change', async () => {
    const { dir, src, env } = setUp();
    writeFileSync(join(dir, 'fail'), 'uchar.cpp\n');
    const failed = await objects(src, env);
    expect(failed.status).not.toBe(0);
    expect(readdirSync(join(dir, 'cache')).filter((name) => !name.endsWith('.lock'))).toEqual([]);

    writeFileSync(join(dir, 'fail'), '');
    const first = await objects(src, env);
    writeFileSync(join(src, 'common/uchar.cpp'), 'int uchar = 1;\n');
    const changed = await objects(src, env);
    expect([first.status, changed.status]).toEqual([0, 0]);
    expect(changed.folder).not.toBe(first.folder);
    expect(existsSync(join(changed.folder, '.complete'))).toBe(true);
  });
});
