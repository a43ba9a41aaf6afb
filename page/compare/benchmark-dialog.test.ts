// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineClient, type ClientAnswer, type EngineClient } from '../../engines/client';
import { fakeLoader, fakeLoaders, fakeWorkers } from '../../engines/fake-worker';
import type { FlavorId } from '../../flavors/registry';
import { createBenchmarkDialog, formatSpread, repeatOptions } from './benchmark-dialog';

const found = (count: number, elapsed: number): ClientAnswer => ({
  ok: true,
  matches: Array.from({ length: count }, (_, i) => ({ start: i, end: i + 1, groups: [] })),
  truncated: false,
  elapsed,
  tick: 0.001,
});

/** Answers by flavor and source: [matches, milliseconds]. */
function tableClient(table: (flavor: FlavorId, source: string) => ClientAnswer) {
  const texts: string[] = [];
  const client: EngineClient = {
    async run(query, text) {
      texts.push(text);
      await Promise.resolve();
      return table(query.flavor, query.source);
    },
    stop() {},
  };
  return { client, texts };
}

function rig(client: EngineClient, doc = 'abc\n', pattern = 'a') {
  let current = pattern;
  const dialog = createBenchmarkDialog({ pattern: () => current, flavor: () => 'javascript', flags: () => 'g', doc: () => doc, client });
  const root = dialog.element;
  const q = <T extends Element = HTMLElement>(selector: string) => root.querySelector<T & Element>(selector)!;
  const all = (selector: string) => [...root.querySelectorAll<HTMLElement>(selector)];
  const runButton = () => all('.dialog-buttons button').find((b) => b.textContent === 'Run' || b.textContent === 'Stop')!;
  const finished = () => vi.waitFor(() => expect(runButton().textContent).toBe('Run'), { timeout: 20_000 });
  return { dialog, root, q, all, runButton, finished, setPattern: (p: string) => (current = p) };
}

beforeEach(() => document.body.replaceChildren());

describe('the Text choices', () => {
  it.each([
    // Each copy ends in a line feed, added where the text has none: the size says so.
    ['a'.repeat(30_000), 1000, true, ''],
    ['a'.repeat(30_000), 100, false, '100 times over (3,000,100 characters)'],
    ['a'.repeat(213) + '\n', 1000, false, '1,000 times over (214,000 characters)'],
    ['a'.repeat(214), 1000, false, '1,000 times over (215,000 characters)'],
    ['', 10, true, ''],
    ['abcde', 1, false, 'As it is (5 characters)'],
  ])('case %#: %d copies, disabled %s, %s', (subject, times, disabled, text) => {
    const choice = repeatOptions(subject).find((c) => c.times === times)!;
    expect(choice.disabled).toBe(disabled);
    if (!disabled) expect(choice.text).toBe(text);
  });
});

