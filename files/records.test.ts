import { describe, expect, it } from 'vitest';
import {
  cutForMessage, dropUndefined, hasTestCases, isPlainObject, newChainStep, oneOf, quoteForMessage, readBoolean,
  readFiniteNumber, readChain, readStringList, readTestCases, readTestDetail, recordLimits, testCasesForRecord, textUpTo,
} from './records';

const long = (n: number) => 'x'.repeat(n);

describe('small sanitizers', () => {
  it.each([
    [textUpTo('abc', 3), 'abc'],
    [textUpTo('abcd', 3), undefined],
    [textUpTo(123, 3), undefined],
    [textUpTo('😀a', 3), '😀a'],
    [textUpTo('😀😀', 3), undefined],
    [readBoolean(false), false],
    [readBoolean('true'), undefined],
    [readFiniteNumber(0), 0],
    [readFiniteNumber(Infinity), undefined],
    [readFiniteNumber(NaN), undefined],
    [readFiniteNumber('3'), undefined],
    [oneOf('b', ['a', 'b']), 'b'],
    [oneOf('c', ['a', 'b']), undefined],
    [oneOf(1, ['1']), undefined],
    [isPlainObject({}), true],
    [isPlainObject([]), false],
    [isPlainObject(null), false],
    [isPlainObject('x'), false],
  ])('case %#', (got, expected) => expect(got).toEqual(expected));

  it('readStringList fails the whole list on a count, a length or a type fault, and keeps the value', () => {
    const ok = ['a', 'b'];
    expect(readStringList(ok, 2, 1)).toBe(ok);
    expect(readStringList(Array(1001).fill('a'), 1000, 10)).toBeUndefined();
    expect(readStringList(['a', long(10_001)], 1000, 10_000)).toBeUndefined();
    expect(readStringList(['a', 3, 'b'], 1000, 10)).toBeUndefined();
    expect(readStringList('a', 1000, 10)).toBeUndefined();
  });

  it('dropUndefined keeps null and false and the order of the rest', () => {
    const copy = dropUndefined({ a: 1, b: undefined, c: false, d: null, e: '' });
    expect(Object.keys(copy)).toEqual(['a', 'c', 'd', 'e']);
    expect(JSON.stringify(copy)).toBe('{"a":1,"c":false,"d":null,"e":""}');
  });
});

describe('quoting outside values in messages', () => {
  const deep = (depth: number) => {
    let value: unknown = 'end';
    for (let i = 0; i < depth; i++) value = i % 2 ? [value] : { k: value };
    return value;
  };
  it.each([
    ['a short value, as JSON', quoteForMessage({ a: [1, 'b', null, false], c: {} }), '{"a":[1,"b",null,false],"c":{}}'],
    ['a long string, by its start', quoteForMessage('x'.repeat(5_000_000)), `"${'x'.repeat(39)}…`],
    ['a string one unit too long', quoteForMessage('y'.repeat(39)), `"${'y'.repeat(39)}…`],
    ['nesting 200,000 deep', quoteForMessage(deep(200_000)), `${'[{"k":'.repeat(6)}[{"k…`],
    ['a long list', quoteForMessage(Array(1_000_000).fill(7)), `[${'7,'.repeat(19)}7…`],
    ['a pair at the cut stays whole', cutForMessage(`${'a'.repeat(39)}😀b`), `${'a'.repeat(39)}…`],
    ['a short text stays', cutForMessage('abc'), 'abc'],
  ])('%s', (_name, got, expected) => {
    expect(got).toBe(expected);
    expect(got.length).toBeLessThanOrEqual(41);
  });
});

