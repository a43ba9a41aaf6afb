// The conversion sweeps' figures at the end of `make differential`: the pairs of flavors whose
// conversions ran on both flavors' real engines and the differences no note names. Reads the
// files the sweeps leave in the folder given (see leaveFigures in pairs.ts); exits with 1 when a
// sweep found a silent difference or none left its figures.
//
//   node tools/differential/conversion/report.mjs FOLDER
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const folder = process.argv[2];
const files = existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith('.json')).sort() : [];
const sweeps = files.map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')));
if (sweeps.length === 0) {
  console.log('conversion: no sweep finished, so no figures');
  process.exit(1);
}
const pairs = new Set(sweeps.flatMap((s) => s.pairs));
const silent = sweeps.reduce((n, s) => n + s.silent, 0);
console.log('conversion, on the real engines:');
for (const s of sweeps) console.log(`  ${s.title}: ${s.pairs.length} pairs of flavors, ${s.conversions} conversions, ${s.silent} silent differences`);
console.log(`conversion: ${pairs.size} pairs of flavors run on their real engines, ${silent} silent differences`);
process.exit(silent > 0 ? 1 : 0);