describe('the Benchmark dialog', () => {
  it('with one pattern in the current flavor shows only Time, bar and Matches, and the fastest row', async () => {
    const { client, texts } = tableClient(() => found(2, 3.14));
    const r = rig(client);
    r.dialog.open();
    r.runButton().click();
    expect(r.runButton().textContent).toBe('Stop');
    await r.finished();
    expect(r.all('.benchmark-table th').map((th) => th.textContent)).toEqual(['Time', 'Fastest – slowest', '', 'Matches']);
    expect(r.q('.benchmark-table tbody tr').classList.contains('fastest')).toBe(true);
    expect(r.q('.benchmark-relative').textContent).toBe('fastest');
    expect(r.q('.benchmark-time').textContent).toBe('3.1 ms');
    expect(r.q('.benchmark-time').title).toBe('Fastest of the 5 runs: 3.1 ms; slowest: 3.1 ms');
    expect(r.q('.benchmark-status').textContent).toBe('1 run on 4 characters.');
    // One warm-up and five timed runs.
    expect(texts).toHaveLength(6);
  });

  it('ranks no engine that found nothing where the current flavor found matches as the fastest, and counts the copies in digit groups', async () => {
    const { client } = tableClient((flavor) => (flavor === 'pcre2' ? found(0, 0.5) : found(3, flavor === 'javascript' ? 4 : 2)));
    const r = rig(client, 'abc\n');
    r.dialog.open();
    const scope = r.q<HTMLSelectElement>('.benchmark-scope');
    scope.value = 'written';
    scope.dispatchEvent(new Event('change'));
    const repeat = r.q<HTMLSelectElement>('.benchmark-repeat');
    repeat.value = '1000';
    repeat.dispatchEvent(new Event('change'));
    r.runButton().click();
    await r.finished();
    const rows = (r.all('.benchmark-table tbody tr:not(.failed)') as HTMLTableRowElement[]).map((row) => ({
      engine: row.cells[0].textContent,
      relative: row.querySelector('.benchmark-relative')!.textContent,
      fastest: row.classList.contains('fastest'),
    }));
    const pcre2 = rows.find((row) => row.engine === 'PCRE2')!;
    expect(pcre2).toEqual({ engine: 'PCRE2', relative: '—', fastest: false });
    expect(rows[0].fastest).toBe(true);
    expect(rows[0].engine).not.toBe('PCRE2');
    expect(rows.find((row) => row.engine === 'JavaScript')!.relative).toBe('×2.0');
    // The engines that found nothing come after every one ranked.
    expect(rows.findIndex((row) => row.relative === '—')).toBeGreaterThan(rows.findLastIndex((row) => row.relative !== '—'));
    expect(r.q('.benchmark-status').textContent).toContain('(the text 1,000 times)');
  });

  it('ranks alternatives, marks an engine that finds otherwise, and lists failed cells', async () => {
    const { client } = tableClient((flavor, source) => {
      if (flavor === 'go') return { ok: false, error: 'The Go engine isn’t part of this build.', unavailable: true };
      if (flavor === 'pcre2' && source === 'a') return found(5, 3);
      return found(2, source === 'a' ? 1 : 25);
    });
    const r = rig(client);
    r.dialog.open();
    r.q<HTMLButtonElement>('.link-button').click();
    const inputs = r.all('.benchmark-pattern input') as HTMLInputElement[];
    inputs[1].value = 'b';
    inputs[1].dispatchEvent(new Event('input'));
    const scope = r.q<HTMLSelectElement>('.benchmark-scope');
    scope.value = 'written';
    scope.dispatchEvent(new Event('change'));
    r.runButton().click();
    await r.finished();
    expect(r.all('.benchmark-table th').map((th) => th.textContent)).toEqual(['Pattern', 'Engine', 'Time', 'Fastest – slowest', '', 'Matches']);
    const rows = r.all('.benchmark-table tbody tr');
    expect(rows[0].textContent).toContain('fastest');
    const relatives = r.all('.benchmark-relative').map((e) => e.textContent);
    expect(relatives).toContain('×25');
    // PCRE2 found otherwise on A: its time is shown, not ranked.
    expect(relatives).not.toContain('×3.0');
    const pcre2A = (rows as HTMLTableRowElement[]).find((row) => row.cells[0].textContent === 'A' && row.cells[1].textContent === 'PCRE2')!;
    expect(pcre2A.querySelector('.benchmark-relative')!.textContent).toBe('—');
    const differs = r.all('.benchmark-matches.differs');
    expect(differs.map((cell) => cell.title)).toEqual([
      'JavaScript finds 2: this engine reads the pattern otherwise, so the times don’t compare like for like',
    ]);
    // The engine's sentence once, on one row for both patterns.
    expect(r.all('tr.failed').map((row) => [row.querySelector('.benchmark-letter-cell')!.textContent, row.querySelector('.benchmark-error')!.textContent])).toEqual([
      ['A, B', 'The Go engine isn’t part of this build.'],
    ]);
    expect(r.q<HTMLTableCellElement>('tr.failed .benchmark-error').colSpan).toBe(4);
    expect(r.q('.benchmark-status').textContent).toMatch(/^46 runs on 4 characters; 2 couldn’t run; 1 found otherwise than JavaScript \(marked\)\.$/);
  });

  it('shows the fastest and the slowest of the timed runs beside the median', async () => {
    const times = [9, 2.5, 3.1, 4.4, 3.2, 2.9];
    let at = 0;
    const r = rig({ async run() { return found(1, times[at++ % times.length]); }, stop() {} });
    r.dialog.open();
    r.runButton().click();
    await r.finished();
    expect(r.q('.benchmark-time').textContent).toBe('3.1 ms');
    expect(r.q('.benchmark-spread').textContent).toBe('2.5 – 4.4 ms');
  });

  it.each([
    [2.5, 4.4, 0, '2.5 – 4.4 ms'],
    [0.5, 12, 0, '0.50 – 12 ms'],
    [8, 12_500, 0, '8.0 ms – 12.5 s'],
    [0.0004, 0.0008, 0.001, '< 1 µs'],
    [0.0004, 0.003, 0.001, '< 1 µs – 3 µs'],
  ])('the spread of %d and %d ms reads %s', (min, max, resolution, text) => {
    expect(formatSpread(min, max, resolution)).toBe(text);
  });

  it('shows no ratio between times too quick for the clock to tell apart', async () => {
    const { client } = tableClient((_, source) => found(1, source === 'a' ? 0.0004 : source === 'b' ? 0.0008 : 0.02));
    const r = rig(client);
    r.dialog.open();
    r.q<HTMLButtonElement>('.link-button').click();
    r.q<HTMLButtonElement>('.link-button').click();
    const inputs = r.all('.benchmark-pattern input') as HTMLInputElement[];
    for (const [i, source] of [[1, 'b'], [2, 'c']] as const) {
      inputs[i].value = source;
      inputs[i].dispatchEvent(new Event('input'));
    }
    r.runButton().click();
    await r.finished();
    const rows = r.all('.benchmark-table tbody tr').map((row) => [row.querySelector('.benchmark-time')!.textContent, row.querySelector('.benchmark-relative')!.textContent]);
    expect(rows).toEqual([['< 1 µs', 'fastest'], ['< 1 µs', '—'], ['0.020 ms', '—']]);
  });

  it('runs the empty text once, asks for a pattern, and starts over with a new workbench pattern', async () => {
    const { client, texts } = tableClient(() => found(0, 1));
    const r = rig(client, '');
    r.dialog.open();
    const repeat = r.q<HTMLSelectElement>('.benchmark-repeat');
    repeat.value = '10';
    repeat.dispatchEvent(new Event('change'));
    r.runButton().click();
    await r.finished();
    expect(texts.every((text) => text === '')).toBe(true);
    expect(r.q('.benchmark-status').textContent).toBe('1 run on 0 characters.');
    r.q<HTMLButtonElement>('.link-button').click();
    expect(r.all('.benchmark-pattern')).toHaveLength(2);
    r.dialog.open();
    expect(r.all('.benchmark-pattern')).toHaveLength(2);
    r.setPattern('zz');
    r.dialog.open();
    expect((r.all('.benchmark-pattern input') as HTMLInputElement[]).map((i) => i.value)).toEqual(['zz']);
    expect(r.q('.benchmark-results').textContent).toBe('');
    (r.all('.benchmark-pattern input')[0] as HTMLInputElement).value = '';
    r.all('.benchmark-pattern input')[0].dispatchEvent(new Event('input'));
    r.runButton().click();
    expect(r.q('.benchmark-status').textContent).toBe('Write a pattern to time.');
  });

  it('stops on Stop, dropping late answers', async () => {
    const gates: (() => void)[] = [];
    const client: EngineClient = {
      run: () => new Promise((resolve) => gates.push(() => resolve(found(1, 1)))),
      stop: () => gates.forEach((open) => open()),
    };
    const r = rig(client);
    r.dialog.open();
    r.runButton().click();
    await vi.waitFor(() => expect(gates).toHaveLength(1));
    r.runButton().click();
    expect(r.q('.benchmark-status').textContent).toBe('Stopped.');
    expect(r.runButton().textContent).toBe('Run');
    await Promise.resolve();
    expect(r.all('.benchmark-table tbody tr')).toHaveLength(0);
  });

  it('over the real matcher, an absent engine’s cell says so, and runs once its row is filled', async () => {
    const present = { pcre2: fakeLoader('pcre2') } as Parameters<typeof fakeLoaders>[0];
    const workers = fakeWorkers(() => fakeLoaders(present));
    const r = rig(createEngineClient(30_000, { makeWorker: workers.makeWorker }), 'xab ab\n', 'ab');
    r.dialog.open();
    const scope = r.q<HTMLSelectElement>('.benchmark-scope');
    scope.value = 'written';
    scope.dispatchEvent(new Event('change'));
    r.runButton().click();
    await r.finished();
    const errors = r.all('.benchmark-error').map((cell) => cell.textContent);
    expect(errors).toContain('The Ruby engine isn’t part of this build.');
    expect(r.all('.benchmark-table tbody tr:not(.failed)').map((row) => row.children[0].textContent)).toEqual(
      expect.arrayContaining(['JavaScript', 'PCRE2']),
    );
    present.ruby = fakeLoader('ruby');
    r.runButton().click();
    await r.finished();
    expect(r.all('.benchmark-error').map((cell) => cell.textContent)).not.toContain('The Ruby engine isn’t part of this build.');
  });
});
