import { bench, describe } from 'vitest';
import { jscPath, runInJsc } from '../jsc';
import { parsePattern } from '../../flavors/parse';
import { analyse, benchCases, flat } from './explain/cases';
import { explainPattern } from '../../workbench/explain/explain';
import { explainReplacement } from '../../workbench/explain/replacement';
import { runOrder } from '../../flavors/registry';
import { eachRow } from '../../workbench/explain/rows';
import { titleLookup } from '../../workbench/explain/titles';

// One keystroke's analysis (parse, lint, backtracking warnings, explanation): a 200-character
// pattern should cost under 1 ms, 20,000 characters under 50 ms, and 200,000 units nested
// 100,000 deep under 300 ms, without an error.
describe('analysis and explanation, Node', () => {
  for (const { name, pattern } of benchCases) {
    bench(name, () => {
      analyse(pattern);
    });
  }
});

// The diagram's titles: one lookup per row of the 20,000-character pattern's explanation.
describe('diagram titles, Node', () => {
  const { pattern } = benchCases[1];
  const rows = explainPattern(parsePattern(pattern, '', 'pcre2'), '', 'pcre2', pattern);
  const spans = [...eachRow(rows)].map(({ row }) => [row.start, row.end] as const);
  bench(`index and ${spans.length} lookups, 20,000 characters`, () => {
    const title = titleLookup(rows);
    for (const [start, end] of spans) title(start, end);
  });
});

// The replacement's rows as each keystroke in the replacement remakes them: a 2,000-unit template
// of references, escapes and text in each flavor's template syntax, the escapes switch off and on.
describe('replacement explanation, Node', () => {
  const piece = String.raw`<$1>\1%1$&\n$$ \g<2>${'$'}{2}&\t`;
  const template = flat(piece.repeat(Math.ceil(2_000 / piece.length)).slice(0, 2_000));
  const groups = [{ number: 1 }, { number: 2, name: 'two' }];
  for (const escapes of [false, true]) {
    bench(`all ${runOrder.length} flavors, 2,000 units, escapes ${escapes ? 'on' : 'off'}`, () => {
      for (const flavor of runOrder) explainReplacement(template, groups, escapes, flavor);
    });
  }
});

// The same in JavaScriptCore, the web view's engine, through Debian's jsc shell.
if (jscPath) {
  const figures = runInJsc<Record<string, { median: number; max: number; runs: number }>>(
    new URL('./explain/jsc-entry.ts', import.meta.url).pathname,
  );
  for (const [name, { median, max, runs }] of Object.entries(figures)) {
    console.log(`explain: analysis and explanation in JavaScriptCore, ${name}: median ${median.toFixed(3)} ms, slowest ${max.toFixed(3)} ms over ${runs} runs`);
  }
} else console.log('explain: JavaScriptCore figures skipped (no jsc shell)');
