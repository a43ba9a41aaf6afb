// The PCRE2 differential tests' native side: Debian's libpcre2-16 of the same release, through harness.c.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { buildHarness, folderOf } from '../runner';

export function pcre2Harness(): string {
  const libraries = execFileSync('pkg-config', ['--cflags', '--libs', 'libpcre2-16'], { encoding: 'utf8' }).trim().split(/\s+/);
  return buildHarness({ name: 'pcre2', compiler: 'cc', args: ['-O1', join(folderOf(import.meta.url), 'harness.c'), ...libraries] });
}
