import { beforeAll, describe, expect, it } from 'vitest';
import { maxLength, replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { builtModule } from '../wasm/built-module';
import { RustRegex, rustErrorMessage } from './rust';


/** Runs whose texts are 64 Mi units long cross the boundary slowly on a busy machine. */
const bigTextTimeout = 180_000;
let engine: RustRegex;
beforeAll(async () => {
  engine = await RustRegex.load(builtModule('rust.wasm'));
});

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: 'rust', source, flags, text, ...more }, 20_000);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end]);
const replaced = (result: RunResult) => ok(result).replaced?.text;
const crlfRefusal = 'The CRLF mode (flag R) needs regex 1.9 or later; this build has regex 1.7.1';

describe('matching', () => {
  it.each([
    ['a* steps over the empty match right after aaa', 'a*', 'g', 'baaac', [[0, 0], [1, 4], [5, 5]]],
    ['without g only the first match', 'a', '', 'aaa', [[0, 1]]],
    ['x ignores whitespace in the pattern', 'a b', 'gx', 'ab ab', [[0, 2], [3, 5]]],
    ['U swaps greed', 'a+', 'U', 'aaa', [[0, 1]]],
    ['two-byte characters before a match: one unit each', 'x', '', 'üüx', [[2, 3]]],
    ['an astral character counts two units', '.', 'g', '😀x', [[0, 2], [2, 3]]],
    ['a lone surrogate reaches the crate as U+FFFD', '\uFFFD', 'g', 'a\udc00b', [[1, 2]]],
    ['case-insensitive, multi-line, dot-all', '^B.c$', 'gims', 'x\nb\nC', [[2, 5]]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(spans(run(source, flags, text))).toEqual(expected);
  });

  it('names groups, leaves unnamed ones and those that took no part out', () => {
    expect(engine.compile('(?P<word>\\w+)(x)?', '')).toEqual({ groups: 2, names: [undefined, 'word', undefined] });
    expect(ok(run('(?P<word>\\w+)(x)?', '', '¿hola')).matches).toEqual([{ start: 1, end: 5, groups: [{ index: 1, name: 'word', start: 1, end: 5 }] }]);
  });

  it.each([
    ['an unclosed group', '(a', '', 'Unclosed group'],
    ['regex 1.7.1 has no (?<name>…)', '(?<n>a)', '', 'Unrecognized flag'],
    ['nor \\< word boundaries', '\\<a', '', 'Unrecognized escape sequence'],
    ['R is refused, never ignored', 'a', 'R', crlfRefusal],
    ['gxR reaches the module as xR, and R is refused', 'a b', 'gxR', crlfRefusal],
    ['a pattern past the 10 MiB compiled-size limit', '\\w{1000}{1000}', '', 'Compiled regex exceeds size limit of 10485760 bytes.'],
  ])('%s', (_name, source, flags, error) => {
    expect(run(source, flags, 'a')).toEqual({ ok: false, error });
  });

  it.each([
    ['first "error: " line', 'regex parse error:\n    (a\n    ^\nerror: unclosed group', 'Unclosed group'],
    ['no such line: the whole text, trimmed', '  the CRLF mode is missing \n', 'The CRLF mode is missing'],
  ])('cleans the crate’s error text: %s', (_name, text, expected) => {
    expect(rustErrorMessage(text)).toBe(expected);
  });
});

describe('replacement', () => {
  it.each([
    ['$1x names a group "1x", which does not exist', '(a)', '[$1x]', 'a', '[]'],
    ['${1}x is group 1 then x', '(a)', '${1}x', 'ab', 'axb'],
    ['$$ is a dollar', 'a', '$$', 'ab', '$b'],
    ['a named group by name', '(?P<w>\\w+)', '<$w>', 'hi there', '<hi> there'],
    ['an empty replacement deletes', 'a', '', 'banana', 'bnana'],
    ['a piece with multibyte text', '(é)', 'ß${1}😀', 'aéb', 'aßé😀b'],
  ])('%s', (_name, source, replacement, text, expected) => {
    expect(replaced(run(source, '', text, { replacement }))).toBe(expected);
  });

  it('decodes escapes before the crate reads its own syntax', () => {
    expect(replaced(run('(a)', 'g', 'aa', { replacement: '\\t$1', replacementEscapes: true }))).toBe('\ta\ta');
  });

  it('makes a replaced text of exactly maxLength units and refuses one unit more', () => {
    const text = 'a'.repeat(1024);
    const exact = 'b'.repeat(maxLength / 1024);
    expect(ok(run('a', 'g', text, { replacement: exact })).replaced!.text.length).toBe(maxLength);
    expect(run('a', 'g', text + 'a', { replacement: exact })).toEqual({ ok: false, error: replacedTooLongMessage });
    expect(run('a', '', 'a', { replacement: '😀'.repeat(maxLength / 2) + 'x' })).toEqual({ ok: false, error: replacedTooLongMessage });
  }, bigTextTimeout);
});

describe('the subject kept in module memory', () => {
  it('answers each run of a sequence of subjects and patterns as a first run would', () => {
    const steps: [string, string, string | undefined, number[][], string | undefined][] = [
      ['\\w+', 'one two three four', undefined, [[0, 3], [4, 7], [8, 13], [14, 18]], undefined],
      ['\\w+', 'fïve', '<$0>', [[0, 4]], '<fïve>'],
      ['e', 'fïve', undefined, [[3, 4]], undefined],
      ['o', 'one two three four', '0', [[0, 1], [6, 7], [15, 16]], '0ne tw0 three f0ur'],
    ];
    for (const [source, text, replacement, expected, text2] of steps) {
      const result = run(source, 'g', text, replacement === undefined ? {} : { replacement });
      expect(spans(result)).toEqual(expected);
      expect(replaced(result)).toBe(text2);
    }
  });
});

describe('a trap', () => {
  it('replaces the instance and the next run works', () => {
    const internals = engine as unknown as { instance: { x: Record<string, unknown> } };
    const trapped = internals.instance;
    // A real trap: the module reads far outside its memory.
    const realFind = trapped.x.find as (...args: unknown[]) => number;
    internals.instance = { ...trapped, x: { ...trapped.x, find: (...args: unknown[]) => realFind(0x7ffffff0, 0x7ffffff0, ...args.slice(2)) } };
    const result = run('a', '', 'a');
    expect(result.ok).toBe(false);
    expect(result.ok ? '' : result.error).toMatch(/^The Rust engine stopped \(.+\)\. It starts afresh on the next run\.$/);
    expect(internals.instance).not.toBe(trapped);
    expect(spans(run('a', 'g', 'aa'))).toEqual([[0, 1], [1, 2]]);
  });
});
