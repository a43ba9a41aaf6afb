// A small engine for tests of the contract, the matching worker and the engine client, before
// (and apart from) the real engines. It finds a literal pattern, and answers through the same
// `runWithEngine` that the real adapters use.
//
// Its language: the pattern is a literal text, found case-insensitively with the flag `i`; the
// empty pattern matches the empty text at every position. A pattern that begins with "(" does not
// compile ("Unmatched ( at position 0"). A pattern that contains "!trap" throws a RangeError out of
// every search, as a WebAssembly engine that overflows its stack would. In a replacement, "$&" is
// the match and every other character stands for itself.

import {
  runWithEngine,
  type CompileInfo,
  type FindResult,
  type FindingEngine,
  type MatchRecord,
  type RegexEngine,
  type RunRequest,
  type RunResult,
} from './contract';
import { PackMissing } from './hosted/pack-import';

export class FakeEngine implements RegexEngine, FindingEngine {
  private pattern = '';
  private ignoreCase = false;
  /** How many runs this instance served (tests read it to tell instances apart). */
  runs = 0;
  readonly version = 'fake 1';

  /** The factory, as every adapter has one; `bytes` is whatever the loader fetched. */
  static async load(bytes?: ArrayBuffer): Promise<FakeEngine> {
    if (bytes && bytes.byteLength === 0) throw new Error('The fake engine’s file is empty');
    return new FakeEngine();
  }

  compile(source: string, flags: string): CompileInfo {
    if (source.startsWith('(')) throw new Error('Unmatched ( at position 0');
    this.pattern = source;
    this.ignoreCase = flags.includes('i');
    return { groups: 0, names: [undefined] };
  }

  find(text: string, limit: number, replacement: string | undefined): FindResult {
    if (this.pattern.includes('!trap')) throw new RangeError('Maximum call stack size exceeded.');
    const haystack = this.ignoreCase ? text.toLowerCase() : text;
    const needle = this.ignoreCase ? this.pattern.toLowerCase() : this.pattern;
    const matches: MatchRecord[] = [];
    const replacements: string[] = [];
    let at = 0;
    while (at <= text.length && (limit < 0 || matches.length < limit)) {
      const start = haystack.indexOf(needle, at);
      if (start < 0) break;
      const end = start + needle.length;
      matches.push({ start, end, groups: [] });
      if (replacement !== undefined) replacements.push(replacement.split('$&').join(text.slice(start, end)));
      at = end > start ? end : end + 1;
    }
    return replacement === undefined ? { matches } : { matches, replacements };
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    this.runs++;
    return runWithEngine(this, request, maxMatches);
  }
}

/**
 * The .NET engine's loader over a pack that is missing until `place()`: each load counts in
 * `loads`, each ask for the pack's entry file alone in `asked` (hand `presence` to the loading),
 * and once placed a load gives a FakeEngine.
 */
export function missingPack() {
  const told = 'The .NET engine isn’t part of this build. To use it, put its pack in the folder engines/dotnet next to the Glimmet program.';
  const rig = {
    told,
    placed: false,
    loads: 0,
    asked: [] as string[],
    loader: {
      name: '.NET',
      load: async (files: { packUrl(folder: string): string }): Promise<RegexEngine> => {
        rig.loads++;
        if (!rig.placed) throw new PackMissing(told, `${files.packUrl('dotnet')}dotnet.js`);
        return new FakeEngine();
      },
    },
    presence: async (url: string) => (rig.asked.push(url), rig.placed),
    place: () => void (rig.placed = true),
  };
  return rig;
}
