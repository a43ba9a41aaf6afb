import { beforeAll, describe, expect, it } from 'vitest';
import { replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { builtModule } from '../wasm/module-file';
import { CppRegex, stackMessage } from './cpp';

let engine: CppRegex;
beforeAll(async () => {
  engine = await CppRegex.load(builtModule('cpp'));
});

function run(grammar: string, source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: `cpp-${grammar.toLowerCase()}` as RunRequest['flavor'], source, flags, text, ...more }, 20_000, grammar);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end, ...m.groups.flatMap((g) => [g.index, g.start, g.end])]);

describe('matching', () => {
  it.each([
    ['bytes: . takes each byte of é, mapped to its start', 'ECMAScript', '.', 'g', 'é', [[0, 0], [0, 1]]],
    ['characters: . takes é whole', 'ECMAScript', '.', 'gw', 'é', [[0, 1]]],
    ['characters: an astral character counts two units', 'ECMAScript', '.', 'gw', '😀x', [[0, 2], [2, 3]]],
    ['m makes ^ a line start in ECMAScript', 'ECMAScript', '^b', 'gm', 'a\nb', [[2, 3]]],
    ['without m ^ is only the text start', 'ECMAScript', '^b', 'g', 'a\nb', []],
    ['m is ignored outside ECMAScript', 'extended', '^b', 'gm', 'a\nb', []],
    ['empty ECMAScript pattern matches at every position', 'ECMAScript', '', 'g', 'ab', [[0, 0], [1, 1], [2, 2]]],
    ['after an empty match the next search moves on', 'ECMAScript', 'a*', 'g', 'baa', [[0, 0], [1, 3], [3, 3]]],
    ['icase', 'basic', 'AB', 'gi', 'xab', [[1, 3]]],
    ['groups that did not take part are left out', 'ECMAScript', '(a)|(b)', 'g', 'ab', [[0, 1, 1, 0, 1], [1, 2, 2, 1, 2]]],
    ['grep: a line feed separates alternatives', 'grep', 'a\nb', 'g', 'ab', [[0, 1], [1, 2]]],
    ['POSIX grammars take the longest alternative', 'extended', 'a|ab', '', 'ab', [[0, 2]]],
    ['ECMAScript takes the first alternative', 'ECMAScript', 'a|ab', '', 'ab', [[0, 1]]],
  ])('%s', (_name, grammar, source, flags, text, expected) => {
    expect(spans(run(grammar, source, flags, text))).toEqual(expected);
  });
});

describe('replacement from each match’s own format', () => {
  it.each([
    [
      ['ECMAScript', '(a)|b', 'g', 'ab', '$1-$&', 'a-a-b'],
      ['basic', '\\(a\\)b', 'g', 'ab', '$1-$&', 'a-ab'],
      ['extended', '(a)|b', 'g', 'ab', '$1-$&', 'a-a-b'],
      ['awk', '(a)|b', 'g', 'ab', '$1-$&', 'a-a-b'],
      ['grep', '\\(a\\)b', 'g', 'ab', '$1-$&', 'a-ab'],
      ['egrep', '(a)|b', 'g', 'ab', '$1-$&', 'a-a-b'],
      // A backslash in a template is an ordinary character.
      ['extended', 'a', 'g', 'xa', '\\1\\&', 'x\\1\\&'],
    ],
    [['ECMAScript', 'a', 'g', 'xax', '\\$`$\'$$', 'x\\xx$x']],
    // libc++'s regex_replace would drop the c after the empty match at 4; each match's own format keeps it.
    [['ECMAScript', 'a*', 'g', 'baaac', '-', '-b--c-']],
    [['ECMAScript', '.', 'g', 'é', '[$&]', '[\ufffd][\ufffd]']],
  ].flat())('%s %j over %j by %j', (grammar, source, flags, text, template, expected) => {
    expect(ok(run(grammar, source, flags, text, { replacement: template })).replaced?.text).toBe(expected);
  });

  it('counts the replaced-text limit in UTF-16 units, exactly', async () => {
    // Four pieces of two "é" (two units, four UTF-8 bytes each) fill a limit of eight units; a
    // count in bytes would stop at the second piece.
    const limited = await CppRegex.load(builtModule('cpp'), 8);
    const request = (text: string): RunRequest => ({ flavor: 'cpp-ecmascript', source: 'a', flags: 'g', text, replacement: 'é$&' });
    expect(limited.run(request('aaaa'), 20_000, 'ECMAScript')).toMatchObject({ ok: true, replaced: { text: 'éaéaéaéa' } });
    expect(limited.run(request('aaaab'), 20_000, 'ECMAScript')).toEqual({ ok: false, error: replacedTooLongMessage });
    // In character mode too, where an astral character is one code point but two units.
    expect(limited.run({ ...request('aaa'), flags: 'gw', replacement: '😀' }, 20_000, 'ECMAScript')).toMatchObject({ ok: true });
    expect(limited.run({ ...request('aaaa'), flags: 'gw', replacement: '😀😀' }, 20_000, 'ECMAScript')).toEqual({ ok: false, error: replacedTooLongMessage });
  });
});

