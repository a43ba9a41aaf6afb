// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineClient, type ClientAnswer, type EngineClient, type EngineQuery } from '../../engines/client';
import { FakeEngine } from '../../engines/fake-engine';
import { fakeLoaders, fakeWorkers } from '../../engines/fake-worker';
import type { EngineLoader } from '../../engines/loaders';
import { programEngines } from '../../engines/loaded-engines';
import type { TestOutcome } from '../../engines/contract';
import type { FlavorId } from '../../flavors/registry';
import { createConvertBar, noExampleText, pomskyNotice, quotedExample, shownPattern, type ConvertBarHost, type FoundRegex } from './convert-bar';
import type { ConversionResult } from '../../workbench/convert/index';
import { convertLoader, pageConvert, type ConvertModule } from '../../workbench/convert/load';

const page = readFileSync(join(__dirname, '..', 'index.html'), 'utf8');
const body = page.slice(page.indexOf('<body>') + 6, page.indexOf('</body>'));

interface Setup {
  pattern?: string;
  flags?: string;
  flavor?: FlavorId;
  /** What the fake client answers for each query, by flavor. */
  answers?: Partial<Record<FlavorId, (tests: string[]) => ClientAnswer>>;
  /** Where the conversion code comes from (the page's own copy by default). */
  converter?: ReturnType<typeof convertLoader>;
  /** The replacement being written (Replace mode), and what each flavor makes of a text with a replacement. */
  replacement?: string;
  replaced?: Partial<Record<FlavorId, (text: string, replacement: string) => string>>;
  /** Runs of these flavors stop while their engine loads, this many times first. */
  loading?: Partial<Record<FlavorId, number>>;
  /** A client of its own in place of the fake one above. */
  client?: EngineClient;
}

