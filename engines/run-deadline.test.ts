// A runaway search whose run is past its owner's time ends inside the engine, for each engine
// whose match loop calls out of its module; without the clock each of these would run for hours.
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import type { RegexEngine } from './contract';
import { PythonRe } from './python/python';
import { LuaRegex } from './lua/lua';
import { PerlRegex } from './perl/perl';
import { RubyRegex } from './ruby/ruby';
import { runWithEngine } from './contract';
import { FakeEngine } from './fake-engine';
import { AbandonedRun, onSearchDone, runPastTime, startRunClock, stopRunClock } from './run-deadline';
import { VimRegex } from './vim/vim';
import { builtModule } from './wasm/module-file';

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
  it('lifts the run’s time and is told once, before the replaced text is made; a plain search tells nothing', () => {
    const engine = new FakeEngine();
    const heard: string[] = [];
    for (const replacement of [undefined, '<$&>']) {
      startRunClock(60_000);
      onSearchDone(() => heard.push(`${replacement ?? 'find'}: ${runPastTime() ? 'past' : 'within'} ${deadlineLifted() ? 'lifted' : 'held'}`));
      const result = runWithEngine(engine, { flavor: 'pcre2', source: 'a', flags: 'g', text: 'banana', replacement }, 20_000);
      expect(result.ok).toBe(true);
      onSearchDone(undefined);
    }
    expect(heard).toEqual(['<$&>: within lifted']);
  });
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
