// The generated unit-test files under their own frameworks: with the right cases they pass, and
// with one wrong expectation they fail.

import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import type { TestDetail } from '../../files/records';
import { generateCode } from '../../workbench/code/generate';
import type { CodeRequest } from '../../workbench/code/tables';
import { regexCrate } from './languages';
import { runProgram } from './spawn';

const top = fileURLToPath(new URL('../..', import.meta.url));
const goBin = '/usr/lib/go-1.19/bin/go';

interface Framework {
  language: string;
  flavor: FlavorId;
  pattern: string;
  file: string;
  /** Commands run in order in the file's folder; the last one's exit status is the verdict. */
  commands: string[][];
  /**
   * A pattern with two groups around a dash and a replacement that swaps them, in the flavor's
   * syntax, with the keys of the groups (a name where the group has one); without groups when the
   * language's tests check only the replacement.
   */
  detail: { pattern: string; replacement: string; groups?: [string, string] };
  /** Files the commands need beside the test file. */
  beside?: Record<string, string>;
}

// Vitest on the generated file alone, with none of the project's settings, in a process of its own.
const vitest = [join(top, 'node_modules/.bin/vitest'), 'run', '--config', 'vitest.config.mjs', '--root', '.'];
const vitestConfig = { 'vitest.config.mjs': "export default { test: { include: ['pattern.test.*'] } }\n" };

const digits = { pattern: '(\\d+)-(\\d+)', groups: ['1', '2'] as [string, string] };

const frameworks: Framework[] = [
  {
    language: 'javascript', flavor: 'javascript', pattern: '^\\d+$', file: 'pattern.test.js', detail: { pattern: '(?<y>\\d+)-(\\d+)', replacement: '$2/$<y>', groups: ['y', '2'] },
    beside: vitestConfig, commands: [vitest],
  },
  {
    language: 'typescript', flavor: 'javascript', pattern: '^\\d+$', file: 'pattern.test.ts', detail: { pattern: '(\\d+)-(?<m>\\d+)', replacement: '$<m>/$1', groups: ['1', 'm'] },
    beside: vitestConfig,
    commands: [
      [join(top, 'node_modules/.bin/tsc'), '--noEmit', '--strict', '--skipLibCheck', '--target', 'es2022', '--module', 'esnext', '--moduleResolution', 'bundler', 'pattern.test.ts'],
      vitest,
    ],
  },
  { language: 'python', flavor: 'python', pattern: '^\\d+$', file: 'test_pattern.py', detail: { pattern: '(?P<y>\\d+)-(\\d+)', replacement: '\\2/\\g<y>', groups: ['y', '2'] }, commands: [['/usr/bin/python3', '-m', 'pytest', '-q', '-p', 'no:cacheprovider', 'test_pattern.py']] },
  { language: 'ruby', flavor: 'ruby', pattern: '\\A\\d+\\z', file: 'pattern_test.rb', detail: { pattern: '(?<y>\\d+)-(?<m>\\d+)', replacement: '\\k<m>/\\k<y>', groups: ['y', 'm'] }, commands: [['ruby', 'pattern_test.rb']] },
  { language: 'perl', flavor: 'perl', pattern: '^\\d+$', file: 'pattern.t', detail: { pattern: '(\\d+)-(?<m>\\d+)', replacement: '$+{m}/$1', groups: ['1', 'm'] }, commands: [['perl', 'pattern.t']] },
  { language: 'go', flavor: 'go', pattern: '^\\d+$', file: 'pattern_test.go', detail: { ...digits, replacement: '${2}/${1}' }, commands: [[goBin, 'test', 'pattern_test.go']] },
  {
    language: 'rust', flavor: 'rust', pattern: '^\\d+$', file: 'pattern.rs', detail: { pattern: '(\\d+)-(?P<m>\\d+)', replacement: '${m}/${1}', groups: ['1', 'm'] },
    commands: [['/usr/bin/rustc', '--edition', '2021', '--test', '-L', '{regex}', '--extern', 'regex={regex}/libregex.rlib', '-o', 'pattern', 'pattern.rs'], ['./pattern']],
  },
  { language: 'c', flavor: 'posix-ere', pattern: '^[0-9]+$', file: 'pattern.c', detail: { pattern: '([0-9]+)-([0-9]+)', replacement: '\\2/\\1', groups: ['1', '2'] }, commands: [['musl-gcc', '-std=c11', '-o', 'pattern', 'pattern.c'], ['./pattern']] },
  { language: 'cpp', flavor: 'cpp-ecmascript', pattern: '^\\d+$', file: 'pattern.cc', detail: { ...digits, replacement: '$2/$1' }, commands: [['g++', '-std=c++17', '-o', 'pattern', 'pattern.cc'], ['./pattern']] },
  { language: 'shell', flavor: 'posix-ere', pattern: '^[0-9]+$', file: 'pattern.sh', detail: { pattern: '([0-9]+)-([0-9]+)', replacement: '\\2/\\1' }, commands: [['dash', 'pattern.sh']] },
  { language: 'lua', flavor: 'lua', pattern: '^%d+$', file: 'pattern.lua', detail: { pattern: '(%d+)-(%d+)', replacement: '%2/%1', groups: ['1', '2'] }, commands: [['lua5.4', 'pattern.lua']] },
  {
    language: 'vim', flavor: 'vim', pattern: '^\\d\\+$', file: 'pattern.vim', detail: { pattern: '\\(\\d\\+\\)-\\(\\d\\+\\)', replacement: '\\2/\\1', groups: ['1', '2'] },
    commands: [['vim', '-Nu', 'NONE', '-i', 'NONE', '-es', '-c', 'source pattern.vim', '-c', 'call Test_pattern()', '-c', 'if !empty(v:errors) | cquit! | endif', '-c', 'qa!']],
  },
  {
    language: 'elisp', flavor: 'emacs', pattern: '\\`[0-9]+\\\'', file: 'pattern-test.el', detail: { pattern: '\\([0-9]+\\)-\\([0-9]+\\)', replacement: '\\2/\\1', groups: ['1', '2'] },
    commands: [['emacs', '--batch', '-Q', '-l', 'ert', '-l', 'pattern-test.el', '-f', 'ert-run-tests-batch-and-exit']],
  },
];