describe('test cases', () => {
  it('details: null and empty objects give no details; one detail is aligned with the match list', () => {
    expect(readTestCases({ match: ['a'], noMatch: [], details: [null, {}] })).toEqual({ match: ['a'], noMatch: [] });
    expect(readTestCases({ match: ['a', 'b'], noMatch: ['c'], details: [{ whole: true }] })).toEqual({
      match: ['a', 'b'], noMatch: ['c'], details: [{ whole: true }, null],
    });
  });

  it('a missing list reads as empty, a list of the wrong type fails the cases', () => {
    expect(readTestCases({ noMatch: ['x'] })).toEqual({ match: [], noMatch: ['x'] });
    expect(readTestCases({ match: 'a' })).toBeUndefined();
    expect(readTestCases([])).toBeUndefined();
  });

  it('an over-long string or a 1,001st string costs only itself, and details follow the kept strings', () => {
    const read = readTestCases({
      match: ['a', long(recordLimits.testLength + 1), 'c', 7],
      noMatch: Array.from({ length: 1001 }, (_, i) => String(i)),
      details: [{ found: 'a' }, { found: 'dropped' }, { whole: true }, { found: 'seven' }],
    });
    expect(read?.match).toEqual(['a', 'c']);
    expect(read?.details).toEqual([{ found: 'a' }, { whole: true }]);
    expect(read?.noMatch).toHaveLength(1000);
    expect(read?.noMatch?.at(-1)).toBe('999');
  });

  it('readTestDetail keeps valid fields in order and drops only the faulty ones', () => {
    expect(readTestDetail({ whole: 'yes', found: 'x' })).toEqual({ found: 'x' });
    expect(readTestDetail({ groups: { [long(65)]: 'a', '1': 'b', name: 3 } })).toEqual({ groups: { '1': 'b' } });
    const many = Object.fromEntries(Array.from({ length: 120 }, (_, i) => [`k${i}`, 'v']));
    expect(Object.keys(readTestDetail({ groups: many })!.groups!)).toHaveLength(100);
    expect(Object.keys(readTestDetail({ groups: { a: 'x' }, replaced: 'r', whole: true, found: 'f' })!)).toEqual([
      'whole', 'found', 'replaced', 'groups',
    ]);
    expect(readTestDetail({ found: long(10_001) })).toBeNull();
    expect(readTestDetail('x')).toBeNull();
  });

  it('hasTestCases and the record form leave out empty cases', () => {
    expect(hasTestCases({ match: [], noMatch: [] })).toBe(false);
    expect(hasTestCases({ noMatch: ['x'] })).toBe(true);
    expect(testCasesForRecord({ match: [long(10_001)] })).toBeUndefined();
    const cases = { match: ['a', long(10_001)], noMatch: [], details: [null, { whole: true as const }] };
    expect(testCasesForRecord(cases)).toEqual({ match: ['a'], noMatch: [] });
  });
});

describe('the chain', () => {
  const step = (i: number) => ({ kind: 'replace', pattern: `p${i}`, flags: 'g', replacement: '' });

  it('keeps the first 20 valid steps and drops faulty items one by one', () => {
    expect(readChain(Array.from({ length: 25 }, (_, i) => step(i)))).toHaveLength(20);
    const read = readChain([step(0), { ...step(1), kind: 'split' }, { ...step(2), flags: long(21) }, step(3)]);
    expect(read?.map((s) => s.pattern)).toEqual(['p0', 'p3']);
  });

  it('writes replacementEscapes and off only when exactly true', () => {
    const [a, b] = readChain([
      { ...step(0), off: false, replacementEscapes: 'true' },
      { ...step(1), off: true, replacementEscapes: true, extra: 1 },
    ])!;
    expect(JSON.stringify(a)).toBe('{"kind":"replace","pattern":"p0","flags":"g","replacement":""}');
    expect(b).toEqual({ kind: 'replace', pattern: 'p1', flags: 'g', replacement: '', replacementEscapes: true, off: true });
  });

  it('nothing when none is left or the value is no list', () => {
    expect(readChain([])).toBeUndefined();
    expect(readChain([{ kind: 'extract' }])).toBeUndefined();
    expect(readChain({})).toBeUndefined();
    expect(newChainStep('extract', 'gi')).toEqual({ kind: 'extract', pattern: '', flags: 'gi', replacement: '' });
  });
});
