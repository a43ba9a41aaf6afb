// Replacements that would run a command if the generated code read them as code: the code runs in
// a folder of its own, and the command's file appears only where the language's own replacement
// syntax runs code and the Code tab says so (a Perl block). Elsewhere the replacement is data, and
// the code answers what the workbench's engine answers.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import { generateCode } from '../../workbench/code/generate';
import { perlReplacementSpellings } from '../../workbench/code/perl-spellings';
import { drivers, programFolder, separator } from './languages';
import { workbenchRunner } from './workbench';

const top = fileURLToPath(new URL('../..', import.meta.url));
const perlNote = 'The replacement runs Perl code (@{[…]} or ${\\…}): read that code before you use it';

/** A fresh, empty folder under build/codegen. */
function freshFolder(name: string): string {
  const folder = programFolder(top, name);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  return folder;
}

describe('Perl replacements', () => {
  it('run a command exactly when Perl reads them as code, and then the code says so', () => {
    const folder = freshFolder('running-code-perl');
    const wrong: string[] = [];
    perlReplacementSpellings.forEach(([spelling, runs], i) => {
      const marker = `PWN${i}`;
      const replacement = spelling.replace(/PWN/g, marker);
      const code = generateCode('perl', 'replace', { flavor: 'perl', pattern: 'a', flags: 'g', replacement, replacementEscapes: false, text: 'abc' });
      const file = join(folder, `case${i}.pl`);
      // The code as shown, without `use strict`, which would refuse the undeclared variables first.
      writeFileSync(file, code.code + '\n');
      spawnSync('perl', [file], { cwd: folder, encoding: 'utf8' });
      const ran = existsSync(join(folder, marker));
      const noted = code.notes.includes(perlNote);
      if (ran !== runs || noted !== runs) wrong.push(`${JSON.stringify(spelling)}: ran ${ran}, noted ${noted}, expected ${runs}`);
    });
    expect(wrong).toEqual([]);
  });
});

interface DataRow {
  language: string;
  flavor: FlavorId;
  pattern: string;
  replacement: string;
  text: string;
}

// Each replacement holds a control character, so that the generator can't fall back on a
// literal form that interpolates nothing.
const dataRows: readonly DataRow[] = [
  { language: 'vim', flavor: 'vim', pattern: 'a', replacement: "\t\\/g|call writefile([], 'PWN')|\"", text: 'ab' },
  { language: 'vim', flavor: 'vim', pattern: 'a\t\\/', replacement: "x\\/g|call writefile([], 'PWN')|\"", text: 'a\t/b' },
  { language: 'ruby', flavor: 'ruby', pattern: 'a', replacement: '\t#{`touch PWN`}', text: 'ab' },
  { language: 'php', flavor: 'pcre2', pattern: 'a', replacement: "\t{$${system('touch PWN')}}", text: 'ab' },
  { language: 'shell', flavor: 'posix-ere', pattern: 'a', replacement: "\t$(touch PWN)'$(touch PWN)'`touch PWN`", text: 'ab' },
];

describe('replacements meant as data', () => {
  it.each(dataRows)('$language: $replacement runs nothing and answers as the workbench does', async (row) => {
    const driver = drivers.find((d) => (d.language ?? d.id) === row.language && d.flavor === row.flavor)!;
    const folder = freshFolder(`running-code-${row.language}`);
    const code = generateCode(row.language, 'replace', { flavor: row.flavor, pattern: row.pattern, flags: 'g', replacement: row.replacement, replacementEscapes: false, text: row.text });
    const output = await driver.run(folder, [{ kind: 'replace', language: row.language, imports: code.imports, body: code.body, text: '' }]);
    expect(existsSync(join(folder, 'PWN')), code.code).toBe(false);
    const run = await workbenchRunner(row.flavor);
    const answer = run?.({ source: row.pattern, flags: 'g', text: row.text, replacement: row.replacement, replacementEscapes: false });
    if (answer?.ok) expect(output).toBe(answer.replaced!.text + '\n' + separator + '\n');
  });
});