async function verdict(framework: Framework, match: string[], noMatch: string[], more: Partial<CodeRequest> = {}): Promise<{ status: number; output: string }> {
  const folder = join(top, 'build/codegen/unit-tests', framework.language);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const code = generateCode(framework.language, 'tests', {
    flavor: framework.flavor, pattern: framework.pattern, flags: 'g', replacement: '', replacementEscapes: false, ...more, tests: { ...more.tests, match, noMatch },
  }).code;
  writeFileSync(join(folder, framework.file), code + '\n');
  for (const [name, text] of Object.entries(framework.beside ?? {})) writeFileSync(join(folder, name), text);
  let result = { status: 0, output: '' };
  const regex = framework.language === 'rust' ? await regexCrate(join(top, 'build/codegen/rust-regex')) : '';
  for (const [program, ...rest] of framework.commands) {
    const args = rest.map((arg) => arg.replace('{regex}', regex));
    // The Vitest that runs this file leaves its settings in the environment, which the one it starts mustn't read.
    const env = { GO111MODULE: 'off', GOCACHE: join(top, 'build/codegen/gocache'), VITEST: undefined, VITEST_MODE: undefined, VITEST_POOL_ID: undefined, VITEST_WORKER_ID: undefined, NODE_ENV: undefined, TEST: undefined };
    const run = await runProgram(program, args, { cwd: folder, env });
    result = { status: run.status, output: run.stdout + run.stderr };
    if (result.status !== 0) break;
  }
  return result;
}

describe('generated unit tests', () => {
  it.each(frameworks.map((f) => [f.language, f] as const))('%s: the right cases pass and a wrong one fails', async (_language, framework) => {
    const passing = await verdict(framework, ['2024', '7'], ['12a', '']);
    expect(passing.status, passing.output).toBe(0);
    const failing = await verdict(framework, ['2024', 'x7'], ['12a']);
    expect(failing.status, failing.output).not.toBe(0);
    // The empty string is a case like any other: it passes above as a string that should not
    // match, and fails as one that should.
    const emptyShouldMatch = await verdict(framework, ['', '2024'], ['12a']);
    expect(emptyShouldMatch.status, emptyShouldMatch.output).not.toBe(0);
  });

  it.each(frameworks.map((f) => [f.language, f] as const))(
    '%s: a string’s match, groups and replacement are checked, and each wrong one fails',
    async (_language, framework) => {
      const { pattern, replacement, groups } = framework.detail;
      const right: TestDetail = { whole: true, found: '2024-05', replaced: '05/2024' };
      if (groups) right.groups = { [groups[0]]: '2024', [groups[1]]: '05' };
      const run = (details: (TestDetail | null)[]) => verdict(framework, ['2024-05', 'on 7-1'], ['x'], { pattern, replacement, tests: { details } });
      const passing = await run([right, { replaced: 'on 1/7' }]);
      expect(passing.status, passing.output).toBe(0);
      const wrong: (TestDetail | null)[][] = [[{ ...right, replaced: '2024/05' }, null]];
      // Only where the file reads the match: the shell's checks its replacement alone.
      if (groups) {
        wrong.push(
          [{ ...right, groups: { ...right.groups, [groups[1]]: '5' } }, null],
          [{ ...right, whole: undefined, found: '2024-0' }, null],
          [right, { whole: true }],
        );
      }
      for (const details of wrong) {
        const failing = await run(details);
        expect(failing.status, `${JSON.stringify(details)}\n${failing.output}`).not.toBe(0);
      }
    },
  );

  it('PHP’s test file is valid PHP', async () => {
    const folder = join(top, 'build/codegen/unit-tests/php');
    mkdirSync(folder, { recursive: true });
    const code = generateCode('php', 'tests', {
      flavor: 'pcre2', pattern: '(?<y>\\d+)-(\\d+)', flags: 'g', replacement: '\\U$2', replacementEscapes: true,
      tests: { match: ["it's", '2024-05'], noMatch: ['x'], details: [null, { whole: true, groups: { y: '2024', 2: '05' }, replaced: '05' }] },
    }).code;
    expect(code).toContain("        $this->assertSame('2024', $match['y'] ?? null);");
    writeFileSync(join(folder, 'PatternTest.php'), code + '\n');
    const lint = await runProgram('php', ['-l', 'PatternTest.php'], { cwd: folder });
    expect(lint.status, lint.stdout + lint.stderr).toBe(0);
  });
});
