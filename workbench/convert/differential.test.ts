// Conversion checked against real engines: a pattern complete in one flavor, converted to another
// without a single note, must find the same matches and groups in the other flavor's engine on
// example strings and probe texts. JavaScript runs in Node and again in JavaScriptCore (`jsc`,
// the program's web view); PCRE2 runs as the program's WebAssembly module.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { jscPath, runInJsc } from '../../tools/jsc';
import type { RunResult } from '../../engines/contract';
import { runJavaScriptFlavor } from '../../engines/javascript/run';
import { Pcre2Regex } from '../../engines/pcre2/pcre2';
import type { FlavorId } from '../../flavors/registry';
import { differentialCases, foundText, type DifferentialCase } from './differential-cases';

const modulePath = fileURLToPath(new URL('../../build/engines/pcre2.wasm', import.meta.url));
let pcre2: Pcre2Regex;
beforeAll(async () => {
  if (!existsSync(modulePath)) throw new Error(`${modulePath} is missing: build the engines first (make engines)`);
  pcre2 = await Pcre2Regex.load(readFileSync(modulePath));
});

const run = (flavor: FlavorId, source: string, flags: string, text: string): RunResult =>
  flavor === 'javascript'
    ? runJavaScriptFlavor({ flavor, source, flags, text }, 1000, false)
    : pcre2.run({ flavor, source, flags, text }, 1000);

const directions = [
  ['javascript', 'pcre2', 11],
  ['pcre2', 'javascript', 12],
] as const;

/** The cases whose source compiles in its engine, with each engine's answer per string. */
function compiledCases(): { cases: DifferentialCase[]; refused: string[] } {
  const cases: DifferentialCase[] = [];
  const refused: string[] = [];
  for (const [from, to, seed] of directions) {
    for (const c of differentialCases(from, to, seed, 4000, 40)) {
      if (!run(from, c.source, c.flags, '').ok) continue;
      const target = run(to, c.result, c.resultFlags, '');
      if (!target.ok) refused.push(`${from}→${to} ${JSON.stringify(c.source)} /${c.flags} → ${JSON.stringify(c.result)} /${c.resultFlags}: ${target.error}`);
      else cases.push(c);
    }
  }
  return { cases, refused };
}

describe('converted patterns in real engines', () => {
  let cases: DifferentialCase[] = [];

  it('writes no note-free conversion that the target engine refuses', () => {
    const found = compiledCases();
    cases = found.cases;
    expect(cases.length).toBeGreaterThan(500);
    expect(found.refused.slice(0, 10)).toEqual([]);
  });

  it('finds the same matches and groups in both engines', () => {
    const differences: string[] = [];
    for (const c of cases) {
      for (const text of c.strings) {
        const here = foundText(run(c.from, c.source, c.flags, text));
        const there = foundText(run(c.to, c.result, c.resultFlags, text));
        if (here !== there) {
          differences.push(`${c.from}→${c.to} ${JSON.stringify(c.source)} /${c.flags} → ${JSON.stringify(c.result)} /${c.resultFlags} on ${JSON.stringify(text)}: ${here} ≠ ${there}`);
          break;
        }
      }
    }
    expect(differences.slice(0, 10)).toEqual([]);
  });

  it.skipIf(!jscPath)('finds the same matches when JavaScript runs in JavaScriptCore', () => {
    // Each case's JavaScript side, run in jsc; PCRE2's side answers here.
    const jsSide = cases.map((c) =>
      c.from === 'javascript' ? { source: c.source, flags: c.flags, strings: c.strings } : { source: c.result, flags: c.resultFlags, strings: c.strings },
    );
    const folder = mkdtempSync(join(tmpdir(), 'glimmet-convert-'));
    try {
      const entry = join(folder, 'entry.ts');
      const runModule = fileURLToPath(new URL('../../engines/javascript/run.ts', import.meta.url));
      writeFileSync(
        entry,
        `import { runJavaScriptFlavor } from ${JSON.stringify(runModule)};
declare const print: (text: string) => void;
const cases: { source: string; flags: string; strings: string[] }[] = ${JSON.stringify(jsSide)};
print(JSON.stringify(cases.map((c) => c.strings.map((text) => {
  const result = runJavaScriptFlavor({ flavor: 'javascript', source: c.source, flags: c.flags, text }, 1000, false);
  if (!result.ok) return 'error';
  return result.matches.map((m) => m.start + '-' + m.end + m.groups.map((g) => ' ' + g.index + ':' + g.start + '-' + g.end).join('')).join(' | ');
}))));
`,
      );
      const inJsc = runInJsc<string[][]>(entry);
      const differences: string[] = [];
      cases.forEach((c, i) => {
        const pcre2Side = c.from === 'pcre2' ? { source: c.source, flags: c.flags } : { source: c.result, flags: c.resultFlags };
        c.strings.forEach((text, j) => {
          const other = foundText(run('pcre2', pcre2Side.source, pcre2Side.flags, text));
          if (inJsc[i][j] !== other && differences.length < 10) {
            differences.push(`${c.from}→${c.to} ${JSON.stringify(c.source)} /${c.flags} on ${JSON.stringify(text)}: jsc ${inJsc[i][j]} ≠ PCRE2 ${other}`);
          }
        });
      });
      expect(differences).toEqual([]);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
