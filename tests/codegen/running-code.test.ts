// Replacements and group labels that would run a command if the generated code read them as code:
// the code runs in a folder of its own, and the command's file appears only where the language's
// own replacement syntax runs code and the Code tab says so (Perl's interpolation). Elsewhere the
// replacement is data, and the code answers what the workbench's engine answers; a label is
// printed as it is.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import { codeWriters, generateCode } from '../../workbench/code/generate';
import { findWithGroups, hostileLabels } from '../../workbench/code/label-cases';
import { withSubject } from '../../workbench/code/subject';
import type { CodeGroup } from '../../workbench/code/tables';
import { perlReplacementNote } from '../../workbench/code/perl-interpolation';
import { perlReplacementSpellings, perlSpellingsAfterHeads, type PerlReading } from '../../workbench/code/perl-spellings';
import { drivers, programFolder, separator } from './languages';
import { workbenchRunner } from './workbench';

const top = fileURLToPath(new URL('../..', import.meta.url));

/** A fresh, empty folder under build/codegen. */
function freshFolder(name: string): string {
  const folder = programFolder(top, name);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  return folder;
}

describe('Perl replacements', () => {
  // Each program is the code as the Code tab shows it: the Replace code (without `use strict`, which
  // would refuse undeclared variables first), where a spelling runs as its row says, and for the
  // rows, the Unit tests file too, which calls it in a helper under `use strict`.
  it('run a command only where the code says the replacement may run Perl code, and plain ones are said to be plain', () => {
    const folder = freshFolder('running-code-perl');
    const wrong: string[] = [];
    const rows: (readonly [string, PerlReading | undefined])[] = [...perlReplacementSpellings, ...perlSpellingsAfterHeads.map((s) => [s, undefined] as const)];
    rows.forEach(([spelling, reading], i) => {
      for (const operation of reading === undefined ? (['replace'] as const) : (['replace', 'tests'] as const)) {
        const marker = `PWN${i}${operation}`;
        const replacement = spelling.replace(/PWN/g, marker);
        const request = { flavor: 'perl' as const, pattern: 'a', flags: 'g', replacement, replacementEscapes: false, text: 'abc', tests: { match: ['abc'], details: [{ replaced: 'xbc' }] } };
        const code = generateCode('perl', operation, request);
        const file = join(folder, `case${i}-${operation}.pl`);
        writeFileSync(file, code.code + '\n');
        spawnSync('perl', [file], { cwd: folder, encoding: 'utf8' });
        const ran = existsSync(join(folder, marker));
        const noted = code.notes.includes(perlReplacementNote);
        const runs = reading === 'runs' && operation === 'replace';
        const fits = ran ? noted && reading !== 'plain' && reading !== 'unproven' : !runs && (reading !== 'plain' || !noted);
        if (!fits) wrong.push(`${operation} ${JSON.stringify(spelling)}: ran ${ran}, noted ${noted}, read as ${reading ?? 'not plain'}`);
      }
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

/** The languages whose find code reads a group by a name its pattern lacks as nothing, and what it prints then. */
const absentName: Readonly<Record<string, string>> = { javascript: 'undefined', typescript: 'undefined', perl: '', rust: '', csharp: '', fsharp: '', vb: '' };
const hasTool = (tool: string) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
/** One driver per language whose find code prints its groups' labels. */
const labelDrivers = drivers.filter(
  (d) => !['shell', 'lua', 'vim'].includes(d.language ?? d.id) && !['c-glibc', 'cpp-libc++'].includes(d.id) && !(d.optional && !d.tools.every(hasTool)),
);

/**
 * One plain group for each label, `(c)(a)(t)(c)…` as the language's flavor writes it; in JavaScript
 * the first is named, so that `match.groups` is there to read the others' names from.
 */
function plainGroups(language: string, letters: readonly string[]): string {
  if (language === 'elisp') return letters.map((c) => `\\(${c}\\)`).join('');
  const groups = letters.map((c) => `(${c})`);
  if (language === 'javascript' || language === 'typescript') groups[0] = `(?<n>${letters[0]})`;
  return groups.join('');
}

describe('group labels', () => {
  it.each(labelDrivers.map((d) => [d.id, d] as const))('%s prints each label as it is and runs none', async (_id, driver) => {
    const language = driver.language ?? driver.id;
    // Where a name the pattern lacks reads as nothing, each group is named by its label too.
    const byName = absentName[language] !== undefined;
    const groups = hostileLabels.map((label, i): CodeGroup => (byName ? { label, number: i + 1, name: label } : { label, number: i + 1 }));
    const letters = hostileLabels.map((_, i) => 'cat'[i % 3]);
    const { imports, body } = findWithGroups(language, groups, plainGroups(language, letters));
    const folder = freshFolder(`labels-${driver.id}`);
    const output = await driver.run(folder, [{ kind: 'find', language, imports, body: withSubject(language, codeWriters[language].str('catcat'), body), text: '' }]);
    expect(readdirSync(folder).filter((name) => name.includes('PWN'))).toEqual([]);
    const lines = output.split('\n');
    for (const [i, label] of hostileLabels.entries()) expect(lines).toContain(`  ${label}: ${byName ? absentName[language] : letters[i]}`);
  });
});
