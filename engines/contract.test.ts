import { describe, expect, it } from 'vitest';
import {
  applyEscapeRule,
  checkReplacedLength,
  maxLength,
  replacedTooLongMessage,
  ReplacedTooLongError,
  runWithEngine,
  utf16FromCodePoints,
  utf16FromUtf8,
  type RunRequest,
  type RunSuccess,
} from './contract';
import { FakeEngine } from './fake-engine';

const request = (over: Partial<RunRequest>): RunRequest => ({ flavor: 'go', source: 'a', flags: 'g', text: '', ...over });
const run = (over: Partial<RunRequest>, limit = 20_000) => runWithEngine(new FakeEngine(), request(over), limit);
const success = (over: Partial<RunRequest>, limit = 20_000): RunSuccess => {
  const result = run(over, limit);
  if (!result.ok) throw new Error(`expected success, got ${result.error}`);
  return result;
};

describe('the limits', () => {
  it('words the one overlong message', () => {
    expect(replacedTooLongMessage).toBe(
      'The replaced text would be over 64 million characters, so it isn’t made. Try a pattern that can’t match empty text, or a shorter replacement.',
    );
  });

  it('lets exactly maxLength pass and refuses one more', () => {
    expect(() => checkReplacedLength(maxLength)).not.toThrow();
    expect(() => checkReplacedLength(maxLength + 1)).toThrow(ReplacedTooLongError);
    expect(() => checkReplacedLength(maxLength + 1)).toThrow(replacedTooLongMessage);
  });
});

describe('runWithEngine', () => {
  it('answers a pattern that does not compile with the engine’s message alone', () => {
    expect(run({ source: '(', tests: ['a'] })).toEqual({ ok: false, error: 'Unmatched ( at position 0' });
  });

  it('finds one match without g and replaces only it', () => {
    const result = success({ text: 'a-a-a', flags: '', replacement: 'b' });
    expect(result.matches).toEqual([{ start: 0, end: 1, groups: [] }]);
    expect(result.replaced).toEqual({ text: 'b-a-a', spans: [{ start: 0, end: 1 }], count: 1 });
    expect(success({ text: 'xyz', flags: '', replacement: 'b' }).replaced).toEqual({ text: 'xyz', spans: [], count: 0 });
  });

  it('keeps maxMatches and tells when there were more', () => {
    const over = success({ text: 'a'.repeat(20_001) });
    expect(over.matches).toHaveLength(20_000);
    expect(over.truncated).toBe(true);
    const exact = success({ text: 'a'.repeat(20_000) });
    expect(exact.matches).toHaveLength(20_000);
    expect(exact.truncated).toBe(false);
    expect(exact.replaced).toBeUndefined();
  });

  it('replaces every match but reports the first maxMatches', () => {
    const result = success({ text: 'a'.repeat(25_000), replacement: 'bc' });
    expect(result.matches).toHaveLength(20_000);
    expect(result.truncated).toBe(true);
    expect(result.replaced!.spans).toHaveLength(20_000);
    expect(result.replaced!.spans[19_999]).toEqual({ start: 39_998, end: 40_000 });
    expect(result.replaced!.count).toBe(25_000);
    expect(result.replaced!.text).toBe('bc'.repeat(25_000));
  });

  it('deletes every match with an empty replacement, each span empty', () => {
    const result = success({ text: 'xaya', replacement: '' });
    expect(result.replaced).toEqual({ text: 'xy', spans: [{ start: 1, end: 1 }, { start: 2, end: 2 }], count: 2 });
  });

  it('searches each test string on its own, without g', () => {
    expect(success({ text: 'a' }).tests).toBeUndefined();
    expect(success({ text: 'a', tests: [] }).tests).toEqual([]);
    expect(success({ text: 'a', tests: ['xa', 'zz', 'aa'] }).tests).toEqual([{ start: 1, end: 2 }, null, { start: 0, end: 1 }]);
  });

  it('makes a replaced text of exactly maxLength units and refuses one unit more', () => {
    const long = 'y'.repeat(65_536);
    const made = success({ text: 'a'.repeat(1024), replacement: long });
    expect(made.replaced!.text.length).toBe(maxLength);
    expect(run({ text: `${'a'.repeat(1024)}z`, replacement: long })).toEqual({ ok: false, error: replacedTooLongMessage });
  });

  it('lets a trap pass out, so that the instance can be replaced', () => {
    expect(() => run({ source: 'a!trap', text: 'a' })).toThrow(RangeError);
    expect(() => run({ source: 'a!trap', text: 'a', flags: '', tests: ['a'] })).toThrow(RangeError);
  });

  it('counts elapsed time from after the compile', () => {
    const result = success({ text: 'aaa' });
    expect(result.elapsed).toBeGreaterThanOrEqual(0);
    expect(Object.keys(result)).toEqual(['ok', 'matches', 'truncated', 'elapsed']);
  });

  it('reads the replacement by the flavor’s escape rule when escapes are on', () => {
    expect(success({ flavor: 'go', text: 'a', replacement: '<\\t>', replacementEscapes: true }).replaced!.text).toBe('<\t>');
    expect(success({ flavor: 'go', text: 'a', replacement: '<\\t>' }).replaced!.text).toBe('<\\t>');
    expect(success({ flavor: 'python', text: 'a', replacement: '<\\t>', replacementEscapes: true }).replaced!.text).toBe('<\\t>');
  });
});