function setup(options: Setup = {}) {
  document.body.innerHTML = body;
  let text = 'one';
  const applied: { offer: ConversionResult; flavor: FlavorId }[] = [];
  let flavor = options.flavor ?? 'javascript';
  const pending: (() => void)[] = [];
  const loading = { ...options.loading };
  let stoppedLoading = false;
  const client: EngineClient = {
    run(query: EngineQuery, text, extras) {
      const answer = options.answers?.[query.flavor];
      const replaced = options.replaced?.[query.flavor];
      return new Promise((resolve) =>
        pending.push(() => {
          stoppedLoading = (loading[query.flavor] ?? 0) > 0;
          if (stoppedLoading) {
            loading[query.flavor]!--;
            return resolve('timeout');
          }
          if (extras?.replacement !== undefined && replaced) {
            return resolve({ ok: true, matches: [], truncated: false, elapsed: 0, replaced: { text: replaced(text, extras.replacement), spans: [], count: 1 } });
          }
          resolve(answer ? answer(extras?.tests ?? []) : 'timeout');
        }),
      );
    },
    stop() {},
    stoppedWhileLoading: () => stoppedLoading,
  };
  const host: ConvertBarHost = {
    pattern: () => options.pattern ?? 'a.b',
    flagLetters: () => options.flags ?? 'g',
    replacing: () => options.replacement !== undefined,
    replacement: () => options.replacement ?? '',
    escapes: () => false,
    flavor: () => flavor,
    testText: () => text,
    appendToText: (more) => void (text += more),
    compilePomsky: () => null,
    selectFlavor: (next) => void (flavor = next),
    applyOffer: (offer) => void applied.push({ offer, flavor }),
    focusPattern() {},
    holdPatternMessage() {},
  };
  const bar = createConvertBar(host, () => options.client ?? client, options.converter);
  /** Lets every pending run answer, one after the other. */
  const settle = async () => {
    for (let i = 0; i < 4; i++) {
      await Promise.resolve();
      while (pending.length > 0) pending.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
  };
  const el = (id: string) => document.getElementById(id)!;
  const notes = () => [...el('convert-notes').children].map((li) => `${li.className}|${li.textContent}`);
  return { bar, applied, settle, el, notes, text: () => text };
}

const firstMatch = (find: (s: string) => [number, number] | null) => (tests: string[]): ClientAnswer => ({
  ok: true, matches: [], truncated: false, elapsed: 0,
  tests: tests.map((s): TestOutcome => {
    const span = find(s);
    return span ? { start: span[0], end: span[1] } : null;
  }),
});

// The conversion code loads apart from the page's start; these cases start once it has loaded.
beforeAll(() => pageConvert.load());

describe('the convert bar', () => {
  beforeEach(() => {
    document.body.innerHTML = '';
  });

  it('offers a conversion, and Keep as is closes it', () => {
    const { bar, el } = setup({ pattern: 'a.b', flags: 'g' });
    bar.showConvertOffer('javascript', 'posix-ere');
    expect(el('convert-bar').hidden).toBe(false);
    expect(el('convert-title').textContent).toBe('Written for JavaScript? In POSIX ERE it would be:');
    expect(el('convert-pattern').textContent).toBe('a.b  (gm)');
    expect(el('convert-apply').hidden).toBe(false);
    expect(el('convert-keep').textContent).toBe('Keep as is');
    el('convert-keep').click();
    expect(el('convert-bar').hidden).toBe(true);
    expect(bar.offer).toBeNull();
  });

  it('shows nothing when the conversion changes nothing and notes nothing', () => {
    const { bar, el } = setup({ pattern: 'abc', flags: 'g' });
    bar.showConvertOffer('javascript', 'pcre2');
    expect(el('convert-bar').hidden).toBe(true);
  });

  it('applies the offer through Convert', () => {
    const { bar, el, applied } = setup({ pattern: 'a++', flags: 'g' });
    bar.showConvertOffer('pcre2', 'javascript');
    el('convert-apply').click();
    expect(applied.map((a) => a.offer.pattern)).toEqual(['a+']);
    expect(el('convert-bar').hidden).toBe(true);
  });

  it('gives an example the two flavors match differently, with a working Add button', async () => {
    const { bar, settle, notes, el, text } = setup({
      pattern: '\\w+', flags: 'u',
      answers: {
        pcre2: firstMatch((s) => (/\p{L}/u.test(s) ? [0, 1] : null)),
        javascript: firstMatch((s) => (/[a-z]/i.test(s) ? [0, 1] : null)),
      },
    });
    bar.showConvertOffer('pcre2', 'javascript');
    await settle();
    const last = notes().at(-1)!;
    expect(last).toMatch(/^witness\|For example, on “.+”: PCRE2 finds “.+”, JavaScript (nothing|“.*”)\. Add to the text$/);
    const add = el('convert-notes').querySelector<HTMLButtonElement>('.link-button')!;
    add.click();
    expect(text()).toMatch(/^one\n/);
    expect(add.disabled).toBe(true);
    expect(add.textContent).toBe('Added');
  });

  it.each([
    ['a run that timed out', undefined],
    ['a run that failed', () => ({ ok: false, error: 'The Go engine isn’t part of this build.' }) as ClientAnswer],
  ])('says nothing after %s', async (_, answer) => {
    const { bar, settle, notes } = setup({ pattern: 'a$', flags: '', answers: { pcre2: firstMatch(() => null), ...(answer ? { go: answer } : {}) } });
    bar.showConvertOffer('pcre2', 'go');
    await settle();
    expect(notes().filter((n) => n.startsWith('witness'))).toEqual([]);
  });

  it('says so when no string tried differs', async () => {
    const same = firstMatch(() => null);
    const { bar, settle, notes } = setup({ pattern: 'a$', flags: '', answers: { pcre2: same, go: same } });
    bar.showConvertOffer('pcre2', 'go');
    await settle();
    expect(notes().at(-1)).toBe(`witness|${noExampleText}`);
  });

  it('tries the replacement where the two find the same, as where a Swift replacement loses its references', async () => {
    const digits = firstMatch((s) => (/\d/.test(s) ? [s.search(/\d/), s.search(/\d/) + 1] : null));
    const { bar, settle, notes } = setup({
      pattern: '(\\d)', flags: 'g', replacement: '<$1>',
      answers: { pcre2: digits, swift: digits },
      replaced: { pcre2: (text) => text.replace(/(\d)/g, '<$1>'), swift: (text, template) => text.replace(/\d/g, template) },
    });
    bar.showConvertOffer('pcre2', 'swift');
    await settle();
    expect(notes().some((n) => /^lost\|.*Swift/.test(n))).toBe(true);
    expect(notes().at(-1)).toMatch(/^witness\|For example, on “[^”]*\d[^”]*”: PCRE2 makes “[^”]*<\d>[^”]*”, Swift\* “[^\d”]*”\. Add to the text$/);
  });

  it('tries the replacement on each string matched until one shows a group reference lost, not only on the first', async () => {
    const zOrDigit = firstMatch((s) => {
      const at = s.search(/z|\d/);
      return at < 0 ? null : [at, at + 1];
    });
    const { bar, settle, notes } = setup({
      pattern: 'z|(\\d)', flags: 'g', replacement: '<$1>',
      answers: { pcre2: zOrDigit, swift: zOrDigit },
      replaced: { pcre2: (text) => text.replace(/z|(\d)/g, '<$1>'), swift: (text, template) => text.replace(/z|\d/g, template) },
    });
    bar.showConvertOffer('pcre2', 'swift');
    for (let i = 0; i < 40 && /Looking/.test(notes().at(-1)!); i++) await settle();
    expect(notes().at(-1)).toMatch(/^witness\|For example, on “[^”z]*\d[^”z]*”: PCRE2 makes “[^”]*<\d>[^”]*”, Swift\* “[^”\d]*<>[^”\d]*”\. Add to the text$/);
  });

  it('says no example could be tried yet while an engine loads, and tries again once it has', async () => {
    const { bar, settle, notes } = setup({
      pattern: '\\w+', flags: 'u',
      loading: { javascript: 1 },
      answers: {
        pcre2: firstMatch((s) => (/\p{L}/u.test(s) ? [0, 1] : null)),
        javascript: firstMatch((s) => (/[a-z]/i.test(s) ? [0, 1] : null)),
      },
    });
    const seen: string[] = [];
    const watch = new MutationObserver(() => seen.push(notes().at(-1)!));
    watch.observe(document.getElementById('convert-notes')!, { subtree: true, childList: true, characterData: true });
    bar.showConvertOffer('pcre2', 'javascript');
    for (let i = 0; i < 6; i++) await settle();
    watch.disconnect();
    seen.push(notes().at(-1)!);
    expect(seen).toContain('witness|No example could be tried yet: JavaScript is still loading. Trying again once it has…');
    expect(seen.some((n) => n.includes(noExampleText))).toBe(false);
    expect(seen.at(-1)).toMatch(/^witness\|For example, on /);
  });

  it('over the real matcher, says no example could be tried yet while the target engine loads, and gives one once it has', async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    // PCRE2's load waits for the test; its engine then finds the pattern as a literal, where JavaScript reads a.b as a regex.
    const pcre2: EngineLoader = { name: 'PCRE2', load: async () => (await held, new FakeEngine()) };
    const workers = fakeWorkers(() => fakeLoaders({ pcre2 }));
    const { bar, notes } = setup({ pattern: 'a.b', flags: 'g', client: createEngineClient(5_000, { makeWorker: workers.makeWorker }) });
    const seen: string[] = [];
    const watch = new MutationObserver(() => seen.push(notes().at(-1)!));
    watch.observe(document.getElementById('convert-notes')!, { subtree: true, childList: true, characterData: true });
    bar.showConvertOffer('javascript', 'pcre2');
    await vi.waitFor(() => expect(notes().at(-1)).toBe('witness|No example could be tried yet: PCRE2 is still loading. Trying again once it has…'));
    release();
    await vi.waitFor(() => expect(notes().at(-1)).toMatch(/^witness\|For example, on “a[^”]b”: JavaScript finds “a[^”]b”, PCRE2 nothing\. Add to the text$/));
    watch.disconnect();
    expect(seen.filter((n) => n.includes(noExampleText))).toEqual([]);
  });

  it.each([
    ['says nothing of loading for an engine the program has loaded: the search’s own copy is made meanwhile', 'go', 'Go', true],
    ['says once that an engine the program has never loaded is still loading', 'rust', 'Rust', false],
  ] as const)('over the real matcher, %s', async (_, flavor, label, loadedBefore) => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    let started = false;
    const loader: EngineLoader = { name: label, load: async () => ((started = true), await held, new FakeEngine()) };
    const workers = fakeWorkers(() => fakeLoaders({ [flavor]: loader }));
    // The run loop ran the flavor before: its engine is loaded in the program, not in the search's worker.
    if (loadedBefore) programEngines().mark(flavor);
    const { bar, notes } = setup({ pattern: 'a.b', flags: 'g', client: createEngineClient(5_000, { makeWorker: workers.makeWorker }) });
    const seen: string[] = [];
    const watch = new MutationObserver(() => seen.push(notes().at(-1)!));
    watch.observe(document.getElementById('convert-notes')!, { subtree: true, childList: true, characterData: true });
    bar.showConvertOffer('javascript', flavor);
    await vi.waitFor(() => expect(started).toBe(true));
    release();
    await vi.waitFor(() => expect(notes().at(-1)).toMatch(new RegExp(`^witness\\|For example, on “a[^”]b”: JavaScript finds “a[^”]b”, ${label} nothing\\. Add to the text$`)));
    watch.disconnect();
    const loadingText = `witness|No example could be tried yet: ${label} is still loading. Trying again once it has…`;
    expect(seen.filter((n) => n === loadingText)).toHaveLength(loadedBefore ? 0 : 1);
    expect(seen.filter((n) => n.includes(noExampleText))).toEqual([]);
  });

  it('drops a search the bar was closed on', async () => {
    const same = firstMatch(() => null);
    const { bar, settle, notes } = setup({ pattern: 'a$', flags: '', answers: { pcre2: same, go: same } });
    bar.showConvertOffer('pcre2', 'go');
    bar.closeConvertBar();
    await settle();
    expect(notes().at(-1)).toBe('witness|Looking for an example…');
  });

  it('says a pattern isn’t converted into Pomsky, and offers nothing from Pomsky without its compiler', () => {
    const { bar, el } = setup();
    bar.showConvertOffer('javascript', 'pomsky-java');
    expect(el('convert-title').textContent).toBe(pomskyNotice);
    expect(el('convert-apply').hidden).toBe(true);
    bar.showConvertOffer('pomsky-java', 'javascript');
    expect(el('convert-bar').hidden).toBe(true);
  });

  it('writes notes as text, never as markup', () => {
    const { bar, el } = setup();
    bar.showNotice('Loaded <b>x</b>', [{ message: '<img src=x onerror=alert(1)>', severity: 'lost' }]);
    expect(el('convert-title').textContent).toBe('Loaded <b>x</b>');
    expect(el('convert-notes').querySelector('img')).toBeNull();
    expect(el('convert-notes').firstElementChild!.className).toBe('lost');
  });
});

