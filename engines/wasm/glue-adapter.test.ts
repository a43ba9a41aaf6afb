// The subject block that the UTF-8 glue engines keep from search to search, engine by engine:
// every run answered as by an engine that never ran before, the module memory at its first run's
// size over repeated runs of one large text, and the text copied in again after a trap.
import { describe, expect, it } from 'vitest';
import type { EngineDialect, RunRequest, RunResult } from '../contract';
import { CppRegex } from '../cpp/cpp';
import { LuaRegex } from '../lua/lua';
import { PerlRegex } from '../perl/perl';
import { PosixRegex } from '../posix/posix';
import { Re2Regex } from '../re2/re2';
import { RubyRegex } from '../ruby/ruby';
import { VimRegex } from '../vim/vim';
import { builtModule } from './built-module';

interface GlueEngine {
  run(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunResult;
  readonly memoryBytes: number;
}

interface Row {
  name: string;
  load(module: WebAssembly.Module): Promise<GlueEngine>;
  file: string;
  flavor: string;
  dialect?: EngineDialect;
  /** The glue's search export, made to trap in the restart test. */
  find: string;
  /** A pattern with a group, one without, and one that matches a digit run. */
  patterns: [string, string, string];
}

const perlLike: Row['patterns'] = ['item (\\d+)', 'item', '\\d+'];
const rows: Row[] = [
  { name: 'RE2', load: (m) => Re2Regex.load(m), file: 're2', flavor: 're2', find: 'r2_find', patterns: perlLike },
  { name: 'POSIX', load: (m) => PosixRegex.load(m), file: 'posix', flavor: 'posix-ere', dialect: true, find: 'px_find_packed', patterns: ['item ([0-9]+)', 'item', '[0-9]+'] },
  { name: 'C++', load: (m) => CppRegex.load(m), file: 'cpp', flavor: 'cpp-ecmascript', dialect: 'ECMAScript', find: 'cx_find_packed', patterns: perlLike },
  { name: 'Lua', load: (m) => LuaRegex.load(m), file: 'lua', flavor: 'lua', find: 'lu_find_packed', patterns: ['item (%d+)', 'item', '%d+'] },
  { name: 'Vim', load: (m) => VimRegex.load(m), file: 'vim', flavor: 'vim', find: 'vm_find_packed', patterns: ['item \\(\\d\\+\\)', 'item', '\\d\\+'] },
  { name: 'Perl', load: (m) => PerlRegex.load(m), file: 'perl', flavor: 'perl', find: 'pl_find', patterns: perlLike },
  { name: 'Ruby', load: (m) => RubyRegex.load(m), file: 'ruby', flavor: 'ruby', find: 'rb_find_packed', patterns: perlLike },
];

const lines = (count: number, word: string) => Array.from({ length: count }, (_, i) => `${word} ${i} lorem ipsum dolor sit amet`).join('\n');
/** About a megabyte: large enough that a second copy of it shows in the module memory. */
const large = lines(30_000, 'item');
const maxMatches = 50_000;

describe.each(rows)('$name keeps the subject between searches', (row) => {
  const module = new WebAssembly.Module(builtModule(`${row.file}.wasm`) as Uint8Array<ArrayBuffer>);
  const [grouped, plain, digits] = row.patterns;
  const request = (source: string, text: string, more: Partial<RunRequest> = {}): RunRequest =>
    ({ flavor: row.flavor, source, flags: 'g', text, ...more }) as RunRequest;
  const run = (engine: GlueEngine, r: RunRequest) => engine.run(r, maxMatches, row.dialect);

  it('answers each run of a sequence as an engine that never ran before', async () => {
    const engine = await row.load(module);
    const steps: RunRequest[] = [
      request(grouped, 'item 1 item 22'),
      // Fewer UTF-16 units than the text before, more UTF-8 bytes.
      request(grouped, '😀😀 é item 333 😀'),
      request(grouped, large),
      request(digits, large),
      request(plain, large, { replacement: 'X' }),
      // The same length as the text before, other characters.
      request(grouped, large.replace('item 0 ', 'ITEM 0 ')),
      request(plain, ''),
      request(plain, large, { tests: ['item 7', 'none'] }),
      request(grouped, lines(6_000, 'item').replaceAll('lorem', 'LOREM')),
      request(digits, large),
    ];
    for (const step of steps) {
      const fresh = await row.load(module);
      const answer = run(engine, step);
      expect(answer.ok).toBe(true);
      expect(answer).toEqual({ ...run(fresh, step), elapsed: expect.any(Number) });
    }
  });

  it('keeps the memory at its first run’s size over repeated runs of one large text', async () => {
    const engine = await row.load(module);
    run(engine, request(grouped, large));
    const grown = engine.memoryBytes;
    for (let k = 1; k < 16; k++) run(engine, request(row.patterns[k % 3], large));
    run(engine, request(grouped, large.replace('item 5 ', 'ITEM 5 ')));
    expect(engine.memoryBytes).toBe(grown);
  });

  it('gives a fresh instance after a trap the subject again', async () => {
    const engine = await row.load(module);
    const text = 'item 1 item 22 item 333';
    const expected = run(engine, request(grouped, text));
    const internals = engine as unknown as { reactor: { exports: Record<string, unknown> } };
    const trapped = internals.reactor;
    internals.reactor = {
      ...trapped,
      exports: {
        ...trapped.exports,
        [row.find]: () => {
          throw new WebAssembly.RuntimeError('memory access out of bounds');
        },
      },
    };
    expect(run(engine, request(grouped, text)).ok).toBe(false);
    expect(internals.reactor).not.toBe(trapped);
    expect(run(engine, request(grouped, text))).toEqual({ ...expected, elapsed: expect.any(Number) });
  });
});