describe('the escape rule', () => {
  it.each<[string, string, string]>([
    ['re2', '\\1\\t', '\\1\t'],
    ['re2', '\\\\n\\x41', '\\\\nA'],
    ['re2', '\\0\\n', '\\0\n'],
    ['python', '\\t', '\\t'],
    ['icu', '\\n', '\\n'],
    ['posix-bre', '\\n', '\\n'],
    ['emacs', '\\n', '\\n'],
    ['vim', '\\n', '\\n'],
    ['pcre2', '\\n', '\\n'],
    ['javascript', '\\n', '\\n'],
    ['go', '\\\\n', '\\n'],
    ['cpp-awk', '\\u{1F600}', '😀'],
    ['vbscript', '$1\\x24', '$1$'],
    ['perl', '\\q', '\\q'],
  ])('%s turns %j into %j', (flavor, template, handed) => {
    expect(applyEscapeRule(flavor, template)).toBe(handed);
  });
});

describe('offset maps', () => {
  const mapped = (map: (n: number) => number, offsets: number[]) => offsets.map(map);

  it.each<[string, number[], number[]]>([
    ['éx', [0, 1, 2, 3], [0, 0, 1, 2]],
    ['abc', [0, 1, 2, 3, 7], [0, 1, 2, 3, 3]],
    ['😀x', [0, 3, 4, 5, 9], [0, 0, 2, 3, 3]],
    ['a€b', [0, 1, 2, 3, 4, 5], [0, 1, 1, 1, 2, 3]],
    ['\ud800x', [0, 2, 3, 4], [0, 0, 1, 2]],
    ['x\udc00', [0, 1, 3, 4], [0, 1, 1, 2]],
  ])('UTF-8 offsets of %j', (text, offsets, expected) => {
    expect(mapped(utf16FromUtf8(text), offsets)).toEqual(expected);
  });

  it.each<[string, number[], number[]]>([
    ['😀x', [0, 1, 2, 5], [0, 2, 3, 3]],
    ['abc', [0, 2, 3, 4], [0, 2, 3, 3]],
    ['a\ud800😀\udc00b', [0, 1, 2, 3, 4, 5], [0, 1, 2, 4, 5, 6]],
  ])('code-point offsets of %j', (text, offsets, expected) => {
    expect(mapped(utf16FromCodePoints(text), offsets)).toEqual(expected);
  });

  it('agree with the encoder on a mixed text', () => {
    const text = 'aé€😀\u0800\u07ff\uffffz';
    const bytes = new TextEncoder().encode(text);
    const map = utf16FromUtf8(text);
    // Every character's first byte maps to where the character begins.
    let byte = 0;
    for (const char of text) {
      expect(map(byte)).toBe(text.indexOf(char));
      byte += new TextEncoder().encode(char).length;
    }
    expect(map(bytes.length)).toBe(text.length);
  });
});
