// RE2 and ICU in WebAssembly against Debian's native libre2 and libicu, side by side: the same
// patterns over the same 1 MB mixed text (ASCII with two-, three- and four-byte characters),
// through the page's adapters in Node (a whole run: copying in, matching, the match records,
// the replaced text) and through a small C++ harness built here. Prints the best of several
// rounds per case, the floor (the engine's own search in the module alone, lib/floors.mjs), the
// ratios, each module's size and load time, and how long one unit of ICU's time limit takes in
// the module and natively.
//
//   node tools/bench/re2-icu-native.mjs      (needs build/engines/re2.wasm, icu.wasm, icu.dat)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as esbuild from 'esbuild';
import { ratioColumns, unsettledNote, warmUntilSettled } from './lib/engine-bench.mjs';
import { floorTime } from './lib/floors.mjs';
import { printEngineFigure } from './lib/figures.mjs';

const top = new URL('../..', import.meta.url).pathname;
const out = join(top, 'build/bench');
const engines = join(top, 'build/engines');
mkdirSync(out, { recursive: true });
for (const file of ['re2.wasm', 'icu.wasm', 'icu.dat']) {
  if (!existsSync(join(engines, file))) {
    console.error(`re2/icu bench: ${join(engines, file)} is missing; build the engines first (make engines)`);
    process.exit(1);
  }
}

const harness = join(out, 're2-icu-native');
const libraries = spawnSync('pkg-config', ['--cflags', '--libs', 're2', 'icu-i18n', 'icu-uc'], { encoding: 'utf8' }).stdout.trim().split(/\s+/);
const built = spawnSync('g++', ['-O2', '-std=c++17', '-o', harness, join(top, 'tools/bench/re2-icu-native.cc'), ...libraries], { stdio: 'inherit' });
if (built.status !== 0) process.exit(1);
const version = (name) => spawnSync('pkg-config', ['--modversion', name], { encoding: 'utf8' }).stdout.trim();

async function adapter(entry, name) {
  const file = join(out, `${name}-adapter.mjs`);
  await esbuild.build({ entryPoints: [join(top, entry)], outfile: file, bundle: true, format: 'esm', platform: 'neutral', logLevel: 'warning' });
  return import(file);
}
const { Re2Regex } = await adapter('engines/re2/re2.ts', 're2');
const { IcuRegex, icuTimeLimit } = await adapter('engines/icu/icu.ts', 'icu');

