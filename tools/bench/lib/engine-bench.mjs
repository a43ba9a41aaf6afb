// What the engine benchmarks share: bundling a page adapter for Node, and a seeded ~1 MB text.
import { spawnSync } from 'node:child_process';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as esbuild from 'esbuild';
import { printEngineFigure } from './figures.mjs';
import { floorTime, hasFloor } from './floors.mjs';

/** Bundles the adapter at `entry` (from the checkout's `top`) into `out` and imports it. */
export async function bundledAdapter(top, out, entry, name) {
  const file = join(out, `${name}-adapter.mjs`);
  await esbuild.build({ entryPoints: [join(top, entry)], outfile: file, bundle: true, format: 'esm', platform: 'neutral', logLevel: 'warning' });
  return import(file);
}

/**
 * About `length` units of log-like lines: dates, words in several scripts (the common ones and
 * `extraWords`), numbers, an emoji now and then. The same seed always gives the same text.
 */
export function mixedText(length, extraWords = []) {
  let state = 0x1b873593;
  const next = (n) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return (state >>> 8) % n;
  };
  const words = ['error', 'timeout', 'retry', 'user', 'value', 'café', 'größe', 'ошибка', '東京', 'naïve', '🙂', 'cache', ...extraWords];
  let text = '';
  while (text.length < length) {
    text += `12-${10 + next(18)} ${10 + next(13)}:${10 + next(49)}`;
    for (let k = 2 + next(6); k > 0; k--) text += ` ${words[next(words.length)]}${next(7) === 0 ? next(500) : ''}`;
    text += '\n';
  }
  return text;
}

/**
 * About `length` units of a Debian package log as dpkg writes it (/var/log/dpkg.log): runs that
 * unpack and configure packages, each step a line, the `status` lines among them. The same length
 * always gives the same text.
 */
export function dpkgLog(length) {
  let state = 0x2545f491;
  const next = (n) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return (state >>> 8) % n;
  };
  const packages = [
    ['libc6', 'amd64', '2.36-9+deb12u', 4], ['libstdc++6', 'amd64', '12.2.0-14+deb12u', 1], ['python3-apt', 'amd64', '2.6.0+b', 1],
    ['linux-image-6.1.0-18-amd64', 'amd64', '6.1.76-', 1], ['ca-certificates', 'all', '20230311+deb12u', 1], ['fonts-dejavu-core', 'all', '2.37-', 6],
    ['libssl3', 'amd64', '3.0.15-1~deb12u', 1], ['gcc-12-base', 'amd64', '12.2.0-', 14], ['tzdata', 'all', '2024a-0+deb12u', 1],
    ['libglib2.0-0', 'amd64', '2.74.6-2+deb12u', 3], ['man-db', 'amd64', '2.11.2-', 2], ['x11-common', 'all', '1:7.7+', 23],
  ];
  let seconds = 0;
  const clock = () => {
    seconds += next(3);
    const day = 1 + Math.floor(seconds / 86_400) % 28;
    const time = seconds % 86_400;
    const two = (n) => String(n).padStart(2, '0');
    return `2024-05-${two(day)} ${two(Math.floor(time / 3600))}:${two(Math.floor(time / 60) % 60)}:${two(time % 60)}`;
  };
  const lines = [];
  let size = 0;
  const line = (rest) => {
    const text = `${clock()} ${rest}`;
    lines.push(text);
    size += text.length + 1;
  };
  while (size < length) {
    seconds += 3600 + next(86_400);
    const chosen = packages.filter(() => next(3) === 0);
    const versions = chosen.map(([, , base, patch]) => [`${base}${patch + next(3)}`, `${base}${patch + 3 + next(3)}`]);
    line('startup archives unpack');
    chosen.forEach(([name, arch], k) => {
      const [old, now] = versions[k];
      line(`upgrade ${name}:${arch} ${old} ${now}`);
      for (const [state, version] of [['half-configured', old], ['unpacked', old], ['half-installed', old], ['unpacked', now]]) line(`status ${state} ${name}:${arch} ${version}`);
    });
    line('startup packages configure');
    chosen.forEach(([name, arch], k) => {
      const now = versions[k][1];
      line(`configure ${name}:${arch} ${now} <none>`);
      for (const state of ['unpacked', 'half-configured', 'installed']) line(`status ${state} ${name}:${arch} ${now}`);
    });
    if (chosen.length > 0) {
      line('trigproc man-db:amd64 2.11.2-2 <none>');
      for (const state of ['triggers-pending', 'half-configured', 'installed']) line(`status ${state} man-db:amd64 2.11.2-2`);
    }
  }
  return `${lines.join('\n')}\n`;
}

/**
 * Runs `run` until its times settle, before a bench times it: V8 compiles a module with a fast
 * baseline compiler first and optimises its hot functions later, in the background, so on a busy
 * machine the first runs time the compiler. Settled is when the median of the last `window` runs
 * differs from that of the `window` runs before them by less than `tolerance`; at most `most`
 * runs or `budgetMs` milliseconds. Answers how many runs it took and whether the times settled.
 */
