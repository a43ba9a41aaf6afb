// Test-only oracles for the differential check of conversion: the first match of each case in
// a real engine, as UTF-16 offsets. The program's own engines answer in Node (PCRE2, Lua, C++,
// Go, RE2, Rust, ICU and POSIX as WebAssembly, Emacs* and VBScript*, JavaScript in Node);
// Perl, Ruby and Vim answer as the installed programs, fed the cases as a JSON file.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runJavaScriptFlavor } from '../../../../engines/javascript/run';
import type { RegexEngine } from '../../../../engines/contract';
import { builtEngineLoading } from '../../../../engines/wasm/built-loading';
import { keepFlavorFlags, nodeEngineFlavors, type FlavorId } from '../../../../flavors/registry';

// The installed programs are Debian 12's, older than the engines the program carries; where the
// releases between differ on a case, the differential check lists that case with its reason.
//
// | flavor | oracle here                   | engine of the program       | known differences between      |
// |--------|-------------------------------|-----------------------------|--------------------------------|
// | vim    | Vim 9.0.1378 (matchstrpos)    | Vim 9.1.2148's regexp.c      | none met by these patterns     |
// | ruby   | Ruby 3.1.2 (Regexp#match)     | Onigmo of Ruby 3.4.11        | none met by these patterns     |
// | perl   | Perl 5.36.0                   | Perl 5.42.3                  | none met by these patterns     |
// | lua    | the program's Lua 5.4 module  | Lua 5.4.7                    | (Debian's lua5.4 is 5.4.4)     |
// | emacs  | Emacs*, checked against Emacs | Emacs* (checked against 31) | Debian's emacs-nox is 28.2     |

export interface OracleCase {
  pattern: string;
  flags: string;
  texts: string[];
}
/** Per case: null when the engine refuses the pattern, else per text the first match or null. */
export type OracleAnswer = ([number, number] | null)[] | null;

const here = (name: string) => fileURLToPath(new URL(name, import.meta.url));

/** The programs behind the native oracles, and whether each is installed. */
const programs: Readonly<Record<string, { command: string; args: (script: string) => string[]; script: string; offsets: 'code points' | 'bytes' }>> = {
  perl: { command: 'perl', args: (s) => [s], script: 'first-match.pl', offsets: 'code points' },
  ruby: { command: 'ruby', args: (s) => [s], script: 'first-match.rb', offsets: 'code points' },
  vim: { command: 'vim', args: (s) => ['-N', '-u', 'NONE', '-i', 'NONE', '-es', '-S', s], script: 'first-match.vim', offsets: 'bytes' },
};

export const nativeOracle = (flavor: string): boolean =>
  flavor in programs && spawnSync(programs[flavor].command, ['--version'], { stdio: 'ignore' }).status === 0;

/** From an offset in code points or UTF-8 bytes to one in UTF-16 units. */
function toUtf16(text: string, offset: number, unit: 'code points' | 'bytes'): number {
  if (unit === 'bytes') return Buffer.from(text, 'utf8').subarray(0, offset).toString('utf8').length;
  return [...text].slice(0, offset).join('').length;
}

function runNative(flavor: string, cases: readonly OracleCase[]): OracleAnswer[] {
  const program = programs[flavor];
  const folder = mkdtempSync(join(tmpdir(), 'glimmet-oracle-'));
  try {
    const casesFile = join(folder, 'cases.json');
    const resultsFile = join(folder, 'results.json');
    writeFileSync(casesFile, JSON.stringify(cases));
    const run = spawnSync(program.command, program.args(here(program.script)), {
      env: { ...process.env, CASES: casesFile, RESULTS: resultsFile },
      stdio: ['ignore', 'ignore', 'pipe'],
      timeout: 600_000,
    });
    if (run.status !== 0) throw new Error(`${program.command} stopped with ${run.status}: ${run.stderr}`);
    const answers = JSON.parse(readFileSync(resultsFile, 'utf8')) as OracleAnswer[];
    return answers.map((spans, i) =>
      spans === null
        ? null
        : spans.map((s, j) => (s === null ? null : [toUtf16(cases[i].texts[j], s[0], program.offsets), toUtf16(cases[i].texts[j], s[1], program.offsets)])),
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const loading = builtEngineLoading();

/** The flavors whose own engine answers in Node. */
export const engineFlavors: readonly FlavorId[] = ['javascript', ...nodeEngineFlavors];

async function runEngine(flavor: FlavorId, cases: readonly OracleCase[]): Promise<OracleAnswer[]> {
  const engine: RegexEngine | undefined = flavor === 'javascript' ? undefined : await loading.loadEngine(flavor);
  return cases.map((c) => {
    const spans: ([number, number] | null)[] = [];
    for (const text of c.texts) {
      const request = { flavor, source: c.pattern, flags: keepFlavorFlags(flavor, c.flags), text };
      let result;
      try {
        result = engine ? engine.run(request, 1) : runJavaScriptFlavor(request, 1, false);
      } catch {
        return null;
      }
      if (!result.ok) return null;
      spans.push(result.matches[0] ? [result.matches[0].start, result.matches[0].end] : null);
    }
    return spans;
  });
}

/** The first match of every case in the flavor's real engine. */
export async function firstMatches(flavor: FlavorId, cases: readonly OracleCase[]): Promise<OracleAnswer[]> {
  if (cases.length === 0) return [];
  return flavor in programs ? runNative(flavor, cases) : runEngine(flavor, cases);
}