describe('a match that starts or ends inside a character, in byte mode', () => {
  // A boundary inside a character moves to its start in the marks and in the replaced text's
  // spans alike; the replaced text is made from the bytes, as std::regex on a std::string makes it.
  const pairs = (list: readonly { start: number; end: number }[] | undefined) => list?.map((s) => [s.start, s.end]);
  it.each([
    ['ECMAScript', 'x.', 'g', 'xé', '$&', 'xé', [[0, 1]], [[0, 1]]],
    ['basic', 'x.', 'g', 'xé', '$&', 'xé', [[0, 1]], [[0, 1]]],
    ['ECMAScript', '.', 'g', 'é', '$&', 'é', [[0, 0], [0, 1]], [[0, 0], [0, 1]]],
    ['ECMAScript', 'x.', '', 'xéx', '-', '-\ufffdx', [[0, 1]], [[0, 1]]],
  ])('%s %j with %j over %j by %j', (grammar, source, flags, text, template, replaced, matches, replacedSpans) => {
    const result = ok(run(grammar, source, flags, text, { replacement: template }));
    expect(pairs(result.matches)).toEqual(matches);
    expect(result.replaced?.text).toBe(replaced);
    expect(pairs(result.replaced?.spans)).toEqual(replacedSpans);
  });
});

describe('errors and recovery', () => {
  const empty = 'An empty pattern, alternative or group, or a character this grammar can’t take where it stands, as ? right after ( or a ) with no ( before it';
  const stopped = 'This grammar stops reading the pattern before its end: look for a ) with no ( before it, or a repetition of a repetition, as a**';
  it.each([
    ['ECMAScript', 'a(b', 'Mismatched ( and )'],
    ['ECMAScript', '[[:foo:]]', 'An invalid character class name, as in [[:foo:]]'],
    ['ECMAScript', '*a', 'One of * ? + { with nothing before it to repeat'],
    ['ECMAScript', 'a{3,2}', 'An invalid range in {…}, as {3,2}'],
    // libc++'s own codes past the standard's: each names what in the pattern stopped it.
    ['extended', '', empty],
    ['extended', 'a|', empty],
    ['extended', '(?:a)', empty],
    ['basic', 'a\\)', empty],
    ['ECMAScript', 'a)', stopped],
    ['extended', 'a**', stopped],
    ['basic', 'a\\{1', 'Mismatched { and }'],
  ])('%s %j fails with %j', (grammar, source, message) => {
    expect(run(grammar, source, 'g', 'abc')).toEqual({ ok: false, error: message });
    // The trap replaced the instance; the next run compiles and matches as usual.
    expect(spans(run(grammar, 'b', 'g', 'abc'))).toEqual([[1, 2]]);
  });

  it('reports a stack overflow in its own words and recovers', () => {
    // The parser recurses once per open group, so 50,000 nested groups overflow the 8 MiB stack.
    const deep = '('.repeat(50_000) + ')'.repeat(50_000);
    expect(run('ECMAScript', deep, '', 'a')).toEqual({ ok: false, error: stackMessage });
    expect(spans(run('extended', '(x)', 'g', 'axb'))).toEqual([[1, 2, 1, 1, 2]]);
  });

  it('answers no matches when nothing is compiled', () => {
    run('ECMAScript', '(', '', '');
    expect(engine.find('abc', -1, '-')).toEqual({ matches: [], replacements: [] });
  });
});
