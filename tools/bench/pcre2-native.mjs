// PCRE2 in WebAssembly against native PCRE2, side by side: the same patterns over the same texts,
// through the page's adapter in Node and through Debian's libpcre2-16 (a small C harness built
// here), each iterating every match with PCRE2_NO_UTF_CHECK, or replacing every match. Prints the
// best of several rounds per case, the ratio, the module's size and its load time; then the same
// module in JavaScriptCore, the engine the program runs it in, against the same native figures.
//
//   node tools/bench/pcre2-native.mjs        (needs build/engines/pcre2.wasm: make engines)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as esbuild from 'esbuild';
import { bestModuleTime, pcre2Cases, warmUp } from './lib/pcre2-cases.mjs';
import { ratioColumns, warmUntilSettled } from './lib/engine-bench.mjs';
import { printEngineFigure } from './lib/figures.mjs';

const top = new URL('../..', import.meta.url).pathname;
const out = join(top, 'build/bench');
const modulePath = join(top, 'build/engines/pcre2.wasm');
mkdirSync(out, { recursive: true });
if (!existsSync(modulePath)) {
  console.error(`pcre2 bench: ${modulePath} is missing; build the engines first (make engines)`);
  process.exit(1);
}

// The native harness, against the system's PCRE2.
const harness = join(out, 'pcre2-native');
const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'libpcre2-16'], { encoding: 'utf8' }).stdout.trim().split(/\s+/).filter(Boolean);
const cc = spawnSync('cc', ['-O2', '-o', harness, join(top, 'tools/bench/pcre2-native.c'), ...flags], { stdio: 'inherit' });
if (cc.status !== 0) process.exit(1);
const nativeVersion = spawnSync('pkg-config', ['--modversion', 'libpcre2-16'], { encoding: 'utf8' }).stdout.trim();

// The adapter exactly as the page bundles it.
const adapterPath = join(out, 'pcre2-adapter.mjs');
await esbuild.build({ entryPoints: [join(top, 'engines/pcre2/pcre2.ts')], outfile: adapterPath, bundle: true, format: 'esm', platform: 'neutral', logLevel: 'warning' });
const { Pcre2Regex } = await import(adapterPath);

const cases = pcre2Cases();
const optionOf = { i: 0x8, m: 0x400, s: 0x20, x: 0x80 };
const UTF = 0x80000;
// The native harness, the module in Node and the module in JavaScriptCore take turns, a burst of
// rounds each, so that a busy machine's ups and downs fall on all three alike.
const bursts = 3;
const rounds = 4;
// Each burst starts jsc afresh, which optimises the module again in the background, for seconds
// in the case of PCRE2's matcher: its warm-up lasts 6 s, and on a busy machine the optimising can
// still be going on after that, so its bursts take more rounds.
const jscRounds = 8;

const loadStarted = performance.now();
const engine = await Pcre2Regex.load(readFileSync(modulePath));
const loadTime = performance.now() - loadStarted;

function utf16File(name, text) {
  const path = join(out, name);
  const bytes = Buffer.alloc(text.length * 2);
  for (let i = 0; i < text.length; i++) bytes.writeUInt16LE(text.charCodeAt(i), 2 * i);
  writeFileSync(path, bytes);
  return path;
}

// JavaScriptCore (Debian's jsc, the engine the program's page and its workers run in), when
// installed: the same adapter and cases bundled for its shell, which has no TextEncoder.
const jsc = ['/usr/bin/jsc', '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/jsc'].find((path) => existsSync(path));
const jscEntry = join(out, 'pcre2-jsc-entry.mjs');
const jscBundle = join(out, 'pcre2-jsc.mjs');
if (jsc) {
  writeFileSync(
    jscEntry,
    `import { Pcre2Regex } from ${JSON.stringify(join(top, 'engines/pcre2/pcre2.ts'))};
     import { bestModuleTime, pcre2Cases, warmUp } from ${JSON.stringify(join(top, 'tools/bench/lib/pcre2-cases.mjs'))};
     const [path, rounds] = globalThis.arguments;
     const engine = await Pcre2Regex.load(new Uint8Array(readFile(path, 'binary')));
     const cases = pcre2Cases();
     warmUp(engine, cases, () => preciseTime() * 1000, 6000);
     print(JSON.stringify(cases.map((test) => bestModuleTime(engine, test, Number(rounds), () => preciseTime() * 1000))));`,
  );
  const shim = 'globalThis.TextEncoder ??= class { encode() { throw new Error("no TextEncoder"); } }; globalThis.TextDecoder ??= class { decode() { throw new Error("no TextDecoder"); } };';
  await esbuild.build({ entryPoints: [jscEntry], outfile: jscBundle, bundle: true, format: 'esm', platform: 'neutral', banner: { js: shim }, logLevel: 'warning' });
}

warmUp(engine, cases);

