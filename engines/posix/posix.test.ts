import { beforeAll, describe, expect, it } from 'vitest';
import { replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { builtModule } from '../wasm/module-file';
import { misreadMessage, nulMessage, PosixRegex } from './posix';

let engine: PosixRegex;
beforeAll(async () => {
  engine = await PosixRegex.load(builtModule('posix'));
});

function run(extended: boolean, source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: extended ? 'posix-ere' : 'posix-bre', source, flags, text, ...more }, 20_000, extended);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end, ...m.groups.flatMap((g) => [g.index, g.start, g.end])]);
const ERE = true;
const BRE = false;

describe('the walk', () => {
  it.each([
    ['the leftmost match is also the longest', ERE, 'a|ab', '', 'ab', [[0, 2]]],
    ['a* takes the whole run', ERE, 'a*', 'g', 'aaa', [[0, 3]]],
    ['empty matches at every position', ERE, 'x*', 'g', 'ab', [[0, 0], [1, 1], [2, 2]]],
    ['no empty match right after a match', ERE, 'a*', 'g', 'baab', [[0, 0], [1, 3], [4, 4]]],
    ['^ after a line feed in a resumed search with m', ERE, '^b', 'gm', 'a\nb\nb', [[2, 3], [4, 5]]],
    ['^ only at the start without m', ERE, '^b', 'g', 'b\nb', [[0, 1]]],
    ['the subject ends at its first NUL', ERE, 'a', 'g', 'a\0a', [[0, 1]]],
    ['a multibyte character is one character', ERE, '.', 'g', 'é', [[0, 1]]],
    ['an astral character is one character', ERE, '.', 'g', '😀x', [[0, 2], [2, 3]]],
    ['BRE groups are \\( \\)', BRE, '\\(a\\)b', 'g', 'ab(a)b', [[0, 2, 1, 0, 1]]],
    ['BRE ( is a character', BRE, '(a)', 'g', 'a(a)', [[1, 4]]],
    ['icase', ERE, 'É', 'gi', 'éÉ', [[0, 1], [1, 2]]],
    // The previous character reaches the resumed search: \< needs a non-word character before.
    ['word start in a resumed search', ERE, '\\<b', 'g', 'bab b', [[0, 1], [4, 5]]],
    ['word end in a resumed search', ERE, 'a\\>', 'g', 'aab a', [[4, 5]]],
    ['a group that took no part is left out', ERE, '(a)|(b)', 'g', 'ab', [[0, 1, 1, 0, 1], [1, 2, 2, 1, 2]]],
  ])('%s', (_name, extended, source, flags, text, expected) => {
    expect(spans(run(extended, source, flags, text))).toEqual(expected);
  });
});

describe('sed-style pieces', () => {
  it.each([
    ['& is the match', ERE, 'x', '[&]', 'x', '[x]'],
    ['\\2 beyond the groups inserts nothing', ERE, '(x)', '<\\1\\2>', 'x', '<x>'],
    ['\\& is an ampersand, \\\\ a backslash', ERE, 'x', '\\&\\\\', 'x', '&\\'],
    ['\\n and \\t', BRE, 'x', 'a\\nb\\tc', 'x', 'a\nb\tc'],
    ['a group that took no part inserts nothing', ERE, '(a)|b', '[\\1]', 'ab', '[a][]'],
    ['a trailing backslash stands for itself', ERE, 'x', 'y\\', 'x', 'y\\'],
  ])('%s', (_name, extended, source, template, text, expected) => {
    expect(ok(run(extended, source, 'g', text, { replacement: template })).replaced?.text).toBe(expected);
  });

  it('ignores the escapes switch: the template reaches sed’s syntax as typed', () => {
    expect(ok(run(ERE, 'x', 'g', 'x', { replacement: '\\x41', replacementEscapes: true })).replaced?.text).toBe('x41');
  });

  it('stops as soon as the replaced text would pass the limit, counted in UTF-16 units', async () => {
    const limited = await PosixRegex.load(builtModule('posix'), 8);
    const run = (text: string) => limited.run({ flavor: 'posix-ere', source: 'a', flags: 'g', text, replacement: 'éé' }, 20_000, true);
    expect(run('aaaa')).toMatchObject({ ok: true, replaced: { text: 'éééééééé' } });
    expect(run('aaaab')).toEqual({ ok: false, error: replacedTooLongMessage });
  });
});

describe('a match regexec misreads', () => {
  // TRE matches a back reference from the last byte of the character before it: after a
  // character of more than one byte its answer may split that character or reach past the text.
  it.each([
    ['with a replacement', BRE, 'é\\(1\\)*\\1', 'xé', { replacement: '<&>' }],
    ['matches alone', BRE, 'é\\(1\\)*\\1', 'xé', {}],
    ['packed for the page', BRE, 'é\\(1\\)*\\1', 'xé', { packed: true }],
    ['after a character of three bytes', BRE, '日\\(1\\)*\\1', 'ab日', { replacement: '[\\1&]' }],
  ])('%s is refused with a sentence, never read past the text', (_name, extended, source, text, more) => {
    const { packed, ...extra } = more as { packed?: boolean } & Partial<RunRequest>;
    const request = { flavor: extended ? 'posix-ere' : 'posix-bre', source, flags: 'g', text, ...extra } as RunRequest;
    const result = packed ? engine.runPacked(request, 20_000, extended) : engine.run(request, 20_000, extended);
    expect(result).toEqual({ ok: false, error: misreadMessage });
  });

  it('leaves a back reference on single-byte characters as it was', () => {
    expect(ok(run(BRE, 'x\\(1\\)*\\1', 'g', 'ax', { replacement: '<&>' })).replaced?.text).toBe('a<x>');
  });
});

describe('errors', () => {
  it.each([
    ['a NUL in the pattern', ERE, 'a\0b', nulMessage],
    ['an unclosed bracket', ERE, '[a', 'Missing \']\''],
    ['an unclosed group', ERE, '(a', 'Missing \')\''],
    ['a reversed range', ERE, '[b-a]', 'Invalid character range'],
    ['a repetition of nothing', ERE, '*a', 'Repetition not preceded by valid expression'],
    ['a back reference to no group', BRE, '\\(a\\)\\2', 'Invalid back reference'],
  ])('%s', (_name, extended, source, message) => {
    expect(run(extended, source, 'g', 'ab')).toEqual({ ok: false, error: message });
    expect(spans(run(ERE, 'b', 'g', 'ab'))).toEqual([[1, 2]]);
  });

  it.each([
    ['a WebAssembly runtime error', new WebAssembly.RuntimeError('unreachable'), 'unreachable'],
    ['a RangeError from a deep recursion', new RangeError('Maximum call stack size exceeded'), 'Maximum call stack size exceeded'],
  ])('after %s starts a fresh instance and matches on the next run', (_name, failure, text) => {
    const adapter = engine as unknown as { reactor: { exports: object } };
    adapter.reactor.exports = {
      ...adapter.reactor.exports,
      px_find: () => {
        throw failure;
      },
      px_find_packed: () => {
        throw failure;
      },
    };
    expect(run(ERE, 'b', 'g', 'ab')).toEqual({ ok: false, error: `The POSIX engine stopped (${text}). It starts afresh on the next run.` });
    expect(spans(run(ERE, 'b', 'g', 'ab'))).toEqual([[1, 2]]);
  });
});
