// The RE2 differential tests' native side: Debian's RE2 of the same release, through harness.cc.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { buildHarness, folderOf } from '../runner';

export function re2Harness(): string {
  const libraries = execFileSync('pkg-config', ['--cflags', '--libs', 're2'], { encoding: 'utf8' }).trim().split(/\s+/);
  return buildHarness({ name: 're2', compiler: 'g++', args: ['-O1', '-std=c++17', join(folderOf(import.meta.url), 'harness.cc'), ...libraries] });
}
