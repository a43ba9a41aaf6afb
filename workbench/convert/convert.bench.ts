import { bench, describe } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import { convertPattern } from './index';

// A flavor switch converts the pattern while the user waits: a 200-character pattern should
// take under 1 ms between any two general flavors, a 20,000-character one under 50 ms. Every
// pair is timed once here and the slowest are printed; the three slowest of each size are
// then measured properly as benchmarks.
const r = String.raw;
const general: FlavorId[] = ['javascript', 'pcre2', 'go', 're2', 'icu', 'python', 'dotnet', 'java', 'rust', 'posix-ere', 'posix-bre'];
const typical = r`^(?<user>[\w.+-]+)@(?<host>(?:[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?\.)+[a-z]{2,})$|(\d{1,3})(?:\.\d{1,3}){3}(?::(\d+))?\b|(?:https?://[^\s/$.?#]+\.[^\s]*)|\p{Lu}\p{Ll}+\s*(?=\()`;
const chunk = r`(?:ab|c\d)+[x-z\-]\w*?(?<n1>é|\u00e9|[[:alpha:]])?\s$`.replace('n1', 'n');
const sizes: [string, string][] = [
  ['200 characters', typical.slice(0, 200)],
  ['20,000 characters', (chunk.replace('(?<n>', '(').repeat(Math.ceil(20_000 / chunk.length))).slice(0, 20_000)],
];

function median(pattern: string, from: FlavorId, to: FlavorId, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    convertPattern({ pattern, flags: 'gi', replacement: '$1-$2' }, from, to);
    times.push(performance.now() - started);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)];
}

for (const [size, pattern] of sizes) {
  const runs = pattern.length > 1000 ? 3 : 15;
  // One round first, so the engine's compiler has warmed up before anything is timed.
  for (const from of general) for (const to of general) median(pattern, from, to, 1);
  const timed = general
    .flatMap((from) => general.filter((to) => to !== from).map((to) => ({ from, to, ms: median(pattern, from, to, runs) })))
    .sort((a, b) => b.ms - a.ms);
  console.log(`convertPattern, ${size}: slowest pairs (median of ${runs})`);
  for (const { from, to, ms } of timed.slice(0, 8)) console.log(`  ${from} → ${to}: ${ms.toFixed(3)} ms`);
  console.log(`  fastest: ${timed.at(-1)!.from} → ${timed.at(-1)!.to}: ${timed.at(-1)!.ms.toFixed(3)} ms`);
  describe(`convertPattern, ${size}`, () => {
    for (const { from, to } of timed.slice(0, 3)) {
      bench(`${from} → ${to}`, () => {
        convertPattern({ pattern, flags: 'gi', replacement: '$1-$2' }, from, to);
      });
    }
  });
}

// The drivers of the flavors with a syntax of their own: a pattern in each such flavor (written
// by converting the PCRE2 one) converted to every other flavor. Pairs that take one hub step
// should stay under 1 ms at 200 characters and 50 ms at 20,000; chains of up to three rewrites
// (Vim to Lua: Vim → PCRE2 → JavaScript → Lua) under 2 ms and 150 ms.
const drivers: FlavorId[] = ['vim', 'ruby', 'perl', 'swift', 'emacs', 'vbscript', 'lua', 'cpp-ecmascript', 'cpp-extended'];
const everyFlavor: FlavorId[] = [...general, ...drivers.filter((f) => !general.includes(f)), 'cpp-basic', 'cpp-grep'];
// Two flavors that each take a driver (the C++ grammars included) make a chain of rewrites.
const ownDriver = (f: FlavorId) => drivers.includes(f) || f.startsWith('cpp-');
const chain = (from: FlavorId, to: FlavorId) => ownDriver(from) && ownDriver(to);
const driverSizes: [string, string][] = [
  ['200 characters', r`^(?:[a-z\d]+(?:\.[a-z\d]+)*)@(\w+)\.(?:com|org|net)$|(\d{1,3})(?:\.\d{1,3}){3}|\b[A-Z][a-z]+\s+[^\s,]+,?\s*(?:x|y|z)*?[[:alpha:]]+(a|b)\2$`.slice(0, 200)],
  ['20,000 characters', r`(?:ab|c\d)+[x-z\-]\w*?(é|[[:alpha:]])?\s$`.repeat(600).slice(0, 20_000)],
];
const inFlavor = (pattern: string, flavor: FlavorId) => convertPattern({ pattern, flags: 'g' }, 'pcre2', flavor).pattern;

function driverMedian(pattern: string, from: FlavorId, to: FlavorId, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    convertPattern({ pattern, flags: 'g', replacement: '$1-$2' }, from, to);
    times.push(performance.now() - started);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)];
}

for (const [size, pcre2Pattern] of driverSizes) {
  const runs = pcre2Pattern.length > 1000 ? 3 : 15;
  const sources = new Map(everyFlavor.map((f) => [f, inFlavor(pcre2Pattern, f)]));
  // One round first, so that nothing is timed before the engine's compiler has warmed up.
  for (const from of everyFlavor) for (const to of drivers) if (to !== from) driverMedian(sources.get(from)!, from, to, 1);
  const timed = everyFlavor
    .flatMap((from) =>
      everyFlavor
        .filter((to) => to !== from && (drivers.includes(from) || drivers.includes(to)))
        .map((to) => ({ from, to, ms: driverMedian(sources.get(from)!, from, to, runs) })),
    )
    .sort((a, b) => b.ms - a.ms);
  for (const [kind, rows] of [['one hub step', timed.filter((t) => !chain(t.from, t.to))], ['chains', timed.filter((t) => chain(t.from, t.to))]] as const) {
    console.log(`convertPattern through a driver, ${size}, ${kind}: slowest pairs (median of ${runs}, ${rows.length} pairs)`);
    for (const { from, to, ms } of rows.slice(0, 5)) console.log(`  ${from} → ${to}: ${ms.toFixed(3)} ms`);
  }
  describe(`convertPattern through a driver, ${size}`, () => {
    for (const { from, to } of timed.slice(0, 3)) {
      bench(`${from} → ${to}`, () => {
        convertPattern({ pattern: sources.get(from)!, flags: 'g', replacement: '$1-$2' }, from, to);
      });
    }
  });
}

// The worst repeat Lua has to write out: counts nested six deep, cut where the pattern would
// pass the longest a pattern may be.
const nestedCounts = '(?:'.repeat(6) + 'ab' + '){20}'.repeat(6);
console.log(`JavaScript → Lua, ${nestedCounts}: ${driverMedian(nestedCounts, 'javascript', 'lua', 9).toFixed(3)} ms (median of 9)`);
describe('JavaScript → Lua, repeats written out to the limit', () => {
  bench(nestedCounts, () => {
    convertPattern({ pattern: nestedCounts, flags: 'g' }, 'javascript', 'lua');
  });
});
