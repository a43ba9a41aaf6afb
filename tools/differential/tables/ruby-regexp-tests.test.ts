// Ruby's own test/ruby/test_regexp.rb (from the pinned ruby3.1 source): its assertions whose regexp,
// string and expected value are literals (ruby-regexp-tests.rb names the forms), through the Ruby
// module; Debian's ruby3.1 answers the rows the module answers otherwise.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { RubyRegex } from '../../../engines/ruby/ruby';
import { builtModule } from '../../../engines/wasm/module-file';
import { runRuby } from '../ruby/native';
import { folderOf } from '../runner';
import { readRubyRegexpTests, type RubyTestLine } from './readers';
import { numbered, runTable, sourceFolder, tableSlice } from './table';

function rubyTestLines(): RubyTestLine[] {
  const file = join(sourceFolder('ruby3.1'), 'test/ruby/test_regexp.rb');
  const read = spawnSync('ruby3.1', [join(folderOf(import.meta.url), 'ruby-regexp-tests.rb'), file], { encoding: 'utf8' });
  if (read.status !== 0) throw new Error(`ruby-regexp-tests.rb ended with ${read.status ?? read.signal}:\n${read.stderr}`);
  return read.stdout
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as RubyTestLine);
}

it('the Ruby module gives the answers of Ruby’s test_regexp.rb where they are literals', async () => {
  const engine = await RubyRegex.load(builtModule('ruby'));
  const rows = numbered(tableSlice(readRubyRegexpTests(rubyTestLines())));
  const figures = runTable({ table: 'test_regexp.rb', flavor: 'ruby', rows, engine, native: runRuby });
  expect(figures.faults).toEqual([]);
}, 300_000);
