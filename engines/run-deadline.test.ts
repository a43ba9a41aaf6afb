// A runaway search whose run is past its owner's time ends inside the engine, for each engine
// whose match loop calls out of its module; without the clock each of these would run for hours.
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import type { RegexEngine } from './contract';
import { PythonRe } from './python/python';
import { LuaRegex } from './lua/lua';
import { PerlRegex } from './perl/perl';
import { RubyRegex } from './ruby/ruby';
import { AbandonedRun, startRunClock, stopRunClock } from './run-deadline';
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