// A deterministic text of about `length` characters: log-like lines with accented words, CJK and emoji.
function mixedText(length) {
  let seed = 0x2545f491;
  const next = (n) => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  const words = ['user', 'request', 'error', 'timeout', 'café', 'naïve', 'Straße', '東京', 'ошибка', 'retry', '😀', 'value'];
  const lines = [];
  let size = 0;
  while (size < length) {
    let line = `2026-12-${String(1 + next(28)).padStart(2, '0')} ${String(next(24)).padStart(2, '0')}:${String(next(60)).padStart(2, '0')} `;
    const count = 3 + next(6);
    for (let k = 0; k < count; k++) line += words[next(words.length)] + (next(9) === 0 ? `${next(1000)} ` : ' ');
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n') + '\n';
}

const text = mixedText(1 << 20);
const cases = [
  { name: 'literal', pattern: 'error', flags: 'g' },
  { name: 'class + quantifier', pattern: '[a-z]+\\d+', flags: 'g' },
  { name: 'alternation, groups', pattern: '(error|timeout|retry) (\\w+)', flags: 'g' },
  { name: 'global replacement', pattern: '(\\d\\d):(\\d\\d)', flags: 'g', replacement: { re2: '\\2h\\1', icu: '$2h$1' } },
];
const rounds = 7;

function utf8File(name, value) {
  const path = join(out, name);
  writeFileSync(path, value, 'utf8');
  return path;
}
function utf16File(name, value) {
  const path = join(out, name);
  writeFileSync(path, Buffer.from(value, 'utf16le'));
  return path;
}

function native(engine, pattern, flags, replacement, extra = []) {
  const file = engine === 're2' ? utf8File : utf16File;
  const args = [engine, file('pattern', pattern), file('text', text), flags, String(rounds), replacement === undefined ? '' : file('replacement', replacement), ...extra];
  const ran = spawnSync(harness, args, { encoding: 'utf8' });
  if (ran.status !== 0) throw new Error(ran.stderr);
  const [ms, matches] = ran.stdout.trim().split(' ').map(Number);
  return { ms, matches };
}

// The run the matching worker makes for the page: packed where the adapter can.
const runOf = (engine, request) => (engine.runPacked ? engine.runPacked(request, 1_000_000) : engine.run(request, 1_000_000));
const matchCount = (result) => result.matches.count ?? result.matches.length;

function timed(engine, flavor, pattern, flags, replacement, subject = text) {
  let best = Infinity;
  let result;
  for (let round = 0; round < rounds; round++) {
    const started = performance.now();
    result = runOf(engine, { flavor, source: pattern, flags, text: subject, replacement });
    best = Math.min(best, performance.now() - started);
  }
  return { ms: best, result };
}

const loadStarted = performance.now();
const re2 = await Re2Regex.load(readFileSync(join(engines, 're2.wasm')));
const re2Load = performance.now() - loadStarted;
const icuStarted = performance.now();
const icu = await IcuRegex.load(readFileSync(join(engines, 'icu.wasm')), readFileSync(join(engines, 'icu.dat')));
const icuLoad = performance.now() - icuStarted;

const pad = (value, width) => String(value).padStart(width);
for (const [engine, flavor, label, size, load, nativeVersion] of [
  [re2, 're2', 'RE2', statSync(join(engines, 're2.wasm')).size, re2Load, `libre2 ${version('re2')}`],
  [icu, 'icu', 'ICU', statSync(join(engines, 'icu.wasm')).size + statSync(join(engines, 'icu.dat')).size, icuLoad, `libicu ${version('icu-i18n')}`],
]) {
  console.log(`${label} bench: module ${size} bytes${flavor === 'icu' ? ' with its data' : ''}, loaded (compile + instantiate + _initialize${flavor === 'icu' ? ' + data' : ''}) in ${load.toFixed(1)} ms; native ${nativeVersion}; ${text.length} characters`);
  console.log(`${'case'.padEnd(22)}${pad('matches', 9)}${pad('native ms', 11)}${pad('floor ms', 10)}${pad('wasm ms', 10)}${pad('ratio', 8)}${pad('floor', 8)}`);
  for (const test of cases) {
    const replacement = test.replacement?.[flavor];
    const request = { flavor, source: test.pattern, flags: test.flags, text, replacement };
    const warm = warmUntilSettled(() => runOf(engine, request));
    const theirs = native(flavor, test.pattern, test.flags, replacement, flavor === 'icu' ? [String(icuTimeLimit)] : []);
    const ours = timed(engine, flavor, test.pattern, test.flags, replacement);
    if (!ours.result.ok) throw new Error(ours.result.error);
    const found = replacement === undefined ? matchCount(ours.result) : ours.result.replaced.count;
    if (found !== theirs.matches) throw new Error(`${label} ${test.name}: the module found ${found} matches, native ${theirs.matches}`);
    const timedFloor = floorTime(flavor, engine, () => runOf(engine, request), (once) => warmUntilSettled(once), rounds);
    const floor = timedFloor.floor;
    ours.ms = Math.min(ours.ms, timedFloor.module);
    console.log(`${test.name.padEnd(22)}${pad(found, 9)}${pad(theirs.ms.toFixed(2), 11)}${pad(floor.toFixed(2), 10)}${pad(ours.ms.toFixed(2), 10)}${ratioColumns(ours.ms, floor, theirs.ms)}${unsettledNote(warm)}`);
    printEngineFigure(label, test.name, theirs.ms, ours.ms, floor);
  }
}

// ICU's time limit: how long a runaway match runs before ICU stops it, per unit of the limit.
const runaway = { pattern: '(a+)+b', subject: 'a'.repeat(40) };
const moduleRunaway = timed(icu, 'icu', runaway.pattern, '', undefined, runaway.subject);
writeFileSync(join(out, 'runaway.u16'), Buffer.from(runaway.subject, 'utf16le'));
const nativeRunaway = spawnSync(harness, ['icu', utf16File('pattern', runaway.pattern), join(out, 'runaway.u16'), '', '1', '', String(icuTimeLimit)], { encoding: 'utf8' });
const nativeMs = Number(nativeRunaway.stdout.trim().split(' ')[0]);
console.log(
  `ICU time limit ${icuTimeLimit} units: the module stops a runaway match after ${moduleRunaway.ms.toFixed(0)} ms ` +
    `(${(moduleRunaway.ms / icuTimeLimit).toFixed(3)} ms per unit), native ICU after ${nativeMs.toFixed(0)} ms (${(nativeMs / icuTimeLimit).toFixed(3)} ms per unit)`,
);
