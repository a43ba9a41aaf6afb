import { describe, expect, it } from 'vitest';
import type { PomskyCompiler, PomskyResult } from '../../engines/pomsky/pomsky';
import { createPomskyPage, pomskyLoading, pomskyNotCompiled } from './pomsky';

/** A compiler that answers a fixed result, or throws, whatever it is given. */
function fakeCompiler(answer: PomskyResult | Error): PomskyCompiler {
  return {
    compile: () => {
      if (answer instanceof Error) throw answer;
      return answer;
    },
  } as unknown as PomskyCompiler;
}

/** A page whose loads are settled by the test. */
function rig() {
  const loads: { resolve(c: PomskyCompiler): void; reject(e: Error): void }[] = [];
  let settled = 0;
  const page = createPomskyPage({
    load: () => new Promise<PomskyCompiler>((resolve, reject) => loads.push({ resolve, reject })),
    settled: () => settled++,
  });
  return { page, loads, settledCount: () => settled };
}

async function loaded(answer: PomskyResult | Error) {
  const r = rig();
  r.page.chosen();
  r.loads[0].resolve(fakeCompiler(answer));
  await Promise.resolve();
  await Promise.resolve();
  return r;
}

const ok = (regex: string, ...diagnostics: PomskyResult['diagnostics']): PomskyResult => ({ regex, diagnostics });

describe('the query a Pomsky flavor runs', () => {
  it.each([
    ['pomsky-javascript', 'g', 'javascript', 'gu'],
    ['pomsky-javascript', 'gv', 'javascript', 'gv'],
    ['pomsky-javascript', 'ui', 'javascript', 'ui'],
    ['pomsky-pcre2', 'g', 'pcre2', 'g'],
    ['pomsky-re2', 'gi', 're2', 'gi'],
  ] as const)('%s with %s runs on %s with %s', async (flavor, flags, target, expected) => {
    const { page } = await loaded(ok('a+'));
    page.compilePomsky("'a'+", flavor);
    expect(page.effectiveQuery(flavor, flags)).toEqual({ flavor: target, source: 'a+', flags: expected });
    expect(page.refusal("'a'+")).toBeNull();
  });

  it('refuses to run an expression with an error, naming the first error', async () => {
    const { page } = await loaded({
      regex: null,
      diagnostics: [
        { error: false, message: 'a warning', help: null, start: 0, end: 1 },
        { error: true, message: 'There is no variable named `x`', help: null, start: 0, end: 1 },
      ],
    });
    page.compilePomsky('x', 'pomsky-pcre2');
    expect(page.refusal('x')).toBe('There is no variable named `x`');
    expect(page.effectiveQuery('pomsky-pcre2', '').source).toBe('');
  });

  it('says Pomsky couldn’t compile it when there is no regex and no error', async () => {
    const { page } = await loaded({ regex: null, diagnostics: [] });
    page.compilePomsky('x', 'pomsky-pcre2');
    expect(page.refusal('x')).toBe(pomskyNotCompiled);
  });

  it('runs an empty expression (as the empty regex) and refuses nothing for it', () => {
    const { page } = rig();
    page.compilePomsky('', 'pomsky-rust');
    expect(page.refusal('')).toBeNull();
    expect(page.effectiveQuery('pomsky-rust', 'g')).toEqual({ flavor: 'rust', source: '', flags: 'g' });
  });

  it('turns an adapter failure (an unknown target, a trap) into one error over the whole expression', async () => {
    const { page } = await loaded(new Error('Pomsky doesn’t compile to go'));
    expect(page.compilePomsky('abc', 'pomsky-pcre2').diagnostics).toEqual([
      { error: true, message: 'Pomsky doesn’t compile to go', help: null, start: 0, end: 3 },
    ]);
  });
});

describe('the pattern editor’s findings', () => {
  it('places, words and grades each diagnostic', async () => {
    const { page } = await loaded({
      regex: null,
      diagnostics: [
        { error: true, message: 'Past the end', help: null, start: 9, end: 9 },
        { error: true, message: 'Empty span', help: 'Try this', start: 2, end: 2 },
        { error: false, message: 'A warning', help: null, start: 0, end: 4 },
      ],
    });
    page.compilePomsky('abcd', 'pomsky-pcre2');
    expect(page.pomskyDiagnostics('abcd')).toEqual([
      { start: 3, end: 4, message: 'Past the end', severity: 'error', unfinished: false },
      { start: 2, end: 3, message: 'Empty span. Try this', severity: 'error', unfinished: false },
      { start: 0, end: 4, message: 'A warning', severity: 'warning', unfinished: false },
    ]);
    expect(page.pomskyDiagnostics('')).toEqual([]);
  });

  it('lets a warning stand beside a regex that runs', async () => {
    const { page } = await loaded(ok('(?<=a)b', { error: false, message: 'Lookbehind…', help: null, start: 1, end: 7 }));
    page.compilePomsky("(<< 'a') 'b'", 'pomsky-javascript');
    expect(page.refusal("(<< 'a') 'b'")).toBeNull();
    expect(page.pomskyDiagnostics("(<< 'a') 'b'")[0].severity).toBe('warning');
  });
});

describe('loading the compiler', () => {
  it('before the compiler has loaded, shows "Loading Pomsky…" and runs nothing', () => {
    const { page } = rig();
    page.chosen();
    expect(page.compilePomsky('x', 'pomsky-pcre2')).toEqual({
      regex: null,
      diagnostics: [{ error: true, message: pomskyLoading, help: null, start: 0, end: 0 }],
    });
    expect(page.refusal('x')).toBe(pomskyLoading);
    expect(page.pomskyDiagnostics('x')).toEqual([{ start: 0, end: 1, message: pomskyLoading, severity: 'error', unfinished: false }]);
  });

  it('after a failed load shows the load’s message, not "Loading Pomsky…", and tries again on the next choice', async () => {
    const { page, loads, settledCount } = rig();
    page.chosen();
    page.chosen();
    expect(loads).toHaveLength(1);
    loads[0].reject(new Error('Couldn’t load Pomsky (404)'));
    await Promise.resolve();
    await Promise.resolve();
    expect(settledCount()).toBe(1);
    expect(page.compilePomsky('xy', 'pomsky-pcre2').diagnostics).toEqual([
      { error: true, message: 'Couldn’t load Pomsky (404)', help: null, start: 0, end: 2 },
    ]);
    expect(page.refusal('xy')).toBe('Couldn’t load Pomsky (404)');

    page.chosen();
    expect(loads).toHaveLength(2);
    expect(page.compilePomsky('xy', 'pomsky-pcre2').diagnostics[0].message).toBe(pomskyLoading);
    loads[1].resolve(fakeCompiler(ok('xy')));
    await Promise.resolve();
    await Promise.resolve();
    expect(settledCount()).toBe(2);
    expect(page.compilePomsky('xy', 'pomsky-pcre2').regex).toBe('xy');
    page.chosen();
    expect(loads).toHaveLength(2);
  });
});
