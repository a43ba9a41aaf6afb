// The Go, Rust and Python engines against the same code run natively, side by side: Go's regexp
// (core.go) and the regex crate (core.rs) built for this machine by the same Debian toolchains,
// and the Python helper on the machine's python3 (3.11) against the Pyodide pack's CPython. Same
// patterns over the same 1 MB mixed text: a literal, classes, an alternation with groups, and a
// global replacement; every match is found. Prints the best of several rounds per case, its
// floor and the ratios, the modules' sizes and their load times in Node. The floor is the
// engine's own search in WebAssembly with nothing around it: for Rust the glue's plain search
// export (lib/floors.mjs); for Go core.go's search timed inside a Go WebAssembly program of its
// own (the native harness built for GOOS=js, run by Go's wasm_exec_node.js, collecting garbage
// between searches as the engine's program collects between calls); for Python the
// helper's search timed inside the Pyodide runtime, as it is timed in the machine's python3.
//
//   node tools/bench/go-rust-python-native.mjs        (needs build/engines: make engines)
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as esbuild from 'esbuild';
import { ratioColumns, unsettledNote, warmUntilSettled } from './lib/engine-bench.mjs';
import { bestOf, floorTime } from './lib/floors.mjs';
import { printEngineFigure } from './lib/figures.mjs';

const top = new URL('../..', import.meta.url).pathname;
const out = join(top, 'build/bench');
const rounds = 5;
mkdirSync(out, { recursive: true });
for (const file of ['go.wasm', 'rust.wasm']) {
  if (!existsSync(join(top, 'build/engines', file))) {
    console.error(`go/rust/python bench: build/engines/${file} is missing; build the engines first (make engines)`);
    process.exit(1);
  }
}

function build(name, files, command, env = {}) {
  const folder = join(out, `${name}-src`);
  for (const [to, from] of Object.entries(files)) {
    mkdirSync(join(folder, to, '..'), { recursive: true });
    copyFileSync(join(top, from), join(folder, to));
  }
  const built = spawnSync(command[0], command.slice(1), { cwd: folder, stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, ...env } });
  if (built.status !== 0) process.exit(1);
}
const goNative = join(out, 'go-native');
build('go-native', { 'core.go': 'engines/go/core.go', 'main.go': 'tools/bench/go-native.go' },
  ['/usr/lib/go-1.19/bin/go', 'build', '-o', goNative, 'core.go', 'main.go'], { GOROOT: '/usr/lib/go-1.19', GO111MODULE: 'off', CGO_ENABLED: '0' });
// The same harness for GOOS=js, built as the engine's module is.
const goFloor = join(out, 'go-floor.wasm');
build('go-floor', { 'core.go': 'engines/go/core.go', 'main.go': 'tools/bench/go-native.go' },
  ['/usr/lib/go-1.19/bin/go', 'build', '-trimpath', '-ldflags=-s -w', '-o', goFloor, 'core.go', 'main.go'],
  { GOROOT: '/usr/lib/go-1.19', GO111MODULE: 'off', CGO_ENABLED: '0', GOOS: 'js', GOARCH: 'wasm' });
const rustNative = join(out, 'rust-native');
build('rust-native', {
  'Cargo.toml': 'tools/differential/rust/Cargo.toml', 'src/main.rs': 'tools/bench/rust-native.rs',
  'src/core.rs': 'engines/rust/src/core.rs', '.cargo/config.toml': 'engines/rust/.cargo/config.toml',
}, ['sh', '-c', `CARGO_HOME="$PWD/cargo-home" /usr/bin/cargo build --quiet --offline --release && cp target/release/harness ${rustNative}`],
{ RUSTC: '/usr/bin/rustc', GLIMMET_REGEX_VERSION: '1.7.1' });

// The adapters exactly as the page bundles them.
const adapters = join(out, 'go-rust-python-adapters.mjs');
writeFileSync(join(out, 'go-rust-python-entry.ts'), [
  `export { GoRegex } from '${top}engines/go/go';`,
  `export { RustRegex } from '${top}engines/rust/rust';`,
  `export { PythonRe, startPyodide } from '${top}engines/python/python';`,
  `export { pythonHelper } from '${top}engines/python/python-helper';`,
].join('\n'));
await esbuild.build({ entryPoints: [join(out, 'go-rust-python-entry.ts')], outfile: adapters, bundle: true, format: 'esm', platform: 'node', logLevel: 'warning' });
const { GoRegex, RustRegex, PythonRe, startPyodide, pythonHelper } = await import(adapters);