describe('pasted code', () => {
  const java: FoundRegex = { language: 'Java', flavor: 'java', pattern: '\\d+', flags: 'gix', ignored: ['Pattern.LITERAL'], name: 'digits' };
  const second: FoundRegex = { language: 'Java', flavor: 'java', pattern: 'a|b', flags: '', ignored: [] };

  it('offers one pattern, switching to its flavor on Use it', () => {
    const { bar, el, applied } = setup({ flags: 'g' });
    bar.showPastedCode([java]);
    expect(bar.pastedCode).toBe(true);
    expect(el('convert-title').textContent).toBe('Pasted Java code. The pattern in it, in Java:');
    expect(el('convert-pattern').textContent).toBe('\\d+  (gix)');
    expect(el('convert-notes').textContent).toBe('Pattern.LITERAL has no flag here, so it is left out');
    expect(el('convert-apply').textContent).toBe('Use it');
    expect(el('convert-keep').textContent).toBe('Keep as pasted');
    el('convert-apply').click();
    expect(applied).toEqual([{ offer: { pattern: '\\d+', flags: 'gix', notes: [], changed: true }, flavor: 'java' }]);
    expect(bar.pastedCode).toBe(false);
  });

  it('lets the user choose among several, keeping g only when it is on now', () => {
    const { bar, el, applied } = setup({ flags: '', flavor: 'java' });
    bar.showPastedCode([java, second]);
    expect(el('convert-title').textContent).toBe('Pasted Java code with 2 patterns. Which one?');
    const choices = el('convert-notes').querySelectorAll<HTMLButtonElement>('.code-choice');
    expect([...choices].map((c) => [c.textContent, c.title])).toEqual([
      ['\\d+  (ix)', 'Use this pattern (digits)'],
      ['a|b', 'Use this pattern'],
    ]);
    expect(el('convert-notes').firstElementChild!.textContent).toBe('\\d+  (ix) digits');
    choices[1].click();
    expect(applied.map((a) => [a.offer.pattern, a.flavor])).toEqual([['a|b', 'java']]);
  });
});

