// Swift* against the ICU engine, both as the page runs them (WebAssembly through their adapters in
// Node): the same patterns over the same 1 MB mixed text (ASCII with two-, three- and four-byte
// characters, combining accents and emoji), every match found. Swift* runs twice: at the level of
// Unicode scalars (u), the level ICU matches at, and by whole Characters (its default). Prints
// the best of several rounds per case and the ratios to ICU, then Swift*'s module size and load
// time (compile + instantiate + _initialize).
//
//   node tools/bench/swift-icu.mjs   (needs build/engines/{swift,icu}.wasm and icu.dat)
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { bundledAdapter, mixedText } from './lib/engine-bench.mjs';

const top = new URL('../..', import.meta.url).pathname;
const out = join(top, 'build/bench');
const engines = join(top, 'build/engines');
mkdirSync(out, { recursive: true });
for (const file of ['swift.wasm', 'icu.wasm', 'icu.dat']) {
  if (!existsSync(join(engines, file))) {
    console.error(`swift bench: ${join(engines, file)} is missing; build the engines first (make engines)`);
    process.exit(1);
  }
}

// A decomposed accent and an emoji sequence join the usual words.
const text = mixedText(1 << 20, ['cafe\u0301', '👩‍💻']);

// Patterns that mean the same in both (w gives Swift* the simple word boundaries ICU has by default).
const cases = [
  ['words', '\\w+'],
  ['times', '\\d+:\\d+'],
  ['alternation', 'error|timeout|retry'],
  ['case-insensitive', '(?i)CAF[EÉ]'],
  ['letters between boundaries', '\\b\\p{L}+\\b'],
  ['lines', '[^\\n]*\\n'],
  ['every character', '.'],
  ['backreference', '(\\w)\\1'],
  ['lazy to a line end', '(?m)u.*?\\d$'],
];

const { SwiftRegex } = await bundledAdapter(top, out, 'engines/swift/swift.ts', 'swift');
const { IcuRegex } = await bundledAdapter(top, out, 'engines/icu/icu.ts', 'icu');
const swiftBytes = readFileSync(join(engines, 'swift.wasm'));
const icu = await IcuRegex.load(readFileSync(join(engines, 'icu.wasm')), readFileSync(join(engines, 'icu.dat')));

let load = Infinity;
let swift;
for (let round = 0; round < 5; round++) {
  const started = performance.now();
  swift = await SwiftRegex.load(swiftBytes);
  load = Math.min(load, performance.now() - started);
}

// The run the matching worker makes for the page: packed where the adapter can.
function best(engine, pattern, flags) {
  const request = { flavor: engine instanceof SwiftRegex ? 'swift' : 'icu', source: pattern, flags: flags.includes('g') ? flags : flags + 'g', text };
  let time = Infinity;
  let count = 0;
  for (let round = 0; round < 5; round++) {
    const started = performance.now();
    const result = engine.runPacked ? engine.runPacked(request, 1_000_000) : engine.run(request, 1_000_000);
    if (!result.ok) throw new Error(result.error);
    count = result.matches.count ?? result.matches.length;
    time = Math.min(time, performance.now() - started);
  }
  return { time, count };
}

console.log(`Swift* against ICU over ${(new TextEncoder().encode(text).length / 1048576).toFixed(2)} MB (best of 5, ms)`);
console.log('case                         ICU   Swift* u  ratio   Swift*  ratio   matches (ICU / u / Characters)');
let worstScalar = 0;
let worstCharacter = 0;
for (const [name, pattern] of cases) {
  const a = best(icu, pattern, 'g');
  const b = best(swift, pattern, 'guw');
  const c = best(swift, pattern, 'gw');
  worstScalar = Math.max(worstScalar, b.time / a.time);
  worstCharacter = Math.max(worstCharacter, c.time / a.time);
  console.log(
    `${name.padEnd(26)} ${a.time.toFixed(1).padStart(6)} ${b.time.toFixed(1).padStart(9)} ${(b.time / a.time).toFixed(2).padStart(6)}` +
      ` ${c.time.toFixed(1).padStart(8)} ${(c.time / a.time).toFixed(2).padStart(6)}   ${a.count} / ${b.count} / ${c.count}`,
  );
}
console.log(`worst ratio: ${worstScalar.toFixed(2)} with u (target 1.5), ${worstCharacter.toFixed(2)} by Characters (target 3)`);
console.log(`swift.wasm: ${statSync(join(engines, 'swift.wasm')).size} bytes, load ${load.toFixed(1)} ms (target 50 ms)`);
