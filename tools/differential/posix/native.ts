// The POSIX differential tests' native side: musl 1.2.3's regcomp and regexec (musl-gcc), through harness.c.
import { join } from 'node:path';
import { buildHarness, folderOf } from '../runner';

export function posixHarness(): string {
  return buildHarness({ name: 'posix', compiler: 'musl-gcc', args: ['-O1', join(folderOf(import.meta.url), 'harness.c')] });
}