describe('how the bar writes patterns and examples', () => {
  it.each([
    ['javascript', 'a', 'gi', '/a/gi'],
    ['pcre2', 'a', '', '/a/'],
    ['go', 'a', 'gi', 'a  (gi)'],
    ['go', 'a', '', 'a'],
  ] as const)('%s %s /%s', (flavor, pattern, flags, expected) => expect(shownPattern(flavor, pattern, flags)).toBe(expected));
  it.each([
    ['a\nb"c', '“a\\nb\\"c”'],
    [null, 'nothing'],
    ['', '“”'],
  ])('%j', (value, expected) => expect(quotedExample(value)).toBe(expected));
});

describe('before the conversion code has loaded', () => {
  /** A loader that hands out the conversion code only when `release` is called (or fails then). */
  function heldLoader() {
    let release: (fail?: boolean) => void = () => {};
    let loads = 0;
    const converter = convertLoader(() => {
      loads++;
      return new Promise<ConvertModule>((resolve, reject) => {
        release = (fail) => (fail ? reject(new Error('chunk missing')) : void pageConvert.load().then(resolve));
      });
    });
    return { converter, release: (fail?: boolean) => release(fail), loads: () => loads };
  }
  const settle = () => new Promise((done) => setTimeout(done, 0));

  it('shows the offer and hands it over once the code is there', async () => {
    const held = heldLoader();
    const { bar, el } = setup({ pattern: 'a.b', flags: 'g', converter: held.converter });
    const decided: (ConversionResult | null)[] = [];
    bar.showConvertOffer('javascript', 'posix-ere', (offer) => void decided.push(offer));
    expect([bar.offer, el('convert-bar').hidden, decided]).toEqual([null, true, []]);
    held.release();
    await settle();
    expect(el('convert-bar').hidden).toBe(false);
    expect(el('convert-pattern').textContent).toBe('a.b  (gm)');
    expect(decided).toEqual([bar.offer]);
    expect(bar.offer?.pattern).toBe('a.b');
  });

  it.each([
    ['the bar is closed', (bar: ReturnType<typeof setup>['bar']) => bar.closeConvertBar()],
    ['another offer is asked for', (bar: ReturnType<typeof setup>['bar']) => bar.showConvertOffer('javascript', 'javascript')],
    ['a notice is shown', (bar: ReturnType<typeof setup>['bar']) => bar.showNotice('Loaded', [])],
  ])('drops a waiting offer when %s meanwhile', async (_, meanwhile) => {
    const held = heldLoader();
    const { bar, el } = setup({ pattern: 'a.b', flags: 'g', converter: held.converter });
    const decided: (ConversionResult | null)[] = [];
    bar.showConvertOffer('javascript', 'posix-ere', (offer) => void decided.push(offer));
    meanwhile(bar);
    const shownBefore = el('convert-bar').hidden;
    held.release();
    await settle();
    expect(el('convert-bar').hidden).toBe(shownBefore);
    expect(el('convert-title').textContent).not.toContain('POSIX ERE');
    expect(decided.filter((offer) => offer !== null)).toEqual([]);
  });

  it('decides at once what needs no conversion, and asks again after a failed load', async () => {
    const held = heldLoader();
    const { bar, el } = setup({ pattern: 'a.b', flags: 'g', converter: held.converter });
    const decided: (ConversionResult | null)[] = [];
    bar.showConvertOffer('javascript', 'pomsky-java', (offer) => void decided.push(offer));
    expect([el('convert-title').textContent, decided, held.loads()]).toEqual([pomskyNotice, [null], 0]);
    bar.showConvertOffer('javascript', 'posix-ere');
    held.release(true);
    await settle();
    expect([el('convert-bar').hidden, held.loads()]).toEqual([true, 1]);
    bar.showConvertOffer('javascript', 'posix-ere');
    expect(held.loads()).toBe(2);
    held.release();
    await settle();
    expect(el('convert-pattern').textContent).toBe('a.b  (gm)');
  });
});
