// Runs the generated code of every language whose toolchain is here and compares what it prints
// with what the workbench's own engine answers for the same pattern, text and replacement.

import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import type { RunResult } from '../../engines/contract';
import { flavorOf } from '../../flavors/registry';
import { parsePattern } from '../../flavors/parse';
import { generateCode } from '../../workbench/code/generate';
import { codeWriters } from '../../workbench/code/generate';
import { casesFor, literalTexts, type RunCase } from './cases';
import { drivers, programFolder, separator, type Block, type Driver } from './languages';
import { workbenchRunner } from './workbench';

const top = fileURLToPath(new URL('../..', import.meta.url));
const counts: string[] = [];

afterAll(() => {
  console.log(['Generated code run per language:', ...counts].join('\n  '));
});

function offsetIn(text: string, utf16: number, unit: Driver['unit']): number {
  const before = text.slice(0, utf16);
  if (unit === 'utf16') return utf16;
  if (unit === 'codepoint') return [...before].length;
  return Buffer.byteLength(before, 'utf8');
}

function findLines(driver: Driver, c: RunCase, result: RunResult): string {
  if (!result.ok) throw new Error(result.error);
  const groups = parsePattern(c.pattern, c.flags, driver.flavor).groups;
  const lines: string[] = [];
  for (const m of result.matches) {
    const matched = c.text.slice(m.start, m.end);
    if (languageOf(driver) === 'shell') {
      if (matched !== '') lines.push(matched);
      continue;
    }
    const at = offsetIn(c.text, m.start, driver.unit);
    lines.push(`${matched} at ${languageOf(driver) === 'php' ? 'byte ' : ''}${at}`);
    for (const g of groups) {
      const span = m.groups.find((s) => s.index === g.number);
      if (!span && driver.unset === null) continue;
      lines.push(`  ${g.name ?? g.number}: ${span ? c.text.slice(span.start, span.end) : driver.unset}`);
    }
  }
  return lines.map((l) => l + '\n').join('');
}

const languageOf = (driver: Driver): string => driver.language ?? driver.id;

/** Languages that stop after the first match without g; all others list every match. */
const followsGlobal = new Set(['c', 'shell', 'lua']);

const hasTool = (tool: string) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

for (const driver of drivers) {
  describe(driver.id, () => {
    // A language whose toolchain the machine may lack (the .NET SDK) is skipped without it.
    const lacking = driver.optional ? driver.tools.filter((tool) => !hasTool(tool)) : [];
    if (lacking.length > 0) counts.push(`${driver.id}: not run, no ${lacking.join(', ')} on PATH`);
    it.skipIf(lacking.length > 0)('runs as the workbench answers', async () => {
      for (const tool of driver.tools) {
        expect(hasTool(tool), `${tool} is needed to run the ${driver.id} code (tools/install-deps.sh installs it)`).toBe(true);
      }
      const language = languageOf(driver);
      const str = codeWriters[language].str;
      const blocks: Block[] = [];
      const expected: string[] = [];
      const what: string[] = [];
      for (const text of literalTexts) {
        if (driver.cannotCarry?.test(text)) continue;
        blocks.push({ kind: 'echo', language, imports: [], body: [], text: str(text) });
        expected.push(text + '\n');
        what.push(`literal ${JSON.stringify(text)}`);
      }
      const run = await workbenchRunner(driver.flavor);
      const flagLetters = flavorOf(driver.flavor).flags.map(([letter]) => letter).join('');
      const cases = casesFor(driver.family, flagLetters);
      let skipped = 0;
      let known = 0;
      for (const c of cases) {
        if (!run) {
          skipped += 3;
          continue;
        }
        const request = { flavor: driver.flavor, pattern: c.pattern, flags: c.flags, replacement: c.replacement, replacementEscapes: c.escapes ?? false, text: c.text };
        const base = { source: c.pattern, text: c.text };
        const plain = run({ ...base, flags: c.flags.replace('g', '') });
        const every = run({ ...base, flags: followsGlobal.has(language) || c.flags.includes('g') ? c.flags : 'g' + c.flags });
        const replaced = run({ ...base, flags: c.flags, replacement: c.replacement, replacementEscapes: c.escapes ?? false });
        if (!plain.ok || !every.ok || !replaced.ok) {
          skipped += 3;
          continue;
        }
        const matched = plain.matches.length > 0;
        for (const kind of ['test', 'find', 'replace'] as const) {
          if (driver.knownDifferences?.[`${kind} ${c.name}`]) {
            known++;
            continue;
          }
          // The code as shown, which defines the text it searches.
          const code = generateCode(language, kind, request);
          blocks.push({ kind, language, imports: code.imports, body: code.body, text: '' });
          what.push(`${kind} ${c.name}: ${JSON.stringify(c.pattern)} on ${JSON.stringify(c.text)}`);
          if (kind === 'test') expected.push(language === 'shell' ? (matched ? 'matched\n' : '') : `${matched}\n`);
          else if (kind === 'find') expected.push(findLines(driver, c, every));
          else expected.push(replaced.replaced!.text + '\n');
        }
      }
      const output = (await driver.run(programFolder(top, driver.id), blocks)).split(separator + '\n');
      const wrong = expected.flatMap((e, i) => (output[i] === e ? [] : [`${what[i]}\n  printed ${JSON.stringify(output[i])}\n  expected ${JSON.stringify(e)}`]));
      const notes = [
        ...(skipped > 0 ? [`${skipped} skipped (the workbench’s ${driver.flavor} engine isn’t built here, or refuses the case)`] : []),
        ...(known > 0 ? [`${known} left out: ${Object.values(driver.knownDifferences ?? {}).join('; ')}`] : []),
      ];
      counts.push(`${driver.id}: ${blocks.length} blocks run${notes.map((n) => ', ' + n).join('')}`);
      expect(wrong).toEqual([]);
    });
  });
}