export function warmUntilSettled(run, { window = 5, tolerance = 0.05, most = 60, budgetMs = 20_000 } = {}) {
  const times = [];
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  const started = performance.now();
  while (times.length < most && performance.now() - started < budgetMs) {
    const began = performance.now();
    run();
    times.push(performance.now() - began);
    if (times.length >= 2 * window) {
      const last = median(times.slice(-window));
      const before = median(times.slice(-2 * window, -window));
      if (Math.abs(last - before) < tolerance * before) return { runs: times.length, settled: true };
    }
  }
  return { runs: times.length, settled: false };
}

/** The columns after a case's times: the whole run's ratio to native, and the floor's (see floors.mjs). */
export const ratioColumns = (module, floor, native) =>
  `${`${(module / native).toFixed(2)}×`.padStart(8)}${(floor === undefined ? '-' : `${(floor / native).toFixed(2)}×`).padStart(8)}`;

/** The note a bench prints beside a case whose warm-up did not settle. */
export const unsettledNote = (warm) => (warm.settled ? '' : `  (times still moving after ${warm.runs} warm-up runs)`);

/**
 * Runs each suite's cases through its module (best of `rounds`, after warm-up runs until its times
 * settle, see `warmUntilSettled`) and through
 * its native program (`natives[suite.key]`, called with the pattern's file, the text's file, the
 * rounds and, unless `suite.nativeReplacement` is false, the replacement's file; it prints its best
 * time in ms and its count), checks that both found as many matches, and prints the figures.
 * `suite.dialect` is handed to the engine's `run`; `suite.figureName`, when given, names the engine
 * in the summary's figures instead of `suite.name`. Beside each case's whole run it times the
 * floor, the engine's own search in the module alone (floors.mjs), where the engine has one.
 */
export async function benchAgainstNative({ suites, natives, text, out, engines, rounds = 5 }) {
  const file = (name, value) => {
    const path = join(out, name);
    writeFileSync(path, value, 'utf8');
    return path;
  };
  const textFile = file('mixed.txt', text);
  const pad = (value, width) => String(value).padStart(width);
  for (const suite of suites) {
    const modulePath = join(engines, `${suite.key}.wasm`);
    const Adapter = await suite.load();
    const bytes = readFileSync(modulePath);
    const started = performance.now();
    const engine = await Adapter.load(bytes);
    const loadMs = performance.now() - started;
    console.log(`${suite.name} bench: module ${statSync(modulePath).size} bytes, loaded (compile + instantiate + _initialize) in ${loadMs.toFixed(1)} ms; ${text.length} characters`);
    console.log(`${'case'.padEnd(22)}${pad('matches', 9)}${pad('native ms', 11)}${pad('floor ms', 10)}${pad('wasm ms', 10)}${pad('ratio', 8)}${pad('floor', 8)}`);
    for (const [name, pattern, replacement] of suite.cases) {
      const request = { flavor: suite.flavor, source: pattern, flags: 'g', text, replacement };
      // The run the matching worker makes for the page: packed where the adapter can.
      const run = () => (engine.runPacked ? engine.runPacked(request, 1_000_000, suite.dialect) : engine.run(request, 1_000_000, suite.dialect));
      const warm = warmUntilSettled(run);
      let best = Infinity;
      let result;
      for (let round = 0; round < rounds; round++) {
        const t0 = performance.now();
        result = run();
        best = Math.min(best, performance.now() - t0);
      }
      if (!result.ok) throw new Error(`${suite.name} ${name}: ${result.error}`);
      const args = [file('pattern', pattern), textFile, String(rounds)];
      if (replacement !== undefined && suite.nativeReplacement !== false) args.push(file('replacement', replacement));
      const ran = spawnSync(natives[suite.key], args, { encoding: 'utf8' });
      if (ran.status !== 0) throw new Error(`${suite.name} ${name}: native failed ${ran.stderr}`);
      const [nativeMs, nativeMatches] = ran.stdout.trim().split(' ').map(Number);
      const found = replacement === undefined ? (result.matches.count ?? result.matches.length) : result.replaced.count;
      if (found !== nativeMatches) throw new Error(`${suite.name} ${name}: the module found ${found} matches, native ${nativeMatches}`);
      const timed = hasFloor(suite.key) ? floorTime(suite.key, engine, run, (once) => warmUntilSettled(once), rounds) : undefined;
      const floor = timed?.floor;
      best = Math.min(best, timed?.module ?? Infinity);
      console.log(`${name.padEnd(22)}${pad(found, 9)}${pad(nativeMs.toFixed(2), 11)}${pad(floor?.toFixed(2) ?? '-', 10)}${pad(best.toFixed(2), 10)}${ratioColumns(best, floor, nativeMs)}${unsettledNote(warm)}`);
      printEngineFigure(suite.figureName ?? suite.name, name, nativeMs, best, floor);
    }
  }
}