const files = cases.map((test, k) => {
  let options = UTF;
  for (const letter of test.flags) options |= optionOf[letter] ?? 0;
  const template = test.template === undefined ? [] : [utf16File(`template-${k}.u16`, test.template)];
  return { text: utf16File(`text-${k}.u16`, test.text), pattern: utf16File(`pattern-${k}.u16`, test.pattern), options, template };
});
const best = cases.map(() => ({ native: Infinity, module: Infinity, jsc: Infinity, matches: 0 }));
for (let burst = 0; burst < bursts; burst++) {
  for (const [k, test] of cases.entries()) {
    const native = spawnSync(harness, [files[k].pattern, files[k].text, String(files[k].options), String(rounds), ...files[k].template], { encoding: 'utf8' });
    if (native.status !== 0) {
      console.error(native.stderr);
      process.exit(1);
    }
    const [nativeMs, nativeMatches] = native.stdout.trim().split(' ').map(Number);
    const module = bestModuleTime(engine, test, rounds, () => performance.now());
    if (module.matches !== nativeMatches) {
      console.error(`pcre2 bench: ${test.name}: the module found ${module.matches} matches, native PCRE2 ${nativeMatches}`);
      process.exit(1);
    }
    best[k].native = Math.min(best[k].native, nativeMs);
    best[k].module = Math.min(best[k].module, module.ms);
    best[k].matches = nativeMatches;
  }
  if (jsc) {
    const answer = spawnSync(jsc, ['-m', jscBundle, '--', modulePath, String(jscRounds)], { encoding: 'utf8', maxBuffer: 1 << 24 });
    if (answer.status !== 0) {
      console.error(`pcre2 bench: jsc failed: ${answer.stderr}${answer.stdout}`);
      process.exit(1);
    }
    const figures = JSON.parse(answer.stdout.trim().split('\n').pop());
    for (const [k, figure] of figures.entries()) {
      if (figure.matches !== best[k].matches) {
        console.error(`pcre2 bench: ${cases[k].name}: the module in JavaScriptCore found ${figure.matches} matches, native PCRE2 ${best[k].matches}`);
        process.exit(1);
      }
      best[k].jsc = Math.min(best[k].jsc, figure.ms);
    }
  }
}

const rows = [];
for (const [k, test] of cases.entries()) {
  // A whole run as the matching worker does it for the page (the subject copied in when it is not
  // the last run's, packed as found), every match found as the floor finds them: after the first
  // round, repeated runs over one text, once their times settle.
  const run = () => engine.runPacked({ flavor: 'pcre2', source: test.pattern, flags: test.flags + 'g', text: test.text, replacement: test.template }, 1_000_000);
  warmUntilSettled(run);
  let runBest = Infinity;
  for (let round = 0; round < bursts * rounds; round++) {
    const started = performance.now();
    const result = run();
    runBest = Math.min(runBest, performance.now() - started);
    if (!result.ok) throw new Error(result.error);
  }
  rows.push({ name: test.name, chars: test.text.length, matches: best[k].matches, nativeMs: best[k].native, moduleMs: best[k].module, runMs: runBest, jscMs: best[k].jsc });
}

const pad = (value, width) => String(value).padStart(width);
console.log(`PCRE2 bench: module ${statSync(modulePath).size} bytes, loaded (compile + instantiate + _initialize) in ${loadTime.toFixed(1)} ms; native libpcre2-16 ${nativeVersion}, interpreter`);
console.log('PCRE2 bench: target ratio ≤ 1.5× on each case');
// The floor is the module's own iteration (its batches of offsets, nothing made per match), or its
// replacement with nothing read out; the whole run adds what the page gets: the copy in, the
// packed matches, the replaced text.
console.log(`${'case'.padEnd(20)}${pad('chars', 10)}${pad('matches', 9)}${pad('native ms', 11)}${pad('floor ms', 10)}${pad('run ms', 10)}${pad('ratio', 8)}${pad('floor', 8)}`);
for (const row of rows) {
  console.log(
    `${row.name.padEnd(20)}${pad(row.chars, 10)}${pad(row.matches, 9)}${pad(row.nativeMs.toFixed(2), 11)}${pad(row.moduleMs.toFixed(2), 10)}` +
      `${pad(row.runMs.toFixed(2), 10)}${ratioColumns(row.runMs, row.moduleMs, row.nativeMs)}`,
  );
  printEngineFigure('PCRE2', row.name, row.nativeMs, row.runMs, row.moduleMs);
}
if (jsc) {
  console.log('PCRE2 bench in JavaScriptCore (jsc): the same module and cases, against the same native figures');
  console.log(`${'case'.padEnd(20)}${pad('native ms', 11)}${pad('jsc ms', 10)}${pad('ratio', 7)}`);
  for (const row of rows) {
    console.log(`${row.name.padEnd(20)}${pad(row.nativeMs.toFixed(2), 11)}${pad(row.jscMs.toFixed(2), 10)}${pad((row.jscMs / row.nativeMs).toFixed(2) + '×', 7)}`);
  }
} else {
  console.log('PCRE2 bench in JavaScriptCore (jsc): jsc is not installed');
}
