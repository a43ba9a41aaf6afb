// The Perl module against Debian's perl, both running the engine's package Glimmet.pm: the same
// patterns over the same mixed text (ASCII with two-, three- and four-byte characters),
// through the page's adapter in Node (a whole run: copying in, the package's m//g or s///e, the
// match records, the replaced text) and through perl, timed inside perl so its start-up is left
// out. Prints the best of several rounds per case, its floor (the engine's own search in the
// module alone, lib/floors.mjs) and the ratios, the module's size, its first
// load (compile, instantiate and the interpreter's start at the first compile) and the restart
// after a die (a refused pattern, then the next run on a fresh instance).
//
//   node tools/bench/perl-native.mjs   (needs build/engines/perl.wasm and perl on the PATH)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { bundledAdapter, mixedText, ratioColumns, unsettledNote, warmUntilSettled } from './lib/engine-bench.mjs';
import { floorTime } from './lib/floors.mjs';
import { printEngineFigure } from './lib/figures.mjs';

const top = new URL('../..', import.meta.url).pathname;
const out = join(top, 'build/bench');
const modulePath = join(top, 'build/engines/perl.wasm');
mkdirSync(out, { recursive: true });
if (!existsSync(modulePath)) {
  console.error(`perl bench: ${modulePath} is missing; build the engines first (make engines)`);
  process.exit(1);
}

const { PerlRegex } = await bundledAdapter(top, out, 'engines/perl/perl.ts', 'perl');

// 64 K characters, not 1 MB: Perl's @- and @+ count the characters of a UTF-8 string from its
// start at every match, so a run's time grows with the square of the text's length (in perl as
// in the module), and 1 MB takes minutes.
const text = mixedText(1 << 16);
const rounds = 5;
const cases = [['literal', 'error'], ['class + quantifier', '[a-z]+[0-9]+'], ['alternation, groups', '(error|timeout|retry) ([a-z]+)'], ['global replacement', '(\\d\\d):(\\d\\d)', '$2h$1']];

// perl: the package evaluated from its text, then per round a compile and a find (or replace),
// timed with Time::HiRes; answers the best time in ms and the number of matches.
const nativeScript = `
use Time::HiRes qw(time);
my ($package, $textFile, $pattern, $rounds, $replacement) = @ARGV;
eval do { local (@ARGV, $/) = $package; <> } or die $@;
open my $in, '<:encoding(UTF-8)', $textFile or die $!;
my $text = do { local $/; <$in> };
my $best = 1e9;
for (1 .. $rounds) {
  my $t0 = time;
  ($Glimmet::pattern, $Glimmet::flags, $Glimmet::text, $Glimmet::all, $Glimmet::limit) = ($pattern, '', $text, 1, -1);
  Glimmet::compile();
  '' =~ /|$Glimmet::re/; $Glimmet::groups = $#+;
  if (defined $replacement) { $Glimmet::repl = $replacement; Glimmet::replace() } else { Glimmet::find() }
  my $ms = (time - $t0) * 1000;
  $best = $ms if $ms < $best;
}
my $count = $Glimmet::out eq '' ? 0 : scalar(() = $Glimmet::out =~ /;/g) + 1;
print "$best $count\\n";
`;
const textFile = join(out, 'mixed.txt');
writeFileSync(textFile, text, 'utf8');
const pad = (value, width) => String(value).padStart(width);

let started = performance.now();
const engine = await PerlRegex.load(readFileSync(modulePath));
const instantiated = performance.now() - started;
started = performance.now();
engine.compile('a', '');
const firstCompile = performance.now() - started;
console.log(`Perl bench: module ${statSync(modulePath).size} bytes; first load ${(instantiated + firstCompile).toFixed(1)} ms (compile + instantiate ${instantiated.toFixed(1)} ms, interpreter start at the first compile ${firstCompile.toFixed(1)} ms); ${text.length} characters`);

let restart = Infinity;
for (let round = 0; round < rounds; round++) {
  const refused = engine.run({ flavor: 'perl', source: '(', flags: 'g', text: 'a' }, 1000);
  if (refused.ok) throw new Error('Perl bench: "(" was not refused');
  const t0 = performance.now();
  const next = engine.run({ flavor: 'perl', source: 'a', flags: 'g', text: 'a' }, 1000);
  restart = Math.min(restart, performance.now() - t0);
  if (!next.ok) throw new Error(`Perl bench: the run after a die failed: ${next.error}`);
}
console.log(`restart after a die (fresh instance, interpreter start, compile and a one-character run): best ${restart.toFixed(1)} ms of ${rounds}`);

console.log(`${'case'.padEnd(22)}${pad('matches', 9)}${pad('native ms', 11)}${pad('floor ms', 10)}${pad('wasm ms', 10)}${pad('ratio', 8)}${pad('floor', 8)}`);
for (const [name, pattern, replacement] of cases) {
  const request = { flavor: 'perl', source: pattern, flags: 'g', text, replacement };
  const warm = warmUntilSettled(() => engine.run(request, 1_000_000));
  let best = Infinity;
  let result;
  for (let round = 0; round < rounds; round++) {
    const t0 = performance.now();
    result = engine.run(request, 1_000_000);
    best = Math.min(best, performance.now() - t0);
  }
  if (!result.ok) throw new Error(`Perl bench ${name}: ${result.error}`);
  const args = ['-e', nativeScript, join(top, 'engines/perl/Glimmet.pm'), textFile, pattern, String(rounds)];
  if (replacement !== undefined) args.push(replacement);
  const ran = spawnSync('perl', args, { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (ran.status !== 0) throw new Error(`Perl bench ${name}: perl failed ${ran.stderr}`);
  const [nativeMs, nativeMatches] = ran.stdout.trim().split(' ').map(Number);
  const found = replacement === undefined ? result.matches.length : result.replaced.count;
  if (found !== nativeMatches) throw new Error(`Perl bench ${name}: the module found ${found} matches, perl ${nativeMatches}`);
  const timed = floorTime('perl', engine, () => engine.run(request, 1_000_000), (once) => warmUntilSettled(once), rounds);
  const floor = timed.floor;
  best = Math.min(best, timed.module);
  console.log(`${name.padEnd(22)}${pad(found, 9)}${pad(nativeMs.toFixed(2), 11)}${pad(floor.toFixed(2), 10)}${pad(best.toFixed(2), 10)}${ratioColumns(best, floor, nativeMs)}${unsettledNote(warm)}`);
  printEngineFigure('Perl', name, nativeMs, best, floor);
}
