// A runaway search whose run is past its owner's time ends inside the engine, for each engine
// whose match loop calls out of its module; without the clock each of these would run for hours.
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RegexEngine, RunRequest } from './contract';
import { PythonRe } from './python/python';
import { LuaRegex } from './lua/lua';
import { PerlRegex } from './perl/perl';
import { RubyRegex } from './ruby/ruby';
import { FakeEngine } from './fake-engine';
import { AbandonedRun, onSearchDone, runPastTime, startRunClock, stopRunClock } from './run-deadline';
import { VimRegex } from './vim/vim';
import { builtModule } from './wasm/module-file';
import { Utf8Answer } from './wasm/utf8-run';

const pyodide = fileURLToPath(new URL('../node_modules/pyodide/', import.meta.url));

afterEach(() => stopRunClock());

describe('a run past its time', () => {
  it.each<[string, () => Promise<RegexEngine>, string]>([
    ['lua', () => LuaRegex.load(builtModule('lua')), '^a*a*a*a*a*a*a*a*a*a*a*a*$'],
    ['vim', () => VimRegex.load(builtModule('vim')), '\\%#=1^\\(\\w\\+\\)*$'],
    ['ruby', () => RubyRegex.load(builtModule('ruby')), '^(\\w+)*$'],
    ['perl', () => PerlRegex.load(builtModule('perl')), '^(\\w|\\w\\w)+\\1$'],
    ['python', () => PythonRe.load(pyodide), '^(\\w+)*$'],
  ])('%s gives its search up', async (flavor, load, runaway) => {
    const engine = await load();
    startRunClock(1);
    expect(() => engine.run({ flavor: flavor as 'lua', source: runaway, flags: 'g', text: 'a'.repeat(40) + '!' }, 1000)).toThrow(AbandonedRun);
  }, 120_000);
});

describe('a replacement’s search done', () => {
  // Each way an engine makes its replaced text: by the generic path, or on the UTF-8 path by its
  // module (a well-formed subject) or here from the module's pieces (a lone surrogate in it).
  it.each<[string, () => Promise<RegexEngine>, RunRequest['flavor'], string, string]>([
    ['the generic path', async () => new FakeEngine(), 'pcre2', '<$&>', 'banana'],
    ['a UTF-8 module', () => LuaRegex.load(builtModule('lua')), 'lua', '<%0>', 'banana'],
    ['a UTF-8 module’s pieces', () => LuaRegex.load(builtModule('lua')), 'lua', '<%0>', 'ban\ud800ana'],
  ])('%s lifts the run’s time and is told once, before the replaced text is made; a plain search tells nothing', async (_way, load, flavor, replacement, text) => {
    const engine = await load();
    const made = vi.spyOn(Utf8Answer.prototype, 'replaced');
    const heard: string[] = [];
    for (const asked of [undefined, replacement]) {
      startRunClock(60_000);
      made.mockClear();
      onSearchDone(() => heard.push(`${asked ?? 'find'}: ${runPastTime() ? 'past' : 'within'} ${deadlineLifted() ? 'lifted' : 'held'}, ${made.mock.calls.length} made`));
      const result = engine.run({ flavor, source: 'a', flags: 'g', text, replacement: asked, tests: ['xa'] }, 20_000);
      expect(result.ok && result.tests).toEqual([{ start: 1, end: 2 }]);
      onSearchDone(undefined);
    }
    made.mockRestore();
    expect(heard).toEqual([`${replacement}: within lifted, 0 made`]);
  }, 120_000);
});

/** Whether the run has no time limit left: a clock started with a limit of 1 ms would be past it long after. */
function deadlineLifted(): boolean {
  const later = performance.now;
  performance.now = () => later.call(performance) + 3_600_000;
  try {
    return !runPastTime();
  } finally {
    performance.now = later;
  }
}