// About 1 MB of mixed text: log-like lines with words, numbers, some accented and astral text.
function mixedText(size) {
  let seed = 0x2545f491;
  const next = (n) => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  const words = ['user', 'request', 'error', 'timeout', 'café', 'naïve', 'retry', 'closed', 'value', 'Straße', 'ключ', '😀'];
  const lines = [];
  let length = 0;
  while (length < size) {
    let line = `2026-12-${String(1 + next(28)).padStart(2, '0')} ${String(next(24)).padStart(2, '0')}:${String(next(60)).padStart(2, '0')} `;
    for (let k = 3 + next(6); k > 0; k--) line += words[next(words.length)] + (next(7) === 0 ? ` ${next(10000)} ` : ' ');
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join('\n') + '\n';
}
const text = mixedText(1 << 20);
const textFile = join(out, 'mixed-1mb.txt');
writeFileSync(textFile, text);

const cases = {
  go: [
    { name: 'literal', pattern: 'timeout', flags: '' },
    { name: 'classes', pattern: '[A-Za-z]+\\d*', flags: '' },
    { name: 'alternation with groups', pattern: '(error|retry|closed) (\\d+)', flags: '' },
    { name: 'global replacement', pattern: '(\\d{2}):(\\d{2})', flags: '', template: '${2}h$1' },
  ],
};
cases.rust = cases.go.map((c) => ({ ...c, template: c.template?.replace('${2}h$1', '${2}h${1}') }));
cases.python = cases.go.map((c) => ({ ...c, template: c.template && '\\2h\\1' }));

// The whole run the matching worker makes for the page (packed where the adapter can), every
// match found; with `floorKey`, each case's floor too (lib/floors.mjs).
const moduleTimes = (engine, list, flavor, floorKey) => {
  const floors = {};
  const times = Object.fromEntries(list.map((c) => {
    const request = { flavor, source: c.pattern, flags: c.flags + 'g', text, replacement: c.template };
    const run = () => (engine.runPacked ? engine.runPacked(request, 1_000_000) : engine.run(request, 1_000_000));
    const first = run();
    if (!first.ok) throw new Error(`${flavor} ${c.name}: ${first.error}`);
    const warm = warmUntilSettled(run);
    if (!warm.settled) console.log(`${flavor} ${c.name}:${unsettledNote(warm)}`);
    let time = bestOf(run, rounds);
    if (floorKey) {
      const timed = floorTime(floorKey, engine, run, (once) => warmUntilSettled(once), rounds);
      floors[c.name] = timed.floor;
      time = Math.min(time, timed.module);
    }
    return [c.name, time];
  }));
  return { times, floors };
};
const timed = async (load) => {
  const began = performance.now();
  const value = await load();
  return [value, performance.now() - began];
};
const report = (engine, title, { times: module, floors }, native, nativeName) => {
  console.log(`\n${title}: best of ${rounds}, ms (${nativeName} / floor / module; module and floor against ${nativeName})`);
  for (const name of Object.keys(module)) {
    const floor = floors[name];
    console.log(`  ${name.padEnd(26)} ${native[name].toFixed(1).padStart(8)} / ${(floor?.toFixed(1) ?? '-').padStart(8)} / ${module[name].toFixed(1).padStart(8)}${ratioColumns(module[name], floor, native[name])}`);
    printEngineFigure(engine, name, native[name], module[name], floor);
  }
};
const size = (file) => `${(statSync(join(top, 'build/engines', file)).size / 1024).toFixed(0)} KiB`;

// Go: the load is compiling the module, then instantiating it and starting the program; a later
// instance (after a trap) reuses the compiled module.
const goBytes = readFileSync(join(top, 'build/engines/go.wasm'));
const [goModule, goCompile] = await timed(() => WebAssembly.compile(goBytes));
const [go, goStart] = await timed(() => GoRegex.load(goModule));
const [, goRestart] = await timed(() => GoRegex.load(goModule));
console.log(`Go: go.wasm ${size('go.wasm')}; compile ${goCompile.toFixed(0)} ms, instantiate + program start ${goStart.toFixed(0)} ms (again: ${goRestart.toFixed(0)} ms)`);
const goNativeTimes = JSON.parse(spawnSync(goNative, [textFile, String(rounds)], { input: cases.go.map((c) => JSON.stringify(c)).join('\n') }).stdout.toString());
// Go's wasm_exec_node.js, less its crypto set-up, which Node 20 refuses (it has its own): the
// program reads its files and standard input through Node's fs.
const goRunner = `
globalThis.require = require;
globalThis.fs = require('fs');
require('/usr/lib/go-1.19/misc/wasm/wasm_exec.js');
const go = new Go();
go.argv = process.argv.slice(1);
go.env = Object.assign({ TMPDIR: require('os').tmpdir() }, process.env);
go.exit = process.exit;
WebAssembly.instantiate(fs.readFileSync(process.argv[1]), go.importObject).then((result) => go.run(result.instance));`;
// Its code is optimised as it runs, and it has no warm-up of its own: more rounds than the others.
const goFloorRun = spawnSync(process.execPath, ['-e', goRunner, goFloor, textFile, String(6 * rounds), 'between'], { input: cases.go.map((c) => JSON.stringify(c)).join('\n') });
if (goFloorRun.status !== 0) throw new Error(`Go floor: ${goFloorRun.stderr}`);
const goTimes = moduleTimes(go, cases.go, 'go');
report('Go', 'Go 1.19 regexp', { ...goTimes, floors: JSON.parse(goFloorRun.stdout.toString()) }, goNativeTimes, 'native');

const rustBytes = readFileSync(join(top, 'build/engines/rust.wasm'));
const [rustModule, rustCompile] = await timed(() => WebAssembly.compile(rustBytes));
const [rust, rustInstantiate] = await timed(() => RustRegex.load(rustModule));
console.log(`\nRust: rust.wasm ${size('rust.wasm')}; compile ${rustCompile.toFixed(0)} ms, instantiate ${rustInstantiate.toFixed(1)} ms`);
const rustInput = cases.rust.map((c) => [c.name, c.pattern, c.flags, c.template ?? '-'].join('\t')).join('\n');
const rustNativeTimes = Object.fromEntries(
  spawnSync(rustNative, [textFile, String(rounds)], { input: rustInput }).stdout.toString().trim().split('\n')
    .map((line) => { const at = line.lastIndexOf(' '); return [line.slice(0, at), Number(line.slice(at + 1))]; }),
);
report('Rust', 'regex 1.7.1', moduleTimes(rust, cases.rust, 'rust', 'rust'), rustNativeTimes, 'native');

// Python: the pack from npm in Node against the machine's python3 running the same helper.
// Started as PythonRe.load starts it, keeping the runtime, which times the floor.
const pythonBase = join(top, 'node_modules/pyodide/');
const [runtime, pythonLoad] = await timed(async () => startPyodide(await import(join(pythonBase, 'pyodide.mjs')), pythonBase));
const python = new PythonRe(runtime);
const packBytes = ['pyodide.mjs', 'pyodide.asm.mjs', 'pyodide.asm.wasm', 'python_stdlib.zip', 'pyodide-lock.json']
  .reduce((sum, file) => sum + statSync(join(top, 'node_modules/pyodide', file)).size, 0);
console.log(`\nPython: pack ${(packBytes / 1048576).toFixed(1)} MiB; load in Node ${pythonLoad.toFixed(0)} ms`);
const helperFile = join(out, 'python-helper.py');
writeFileSync(helperFile, pythonHelper);
// The helper's search over the text it holds, best of the rounds per case, in ms: timed the same
// way in the machine's python3 and inside the Pyodide runtime (the floor).
const bestTimes = `
import json, time
def gm_best_times(text, cases):
    best = {}
    gm_subject(text)
    for case in json.loads(cases):
        gm_compile(case['pattern'], case['flags'])
        for _ in range(${rounds}):
            began = time.perf_counter()
            gm_find(-1, case.get('template'), 67108864, 1000000)
            took = (time.perf_counter() - began) * 1000
            best[case['name']] = min(took, best.get(case['name'], took))
    return json.dumps(best)
`;
const script = `
import sys
exec(open(sys.argv[1]).read())
exec(${JSON.stringify(bestTimes)})
print(gm_best_times(open(sys.argv[2], encoding='utf-8').read(), sys.stdin.read()))`;
const native = spawnSync('/usr/bin/python3', ['-c', script, helperFile, textFile], { input: JSON.stringify(cases.python) });
const version = spawnSync('/usr/bin/python3', ['--version']).stdout.toString().trim();
const pythonModule = moduleTimes(python, cases.python, 'python');
runtime.runPython(bestTimes);
const pythonFloors = JSON.parse(runtime.globals.get('gm_best_times')(text, JSON.stringify(cases.python)));
report('Python', `CPython 3.14 (Pyodide) against ${version}`, { ...pythonModule, floors: pythonFloors }, JSON.parse(native.stdout.toString()), 'native');
