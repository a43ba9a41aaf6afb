// The generated unit-test files under their own frameworks: with the right cases they pass, and
// with one wrong expectation they fail.

import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import { generateCode } from '../../workbench/code/generate';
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
}

const frameworks: Framework[] = [
  { language: 'python', flavor: 'python', pattern: '^\\d+$', file: 'test_pattern.py', commands: [['/usr/bin/python3', '-m', 'pytest', '-q', '-p', 'no:cacheprovider', 'test_pattern.py']] },
  { language: 'ruby', flavor: 'ruby', pattern: '\\A\\d+\\z', file: 'pattern_test.rb', commands: [['ruby', 'pattern_test.rb']] },
  { language: 'perl', flavor: 'perl', pattern: '^\\d+$', file: 'pattern.t', commands: [['perl', 'pattern.t']] },
  { language: 'go', flavor: 'go', pattern: '^\\d+$', file: 'pattern_test.go', commands: [[goBin, 'test', 'pattern_test.go']] },
  {
    language: 'rust', flavor: 'rust', pattern: '^\\d+$', file: 'pattern.rs',
    commands: [['/usr/bin/rustc', '--edition', '2021', '--test', '-L', '{regex}', '--extern', 'regex={regex}/libregex.rlib', '-o', 'pattern', 'pattern.rs'], ['./pattern']],
  },
  { language: 'c', flavor: 'posix-ere', pattern: '^[0-9]+$', file: 'pattern.c', commands: [['musl-gcc', '-std=c11', '-o', 'pattern', 'pattern.c'], ['./pattern']] },
  { language: 'cpp', flavor: 'cpp-ecmascript', pattern: '^\\d+$', file: 'pattern.cc', commands: [['g++', '-std=c++17', '-o', 'pattern', 'pattern.cc'], ['./pattern']] },
  { language: 'shell', flavor: 'posix-ere', pattern: '^[0-9]+$', file: 'pattern.sh', commands: [['dash', 'pattern.sh']] },
  { language: 'lua', flavor: 'lua', pattern: '^%d+$', file: 'pattern.lua', commands: [['lua5.4', 'pattern.lua']] },
  {
    language: 'vim', flavor: 'vim', pattern: '^\\d\\+$', file: 'pattern.vim',
    commands: [['vim', '-Nu', 'NONE', '-i', 'NONE', '-es', '-c', 'source pattern.vim', '-c', 'call Test_pattern()', '-c', 'if !empty(v:errors) | cquit! | endif', '-c', 'qa!']],
  },
  {
    language: 'elisp', flavor: 'emacs', pattern: '\\`[0-9]+\\\'', file: 'pattern-test.el',
    commands: [['emacs', '--batch', '-Q', '-l', 'ert', '-l', 'pattern-test.el', '-f', 'ert-run-tests-batch-and-exit']],
  },
];

async function verdict(framework: Framework, match: string[], noMatch: string[]): Promise<{ status: number; output: string }> {
  const folder = join(top, 'build/codegen/unit-tests', framework.language);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const code = generateCode(framework.language, 'tests', {
    flavor: framework.flavor, pattern: framework.pattern, flags: 'g', replacement: '', replacementEscapes: false, tests: { match, noMatch },
  }).code;
  writeFileSync(join(folder, framework.file), code + '\n');
  let result = { status: 0, output: '' };
  const regex = framework.language === 'rust' ? await regexCrate(join(top, 'build/codegen/rust-regex')) : '';
  for (const [program, ...rest] of framework.commands) {
    const args = rest.map((arg) => arg.replace('{regex}', regex));
    const run = await runProgram(program, args, { cwd: folder, env: { GO111MODULE: 'off', GOCACHE: join(top, 'build/codegen/gocache') } });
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
    // The Tests tab's empty row asks nothing, under either heading.
    const withEmptyRows = await verdict(framework, ['', '2024'], ['12a', '']);
    expect(withEmptyRows.status, withEmptyRows.output).toBe(0);
  });

  it('PHP’s test file is valid PHP', async () => {
    const folder = join(top, 'build/codegen/unit-tests/php');
    mkdirSync(folder, { recursive: true });
    const code = generateCode('php', 'tests', { flavor: 'pcre2', pattern: '^\\d+$', flags: 'g', replacement: '', replacementEscapes: false, tests: { match: ["it's"], noMatch: ['x'] } }).code;
    writeFileSync(join(folder, 'PatternTest.php'), code + '\n');
    const lint = await runProgram('php', ['-l', 'PatternTest.php'], { cwd: folder });
    expect(lint.status, lint.stdout + lint.stderr).toBe(0);
  });
});
