import { bench, describe } from 'vitest';
import { jscPath, runInJsc } from '../jsc';
import { Pcre2Regex } from '../../engines/pcre2/pcre2';
import { builtModule } from '../../engines/wasm/built-module';
import { recordLimit, stepsFromTrace } from '../../engines/debug/pcre2-steps';

// PCRE2's trace of 150,000 records (a catastrophic pattern) with its conversion to steps: under 100 ms.
describe('PCRE2 trace to steps, Node', async () => {
  const engine = await Pcre2Regex.load(builtModule('pcre2.wasm'));
  bench('(a+)+b over 40 "a"s, 150,000 records traced and turned into steps', () => {
    const trace = engine.trace('(a+)+b', '', 'a'.repeat(40), recordLimit, false);
    stepsFromTrace('(a+)+b', trace);
  });
});

// The stepper to its limit of 300,000 steps in JavaScriptCore: under 300 ms; the heap it keeps
// under 64 MB with 1 and with 500 groups; the engine check's 41 cases under 1.5 s.
if (jscPath) {
  const figures = runInJsc<Record<string, Record<string, number>>>(new URL('./debugger-jsc.entry.ts', import.meta.url).pathname);
  for (const [name, values] of Object.entries(figures)) {
    console.log(`debugger in JavaScriptCore, ${name}: ${Object.entries(values).map(([key, value]) => `${key} ${Number.isInteger(value) ? value : value.toFixed(2)}`).join(', ')}`);
  }
} else console.log('debugger: JavaScriptCore figures skipped (no jsc shell)');
