// The .NET pack beside native .NET: its first load in Node (a fresh process each time: the first,
// then the median of the later ones, whose files the system has cached), the memory its runtime
// takes, and the four engine cases on the same 1 MB mixed text as the other engines and a line
// pattern on a 293 KB package log (gm), every match found, timed through Engine.Run (the whole run
// as the program pays for it, its JSON answer included) against the same patterns on the machine's
// .NET, interpreted (RegexOptions.None) and compiled to IL (RegexOptions.Compiled). The pack's
// runtime interprets IL, and its Regex interprets the pattern on top of that.
//
//   node tools/bench/dotnet-native.mjs        (needs the .NET pack: make engines with dotnet on PATH)
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { dpkgLog, mixedText } from './lib/engine-bench.mjs';
import { bestOf } from './lib/floors.mjs';
import { engineCase, median, printEngineFigure, printFigure } from './lib/figures.mjs';

const top = new URL('../..', import.meta.url).pathname;
const pack = join(top, 'build/engines/dotnet/dotnet.js');
if (!existsSync(pack)) {
  console.log('dotnet bench: no .NET pack in this build (no dotnet on PATH when it was built); nothing to measure');
  process.exit(0);
}
const out = join(top, 'build/bench');
const rounds = 5;
mkdirSync(out, { recursive: true });

// The native side: the same harness the differential test runs, built here for the machine's runtime.
const source = join(out, 'dotnet-native-src');
rmSync(source, { recursive: true, force: true });
mkdirSync(source, { recursive: true });
for (const [to, from] of [['GlimmetNative.csproj', 'tools/differential/dotnet/harness/GlimmetNative.csproj'], ['Harness.cs', 'tools/differential/dotnet/harness/Harness.cs'], ['Engine.cs', 'engines/dotnet/Engine.cs']]) {
  copyFileSync(join(top, from), join(source, to));
}
const env = { ...process.env, DOTNET_CLI_TELEMETRY_OPTOUT: '1', DOTNET_NOLOGO: '1', DOTNET_CLI_USE_MSBUILD_SERVER: '0' };
const built = spawnSync('dotnet', ['build', join(source, 'GlimmetNative.csproj'), '-c', 'Release', '-o', join(out, 'dotnet-native'), '--disable-build-servers', '-nodeReuse:false', '-v', 'quiet'], { env, encoding: 'utf8' });
if (built.status !== 0) {
  console.error(`dotnet bench: building the native harness failed:\n${built.stdout}${built.stderr}`);
  process.exit(1);
}

// First loads, each in a fresh process: import, start, take the exports and answer a first run.
const loadScript = `
  const began = performance.now();
  const { dotnet } = await import(process.argv[1]);
  const runtime = await dotnet.create();
  const exports = await runtime.getAssemblyExports('GlimmetRegex');
  exports.Engine.Run('a', '', 'a', null, 1, [], 1000);
  const ms = performance.now() - began;
  const heap = runtime.Module.HEAPU8.byteLength;
  process.stdout.write(JSON.stringify({ ms, heap, rss: process.memoryUsage().rss }));`;
const baseline = JSON.parse(spawnSync(process.execPath, ['--input-type=module', '-e', 'process.stdout.write(JSON.stringify({ rss: process.memoryUsage().rss }))']).stdout.toString());
const loads = [];
for (let k = 0; k < 4; k++) {
  const ran = spawnSync(process.execPath, ['--input-type=module', '-e', loadScript, pack], { encoding: 'utf8' });
  if (ran.status !== 0) {
    console.error(`dotnet bench: the pack failed to load:\n${ran.stderr}`);
    process.exit(1);
  }
  loads.push(JSON.parse(ran.stdout));
}
const later = median(loads.slice(1).map((l) => l.ms));
console.log(`.NET pack load in Node to its first answer: first ${loads[0].ms.toFixed(0)} ms, later starts ${later.toFixed(0)} ms (${loads.slice(1).map((l) => l.ms.toFixed(0)).join(', ')})`);
console.log(`.NET pack memory: the runtime's WebAssembly memory ${(loads[0].heap / 1048576).toFixed(1)} MB; the process ${((loads[0].rss - baseline.rss) / 1048576).toFixed(1)} MB above a bare Node`);
loads.forEach((l, k) => printFigure({ kind: 'dotnet-load', where: 'node', start: k === 0 ? 'first' : 'later', ms: l.ms }));
printFigure({ kind: 'dotnet-memory', wasmMb: loads[0].heap / 1048576, processMb: (loads[0].rss - baseline.rss) / 1048576 });

// The cases, every match found: the engine cases on the same 1 MB text as the other engines, and
// a dpkg log's status lines, each line's fields in groups.
const texts = { mixed: mixedText(1 << 20), log: dpkgLog(293 * 1024) };
const cases = [
  { name: 'literal', pattern: 'timeout', text: 'mixed' },
  { name: 'classes', pattern: '[A-Za-z]+\\d*', text: 'mixed' },
  { name: 'alternation with groups', pattern: '(error|retry|closed) (\\d+)', text: 'mixed' },
  { name: 'global replacement', pattern: '(\\d{2}):(\\d{2})', template: '${2}h$1', text: 'mixed' },
  { name: 'log lines (293 KB, gm)', pattern: '^(\\d{4}-\\d{2}-\\d{2}) (\\d{2}:\\d{2}:\\d{2}) status (\\w+(?:-\\w+)?) (?<pkg>[\\w.+-]+):(\\w+) (\\S+)$', flags: 'm', text: 'log' },
];
const nativeTimes = new Map();
for (const [key, text] of Object.entries(texts)) {
  const textFile = join(out, `dotnet-${key}.txt`);
  writeFileSync(textFile, text);
  const mine = cases.filter((c) => c.text === key);
  const native = spawnSync('dotnet', [join(out, 'dotnet-native/GlimmetNative.dll'), 'bench', textFile, String(rounds),
    ...mine.map((c) => [c.flags ?? '', c.pattern, ...(c.template ? [c.template] : [])].join('\t'))], { env, encoding: 'utf8' });
  if (native.status !== 0) {
    console.error(`dotnet bench: the native harness failed:\n${native.stderr}`);
    process.exit(1);
  }
  native.stdout.trim().split('\n').forEach((line, k) => nativeTimes.set(mine[k], JSON.parse(line)));
}

const { dotnet } = await import(pack);
const runtime = await dotnet.create();
const run = (await runtime.getAssemblyExports('GlimmetRegex')).Engine.Run;
console.log('case                          pack ms   native ms   Compiled ms   pack ÷ native');
cases.forEach((c) => {
  const once = () => run(c.pattern, `g${c.flags ?? ''}`, texts[c.text], c.template ?? null, 2 ** 31 - 1, [], 67_108_864);
  for (let w = 0; w < 3; w++) once();
  const answer = JSON.parse(once());
  if (!answer.ok) throw new Error(`dotnet bench: ${c.name}: ${answer.error}`);
  const module = bestOf(once, rounds);
  const { interpreted, compiled } = nativeTimes.get(c);
  console.log(`${c.name.padEnd(28)} ${module.toFixed(1).padStart(8)} ${interpreted.toFixed(1).padStart(11)} ${compiled.toFixed(1).padStart(13)} ${(module / interpreted).toFixed(1).padStart(14)}x`);
  // The engine table is of the 1 MB cases that every engine runs.
  if (c.text === 'mixed') printEngineFigure('.NET', c.name, interpreted, module);
  printFigure({ kind: 'dotnet-case', case: engineCase(c.name), pack: module, interpreted, compiled });
});
process.exit(0);
