import { beforeAll, describe, expect, it } from 'vitest';
import { maxLength, replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { builtModule } from '../wasm/built-module';
import { Utf8Answer } from '../wasm/utf8-run';
import { GoRegex } from './go';


/** Runs whose texts are 64 Mi units long cross the boundary slowly on a busy machine. */
const bigTextTimeout = 180_000;
let engine: GoRegex;
beforeAll(async () => {
  engine = await GoRegex.load(builtModule('go.wasm'));
});

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: 'go', source, flags, text, ...more }, 20_000);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end]);
const replaced = (result: RunResult) => ok(result).replaced?.text;

/** The adapter's program, reached from a test to make it fail the ways a real program can. */
interface Internals {
  running: { program: { exited: boolean; importObject: { go: Record<string, (sp: number) => void> } }; api: Record<string, unknown> };
}
const internals = () => engine as unknown as Internals;

describe('matching', () => {
  it.each([
    ['a* steps over the empty match right after aaa', 'a*', 'g', 'baaac', [[0, 0], [1, 4], [5, 5]]],
    ['g and U: U reaches the program, g does not', 'a+', 'gU', 'aaa', [[0, 1], [1, 2], [2, 3]]],
    ['without g only the first match', 'a', '', 'aaa', [[0, 1]]],
    ['UTF-8 offsets map to UTF-16: é€x', 'x', '', 'é€x', [[2, 3]]],
    ['an astral character counts two units', '.', 'g', '😀x', [[0, 2], [2, 3]]],
    ['a lone surrogate reaches Go as U+FFFD', '\uFFFD', 'g', 'a\ud800b', [[1, 2]]],
    ['case-insensitive, multi-line, dot-all', '^B.c$', 'gims', 'x\nb\nC', [[2, 5]]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(spans(run(source, flags, text))).toEqual(expected);
  });

  it.each([
    ['sparse matches', 'x(y)'],
    ['matches hundreds of bytes long, their groups far behind their ends', '(é)[^x]*(x)'],
  ])('maps offsets in a long text of one- to four-byte characters: %s', (_name, source) => {
    const text = ('é€😀a'.repeat(40) + 'xy').repeat(30);
    const expected = [...text.matchAll(new RegExp(source, 'gud'))].map((m) => ({
      start: m.index,
      end: m.index + m[0].length,
      groups: m.indices!.slice(1).map(([start, end], k) => ({ index: k + 1, start, end })),
    }));
    expect(expected.length).toBe(30);
    expect(ok(run(source, 'g', text)).matches).toEqual(expected);
  });

  it('names groups, leaves unnamed ones and those that took no part out', () => {
    expect(engine.compile('(?P<year>\\d+)-(\\d+)(x)?', '')).toEqual({ groups: 3, names: [undefined, 'year', undefined, undefined] });
    expect(ok(run('(?P<year>\\d+)-(\\d+)(x)?', '', 'on 2024-05')).matches).toEqual([
      { start: 3, end: 10, groups: [{ index: 1, name: 'year', start: 3, end: 7 }, { index: 2, start: 8, end: 10 }] },
    ]);
  });

  it.each([
    ['the error names the pattern without the flags group', '(a', 'i', 'Missing closing ): `(a`'],
    ['Go 1.19 has no (?<name>…)', '(?<n>a)', '', 'Invalid or unsupported Perl syntax: `(?<`'],
    ['a bad repetition', 'a**', '', 'Invalid nested repetition operator: `**`'],
    ['flags that are not Go’s are dropped before compiling', 'a', 'gxR', null],
  ])('%s', (_name, source, flags, error) => {
    const result = run(source, flags, 'a');
    expect(result.ok ? null : result.error).toBe(error);
  });
});

describe('the subject the program keeps', () => {
  it('searches the kept subject with a new pattern, and a changed subject of the same length afresh', () => {
    const text = 'banana';
    expect(spans(run('a', 'g', text))).toEqual([[1, 2], [3, 4], [5, 6]]);
    expect(replaced(run('(n)', 'g', text, { replacement: '<$1>' }))).toBe('ba<n>a<n>a');
    expect(spans(run('n', 'g', 'nanaba'))).toEqual([[0, 1], [2, 3]]);
    expect(spans(run('n', 'g', 'banana'))).toEqual([[2, 3], [4, 5]]);
  });

  it('collects between runs: many searches of a text with many matches leave memory where a few left it', () => {
    const text = 'ab '.repeat(30_000);
    const memory = () => (internals().running.program as unknown as { _inst: { exports: { mem: WebAssembly.Memory } } })._inst.exports.mem.buffer.byteLength;
    const search = () => expect(ok(engine.run({ flavor: 'go', source: '(a)(b)', flags: 'g', text, replacement: '$2$1' }, 50_000)).replaced!.count).toBe(30_000);
    for (let k = 0; k < 4; k++) search();
    const settled = memory();
    // Each search leaves some 12 MB of garbage behind.
    for (let k = 0; k < 12; k++) search();
    expect(memory()).toBe(settled);
  });
});

describe('replacement', () => {
  it.each([
    ['$1x names a group "1x", which does not exist', '(a)', '[$1x]', 'a', '[]'],
    ['${1}x is group 1 then x', '(a)', '${1}x', 'ab', 'axb'],
    ['$$ is a dollar', 'a', '$$', 'ab', '$b'],
    ['${1 without its brace stays text', '(a)', '${1', 'a', '${1'],
    ['a named group by name', '(?P<w>\\w+)', '<$w>', 'hi there', '<hi> there'],
    ['escapes decoded first when switched on', 'a', '\\t$0', 'a', '\ta'],
    ['an empty replacement deletes', 'a', '', 'banana', 'bnana'],
  ])('%s', (_name, source, replacement, text, expected) => {
    const escapes = replacement.includes('\\t');
    expect(replaced(run(source, '', text, { replacement, replacementEscapes: escapes }))).toBe(expected);
  });

  it.each([
    ['empty matches between astral and two-byte characters', 'x*', '[$0]', '😀éx', '[]😀[]é[x]', [[0, 2], [4, 6], [7, 10]]],
    ['astral pieces in place of shorter matches', '(é)|(😀)', '${2}${1}${1}', 'a😀é', 'a😀éé', [[1, 3], [3, 5]]],
  ])('places each piece in the replaced text by UTF-16 units: %s', (_name, source, replacement, text, expected, pieces) => {
    const result = ok(run(source, 'g', text, { replacement }));
    expect(result.replaced!.text).toBe(expected);
    expect(result.replaced!.spans.map(({ start, end }) => [start, end])).toEqual(pieces);
  });

  it('makes a replaced text of exactly maxLength units and refuses one unit more', () => {
    const text = 'a'.repeat(1024);
    const exact = 'b'.repeat(maxLength / 1024);
    const result = ok(run('a', 'g', text, { replacement: exact }));
    expect(result.replaced!.text.length).toBe(maxLength);
    expect(result.replaced!.count).toBe(1024);
    expect(run('a', 'g', text + 'a', { replacement: exact })).toEqual({ ok: false, error: replacedTooLongMessage });
  }, bigTextTimeout);

  it('counts an astral character as two units towards the cap', () => {
    const piece = '😀'.repeat(maxLength / 2);
    expect(run('a', '', 'a', { replacement: piece + 'x' })).toEqual({ ok: false, error: replacedTooLongMessage });
  }, bigTextTimeout);
});

describe('a program that fails', () => {
  it('answers a panic inside Go as that run’s failure and keeps the program', async () => {
    const fresh = await GoRegex.load(builtModule('go.wasm'));
    // Nothing compiled yet: the program's find panics, and the glue recovers it.
    expect(() => fresh.findInto('a', 1, undefined, [undefined], new Utf8Answer('a', [undefined], 1, false))).toThrow('Go’s regexp panicked: find called before a pattern compiled');
    expect(fresh.run({ flavor: 'go', source: 'a', flags: 'g', text: 'aa' }, 10)).toMatchObject({ ok: true, matches: [{ start: 0 }, { start: 1 }] });
  });

  it('starts a fresh program after an exception out of a call', () => {
    const before = internals().running;
    before.api = { ...before.api, find: () => { throw new RangeError('Maximum call stack size exceeded'); } };
    expect(run('a', '', 'a')).toEqual({
      ok: false,
      error: 'The Go engine stopped (Maximum call stack size exceeded). It starts afresh on the next run.',
    });
    expect(internals().running).not.toBe(before);
    expect(spans(run('a', 'g', 'aa'))).toEqual([[0, 1], [1, 2]]);
  });

  it('starts a fresh program when the program exited during a call, or before one', () => {
    const running = internals().running;
    const exit = running.program.importObject.go['runtime.wasmExit'];
    running.api = { ...running.api, find: () => exit(0) };
    expect(run('a', '', 'a')).toEqual({ ok: false, error: 'The Go engine stopped (the program exited). It starts afresh on the next run.' });
    expect(spans(run('b', 'g', 'abb'))).toEqual([[1, 2], [2, 3]]);

    // The fresh program keeps no subject: the same text as the last run must cross again.
    internals().running.program.importObject.go['runtime.wasmExit'](0);
    expect(internals().running.program.exited).toBe(true);
    expect(spans(run('b', '', 'abb'))).toEqual([[1, 2]]);
  });
});
