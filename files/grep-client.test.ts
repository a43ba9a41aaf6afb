import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineLoading } from '../engines/engine-loading';
import { createGrepClient, loadPieceSize, shareSize, shares, stoppedMessage, type WorkerLike } from './grep-client';
import { createGrepHandler, listedLinesPerRun, type FileMatches, type GrepMessage } from './grep';

class FakeWorker implements WorkerLike {
  sent: Record<string, any>[] = [];
  terminated = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  postMessage(message: unknown): void {
    this.sent.push(message as Record<string, any>);
  }
  terminate(): void {
    this.terminated = true;
  }
  /** Answers the request with `id` (by default the last one sent). */
  say(fields: Record<string, unknown>, id = this.sent.at(-1)!.id): void {
    this.onmessage?.({ data: { id, ...fields } });
  }
  last(): Record<string, any> {
    return this.sent.at(-1)!;
  }
}

function rig(most = 1) {
  const workers: FakeWorker[] = [];
  const client = createGrepClient({
    workers: most,
    makeWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
  });
  return { client, workers, worker: () => workers.at(-1)! };
}

const settle = () => vi.advanceTimersByTimeAsync(0);
const files = (n: number) => Array.from({ length: n }, (_, i) => ({ path: `f${i}`, text: `text ${i}` }));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the grep client', () => {
  it('asks slice after slice from each reply’s next, reporting progress, until next is null', async () => {
    const r = rig();
    const loaded = r.client.load(files(3));
    r.worker().say({ kind: 'loaded' });
    await loaded;
    const progress: [number, number][] = [];
    const answer = r.client.search('pcre2', 'a', 'i', undefined, (done, total) => progress.push([done, total]));
    await settle();
    expect(r.worker().last()).toMatchObject({ kind: 'search', flavor: 'pcre2', source: 'a', flags: 'i', from: 0, lineBudget: listedLinesPerRun });
    const f0 = { path: 'f0', lines: [{ line: 1 }, { line: 4 }, { line: 9 }] };
    r.worker().say({ kind: 'search', ok: true, files: [f0], next: 2 });
    await settle();
    // The lines listed so far count against the run's.
    expect(r.worker().last()).toMatchObject({ from: 2, lineBudget: listedLinesPerRun - 3 });
    r.worker().say({ kind: 'search', ok: true, files: [{ path: 'f2', lines: [] }], next: null });
    expect(await answer).toEqual({ ok: true, files: [f0, { path: 'f2', lines: [] }] });
    expect(progress).toEqual([[2, 3]]);
  });

  it('ends the older of two searches with Cancelled at its next reply; the newer stands', async () => {
    const r = rig();
    const first = r.client.search('pcre2', 'a', '', undefined);
    await settle();
    const firstId = r.worker().last().id;
    const second = r.client.search('pcre2', 'b', '', undefined);
    await settle();
    r.worker().say({ kind: 'search', ok: true, files: [], next: 1 }, firstId);
    await expect(first).rejects.toThrow('Cancelled');
    r.worker().say({ kind: 'search', ok: true, files: [{ path: 'x', lines: [] }], next: null });
    expect(await second).toEqual({ ok: true, files: [{ path: 'x', lines: [] }] });
  });

  it('answers a failed slice as it is', async () => {
    const r = rig();
    const answer = r.client.replace('pcre2', '(', '', 'x', false);
    await settle();
    r.worker().say({ kind: 'replace', ok: false, error: 'missing )' });
    expect(await answer).toEqual({ ok: false, error: 'missing )' });
  });

  it('stops at once when asked: the search is cancelled, and a new worker gets the same files', async () => {
    const r = rig();
    const loaded = r.client.load(files(2));
    r.worker().say({ kind: 'loaded' });
    await loaded;
    const slow = r.client.search('pcre2', '(a+)+$', '', undefined).catch((e: Error) => e.message);
    await settle();
    r.client.stop();
    expect(await slow).toBe('Cancelled');
    expect(r.workers[0].terminated).toBe(true);
    expect(r.workers).toHaveLength(2);
    expect(r.worker().sent[0]).toMatchObject({ kind: 'load', files: files(2) });
  });

  it('15 s after a slice began stops the worker, ends what waited with the limit, and starts a new one with the same files', async () => {
    const r = rig();
    const loaded = r.client.load(files(2));
    r.worker().say({ kind: 'loaded' });
    await loaded;
    const hanging = r.client.search('pcre2', '(a+)+$', '', undefined);
    const other = r.client.collect('pcre2', 'a', '', { template: '', groups: [], unique: 'off' });
    const caught = [hanging.catch((e: Error) => e.message), other.catch((e: Error) => e.message)];
    await settle();
    r.worker().say({ kind: 'began' }, r.worker().sent.find((m) => m.kind === 'search')!.id);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(r.workers[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await Promise.all(caught)).toEqual([stoppedMessage, stoppedMessage]);
    expect(r.workers[0].terminated).toBe(true);
    expect(r.workers).toHaveLength(2);
    expect(r.worker().sent[0]).toMatchObject({ kind: 'load', files: files(2) });
    // A late reply of the stopped worker reaches nobody; the next search runs on the new worker.
    const next = r.client.search('pcre2', 'a', '', undefined);
    await settle();
    expect(r.worker().last()).toMatchObject({ kind: 'search', from: 0 });
    r.worker().say({ kind: 'search', ok: true, files: [], next: null });
    expect(await next).toEqual({ ok: true, files: [] });
  });

  it('replaces a worker whose engine’s runtime ended: the run answers its sentence, and a new worker gets the same files', async () => {
    const r = rig();
    const loaded = r.client.load(files(2));
    r.worker().say({ kind: 'loaded' });
    await loaded;
    const answer = r.client.search('dotnet', 'a', '', undefined);
    await settle();
    const said = 'The .NET engine stopped (Program terminated with exit(1)). It starts afresh on the next run.';
    r.worker().say({ kind: 'search', ok: false, error: said, ended: true });
    expect(await answer).toEqual({ ok: false, error: said });
    expect(r.workers[0].terminated).toBe(true);
    expect(r.workers).toHaveLength(2);
    expect(r.worker().sent[0]).toMatchObject({ kind: 'load', files: files(2) });
    const next = r.client.search('dotnet', 'a', '', undefined);
    await settle();
    expect(r.worker().last()).toMatchObject({ kind: 'search', flavor: 'dotnet', from: 0 });
    r.worker().say({ kind: 'search', ok: true, files: [], next: null });
    expect(await next).toEqual({ ok: true, files: [] });
  });

  describe('on a busy machine', () => {
    const whole = 'x'.repeat(shareSize);
    /** A folder of `n` shares loaded into `n` workers, each load answered only after a minute. */
    async function heldUp(n: number) {
      const r = rig(n);
      const loaded = r.client.load(n === 1 ? files(2) : Array.from({ length: n }, (_, i) => ({ path: `f${i}`, text: whole })));
      await vi.advanceTimersByTimeAsync(60_000);
      for (const w of r.workers) w.say({ kind: 'loaded' });
      await loaded;
      return r;
    }

    it('waits for a load, and for a slice whose worker is loading its engine, however long they take', async () => {
      const r = await heldUp(1);
      expect(r.workers).toHaveLength(1);
      const answer = r.client.search('pcre2', 'a', '', undefined);
      await settle();
      const asked = r.worker().last();
      // The engine loads for a minute before the pattern runs; then the slice answers at once.
      await vi.advanceTimersByTimeAsync(60_000);
      r.worker().say({ kind: 'began' }, asked.id);
      r.worker().say({ kind: 'search', ok: true, files: [{ path: 'f0', lines: [] }], next: null }, asked.id);
      expect(await answer).toEqual({ ok: true, files: [{ path: 'f0', lines: [] }] });
      expect(r.workers.map((w) => w.terminated)).toEqual([false]);
    });

    it('ends a run whose slice hangs in one share with the time limit, not Cancelled, whatever the other shares wait on', async () => {
      const r = await heldUp(3);
      const answer = r.client.search('pcre2', '(a+)+$', '', undefined).catch((e: Error) => e.message);
      await settle();
      // The first share's worker begins; the others are still loading their engines.
      r.workers[0].say({ kind: 'began' });
      await vi.advanceTimersByTimeAsync(15_000);
      expect(await answer).toBe(stoppedMessage);
      expect(r.workers.slice(0, 3).map((w) => w.terminated)).toEqual([true, true, true]);
    });

    it('still ends a search as Cancelled when the user stops it', async () => {
      const r = await heldUp(2);
      const answer = r.client.search('pcre2', 'a', '', undefined).catch((e: Error) => e.message);
      await settle();
      r.workers[1].say({ kind: 'began' });
      r.client.stop();
      expect(await answer).toBe('Cancelled');
    });
  });

  it.each([
    ['replace', () => [{ path: 'a', text: 'x'.repeat(120_000_000), replacements: 1 }], /replaced files would together be over 200 million/],
    ['collect', () => [{ path: 'a', truncated: false, entries: [{ out: 'x'.repeat(30_000_000), key: 'y'.repeat(30_000_000), line: 1 }] }], /collected is over 50 million/],
  ] as const)('refuses a %s that passes its cap over the whole run', async (kind, slice, message) => {
    const r = rig();
    const answer = kind === 'replace'
      ? r.client.replace('pcre2', 'a', '', 'b', false)
      : r.client.collect('pcre2', 'a', '', { template: '', groups: [], unique: 'off' });
    await settle();
    r.worker().say({ kind, ok: true, files: slice(), next: 1 });
    await settle();
    r.worker().say({ kind, ok: true, files: slice(), next: null });
    const result = await answer;
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatch(message);
  });

  it('sends a big load in pieces, and an update with only the changed files, by their place', async () => {
    const r = rig();
    const big = [
      { path: 'a', text: 'x'.repeat(loadPieceSize - 10) },
      { path: 'b', text: 'y'.repeat(20) },
      { path: 'c', text: 'z' },
    ];
    const loaded = r.client.load(big);
    r.worker().say({ kind: 'loaded' });
    await settle();
    r.worker().say({ kind: 'loaded' });
    await loaded;
    expect(r.worker().sent.map((m) => [m.files.map((f: { path: string }) => f.path), m.append ?? false])).toEqual([
      [['a'], false],
      [['b', 'c'], true],
    ]);
    const updated = r.client.update([{ path: 'c', text: 'new' }]);
    r.worker().say({ kind: 'loaded' });
    await updated;
    expect(r.worker().sent.slice(2)).toEqual([{ kind: 'update', files: [{ index: 2, path: 'c', text: 'new' }], first: true, id: expect.any(Number) }]);
    // A worker started anew after a stop gets the whole list, the new text in place.
    r.client.stop();
    expect(r.worker().sent.flatMap((m) => m.files)).toEqual([big[0], big[1], { path: 'c', text: 'new' }]);
  });

  describe('a large folder split across workers', () => {
    // One string shared by every file: a file of `shareSize` characters without the memory.
    const whole = 'x'.repeat(shareSize * 4);
    const big = (n: number, size = shareSize) => Array.from({ length: n }, (_, i) => ({ path: `f${i}`, text: whole.slice(0, size) }));
    const pathsOf = (parts: { path: string }[][]) => parts.map((part) => part.map((file) => file.path));

    it.each([
      ['a folder under two shares stays whole', big(3, shareSize / 2), 4, [['f0', 'f1', 'f2']]],
      ['no more shares than workers', big(6), 4, [['f0'], ['f1', 'f2'], ['f3'], ['f4', 'f5']]],
      ['no share left empty by a large file', [...big(1, shareSize * 3), ...big(1, 10)].map((f, i) => ({ ...f, path: `h${i}` })), 3, [['h0'], ['h1']]],
      ['one worker takes everything', big(6), 1, [['f0', 'f1', 'f2', 'f3', 'f4', 'f5']]],
      ['shares even in characters, in the list’s order', [...big(1, shareSize * 2), ...big(4, shareSize / 2)].map((f, i) => ({ ...f, path: `g${i}` })), 2, [['g0'], ['g1', 'g2', 'g3', 'g4']]],
      ['an empty folder is one empty share', [], 4, [[]]],
    ])('%s', (_, files, most, expected) => {
      const parts = shares(files, most);
      expect(pathsOf(parts)).toEqual(expected);
    });

    it('loads each worker with its share and answers in the list’s order, progress summed', async () => {
      const r = rig(3);
      const loaded = r.client.load(big(3));
      expect(r.workers.map((w) => w.last().files.map((f: { path: string }) => f.path))).toEqual([['f0'], ['f1'], ['f2']]);
      for (const w of r.workers) w.say({ kind: 'loaded' });
      await loaded;
      const progress: [number, number][] = [];
      const answer = r.client.search('pcre2', 'x', '', undefined, (done, total) => progress.push([done, total]));
      await settle();
      expect(r.workers.map((w) => w.last()).every((m) => m.kind === 'search' && m.from === 0)).toBe(true);
      // The last share answers first, the first last.
      r.workers[2].say({ kind: 'search', ok: true, files: [{ path: 'f2', lines: [] }], next: null });
      r.workers[1].say({ kind: 'search', ok: true, files: [], next: null });
      r.workers[0].say({ kind: 'search', ok: true, files: [], next: 0 });
      await settle();
      r.workers[0].say({ kind: 'search', ok: true, files: [{ path: 'f0', lines: [] }], next: null });
      expect(await answer).toEqual({ ok: true, files: [{ path: 'f0', lines: [] }, { path: 'f2', lines: [] }] });
      expect(progress).toEqual([[2, 3]]);
    });

    it('answers one share’s failure; a stop ends every worker and reloads each share', async () => {
      const r = rig(2);
      const loaded = r.client.load(big(2));
      for (const w of r.workers) w.say({ kind: 'loaded' });
      await loaded;
      const failing = r.client.search('pcre2', 'x', '', undefined);
      await settle();
      r.workers[1].say({ kind: 'search', ok: false, error: 'out of memory' });
      r.workers[0].say({ kind: 'search', ok: true, files: [{ path: 'f0', lines: [] }], next: null });
      expect(await failing).toEqual({ ok: false, error: 'out of memory' });

      const stopped = r.client.search('pcre2', 'x', '', undefined).catch((e: Error) => e.message);
      await settle();
      r.client.stop();
      expect(await stopped).toBe('Cancelled');
      expect(r.workers.slice(0, 2).map((w) => w.terminated)).toEqual([true, true]);
      expect(r.workers.slice(2).map((w) => w.sent[0].files.map((f: { path: string }) => f.path))).toEqual([['f0'], ['f1']]);
    });

    it('prepares the engine in as many workers as the coming folder has shares, and loads those same workers', async () => {
      const r = rig(3);
      r.client.prepare('pcre2', shareSize * 2);
      expect(r.workers.map((w) => w.sent.map((m) => [m.kind, m.flavor]))).toEqual([[['prepare', 'pcre2']], [['prepare', 'pcre2']]]);
      // Unanswered, a prepare is never stopped for time.
      await vi.advanceTimersByTimeAsync(20_000);
      const loaded = r.client.load(big(2));
      for (const w of r.workers) w.say({ kind: 'loaded' });
      await loaded;
      expect(r.workers).toHaveLength(2);
      expect(r.workers.map((w) => [w.terminated, w.last().files.map((f: { path: string }) => f.path)])).toEqual([[false, ['f0']], [false, ['f1']]]);
    });

    it('warms every worker a large folder is searched with, and a folder opened later is loaded into those same workers', async () => {
      const r = rig(3);
      r.client.warm('pcre2');
      expect(r.workers.map((w) => w.sent.map((m) => [m.kind, m.flavor, m.practise]))).toEqual(
        Array.from({ length: 3 }, () => [['prepare', 'pcre2', true]]),
      );
      // Unanswered, the warming is never stopped for time.
      await vi.advanceTimersByTimeAsync(20_000);
      const loaded = r.client.load(big(3));
      for (const w of r.workers) w.say({ kind: 'loaded' });
      await loaded;
      expect(r.workers.map((w) => [w.terminated, w.last().files.map((f: { path: string }) => f.path)])).toEqual([
        [false, ['f0']],
        [false, ['f1']],
        [false, ['f2']],
      ]);
      // A folder's own prepare loads the engine without a practice.
      r.client.prepare('pcre2', shareSize);
      expect(r.workers[0].last()).toMatchObject({ kind: 'prepare', flavor: 'pcre2' });
      expect(r.workers[0].last().practise).toBeUndefined();
    });

    it('ends the workers a smaller folder no longer needs, cancelling what they were asked', async () => {
      const r = rig(3);
      const loaded = r.client.load(big(3));
      for (const w of r.workers) w.say({ kind: 'loaded' });
      await loaded;
      const running = r.client.search('pcre2', 'x', '', undefined).catch((e: Error) => e.message);
      await settle();
      const small = r.client.load(files(2));
      r.workers[0].say({ kind: 'loaded' });
      await small;
      r.workers[0].say({ kind: 'search', ok: true, files: [], next: null }, r.workers[0].sent.find((m) => m.kind === 'search')!.id);
      expect(r.workers.map((w) => w.terminated)).toEqual([false, true, true]);
      expect(r.workers[0].last().files).toEqual(files(2));
      // Nothing is left waiting on the workers that went: no time limit ends the run, or starts
      // new workers, later.
      await vi.advanceTimersByTimeAsync(15_000);
      expect(await running).toBe('Cancelled');
      expect(r.workers).toHaveLength(3);
    });
  });

  it('searches the files of a growing list that arrived while a slice was under way', async () => {
    const r = rig();
    const growing = r.client.loadGrowing(10);
    const answer = r.client.search('pcre2', 'a', '', undefined);
    growing.add(files(1));
    await settle();
    expect(r.worker().last()).toMatchObject({ kind: 'search', from: 0, to: 1 });
    const first = r.worker().last().id;
    growing.add(files(2).slice(1));
    r.worker().say({ kind: 'search', ok: true, files: [{ path: 'f0', lines: [] }], next: null }, first);
    await settle();
    expect(r.worker().last()).toMatchObject({ kind: 'search', from: 1, to: 2 });
    r.worker().say({ kind: 'search', ok: true, files: [{ path: 'f1', lines: [] }], next: null });
    for (const message of r.worker().sent.filter((m) => m.kind === 'load')) r.worker().say({ kind: 'loaded' }, message.id);
    await growing.end();
    expect(await answer).toEqual({ ok: true, files: [{ path: 'f0', lines: [] }, { path: 'f1', lines: [] }] });
  });

  describe('with real handlers behind each worker, on this thread’s own engine', () => {
    /** With `pinned`, each worker's door refuses to hand buffers over, as the web view refuses
     * those its own code filled through the engine's C API (the host's large answers). */
    function realRig(pinned = false) {
      const sent: Record<string, any>[] = [];
      let made = 0;
      const client = createGrepClient({
        workers: 2,
        makeWorker() {
          const n = made++;
          const handler = createGrepHandler({ loading: createEngineLoading({ base: 'glimmet://localhost/grep-worker.js' }) });
          const worker: WorkerLike = {
            onmessage: null,
            postMessage(message, transfer) {
              if (pinned && transfer && transfer.length > 0) throw new DOMException('Cannot transfer an ArrayBuffer', 'DataCloneError');
              // As a worker gets it: a copy, the buffers handed over gone from here.
              const delivered = structuredClone(message, { transfer }) as Record<string, any>;
              sent.push({ ...delivered, worker: n });
              void handler.handle(delivered as GrepMessage).then((reply) => worker.onmessage?.({ data: reply }));
            },
            terminate() {},
          };
          return worker;
        },
      });
      const found = async (source: string) => {
        const answer = await client.search('javascript', source, '', undefined);
        return answer.ok ? answer.files.map((file: FileMatches) => file.lines.map((line) => line.text)) : answer.error;
      };
      // The texts the updates since `from` carried, by path.
      const textsSent = (from: number) => sent.slice(from).filter((m) => m.kind === 'update').flatMap((m) => m.files.map((f: any) => [f.path, f.text]));
      return { client, sent, found, textsSent };
    }
    // Four files of half a share each: two shares of two files.
    const filler = 'x'.repeat(shareSize / 2);
    const folder = ['f0', 'f1', 'f2', 'f3'].map((path) => ({ path, text: `${filler}\n${path} old` }));

    it('lists every matching line of every file of a search over thousands of files, in every share', async () => {
      for (const count of [400, 1_000, 3_000]) {
        const r = realRig();
        const many = Array.from({ length: count }, (_, i) => ({ path: `f${i}`, text: `${i > 0 ? '' : filler}\nTODO(a${i})\nint x;\nTODO(b)\nTODO(c)\n` }));
        await r.client.load(many);
        const answer = await r.client.search('javascript', 'TODO\\((\\w+)\\)', '', undefined);
        expect(answer.ok && answer.files.length).toBe(count);
        expect(answer.ok && answer.files.every((file: FileMatches) => file.lines.length === 3 && !file.truncated)).toBe(true);
      }
    });

    it('after an update, the workers search the changed files’ new texts and the others’ old ones', async () => {
      const r = realRig();
      expect(shares(folder, 2)).toHaveLength(2);
      await r.client.load(folder);
      await r.client.update([
        { path: 'f1', text: 'f1 new' },
        { path: 'f3', text: 'f3 new' },
      ]);
      expect(await r.found('old')).toEqual([['f0 old'], ['f2 old']]);
      expect(await r.found('new')).toEqual([['f1 new'], ['f3 new']]);
    });

    it('puts a replacement’s texts, and then the old ones, in place without sending them again', async () => {
      const r = realRig();
      await r.client.load(folder);
      const replaced = await r.client.replace('javascript', '^f[13] old$', 'm', '$&, replaced', false);
      expect(replaced.ok && replaced.files.map((file) => file.path)).toEqual(['f1', 'f3']);
      const written = replaced.ok ? replaced.files.map(({ path, text }) => ({ path, text })) : [];
      let mark = r.sent.length;
      await r.client.update(written);
      expect(r.textsSent(mark)).toEqual([['f1', undefined], ['f3', undefined]]);
      expect(await r.found('replaced')).toEqual([['f1 old, replaced'], ['f3 old, replaced']]);
      // The undo.
      mark = r.sent.length;
      await r.client.update([folder[1], folder[3]]);
      expect(r.textsSent(mark)).toEqual([['f1', undefined], ['f3', undefined]]);
      expect(await r.found('old')).toEqual([['f0 old'], ['f1 old'], ['f2 old'], ['f3 old']]);
      // Texts the workers never held are sent.
      mark = r.sent.length;
      await r.client.update([{ path: 'f0', text: 'f0 other' }]);
      expect(r.textsSent(mark)).toEqual([['f0', 'f0 other']]);
      expect(await r.found('other')).toEqual([['f0 other']]);
    });

    describe('a list that grows while a folder is read', () => {
      const searches = (sent: Record<string, any>[]) => sent.filter((m) => m.kind === 'search').map((m) => [m.from, m.to]);
      const turns = async () => {
        for (let i = 0; i < 10; i++) await settle();
      };

      it('is searched piece by piece as it arrives, and answered whole in the list’s order', async () => {
        const r = realRig();
        const growing = r.client.loadGrowing(shareSize * 2);
        const answer = r.client.search('javascript', 'old', '', undefined);
        growing.add([folder[0]]);
        growing.add([folder[1], folder[2]]);
        await turns();
        // Each piece went to the worker with less text, and was searched before the list ended.
        expect(searches(r.sent).sort()).toEqual([
          [0, 1],
          [0, 2],
        ]);
        growing.add([folder[3]]);
        await growing.end();
        const found = await answer;
        expect(found.ok && found.files.map((file) => file.lines.map((line) => line.text))).toEqual([['f0 old'], ['f1 old'], ['f2 old'], ['f3 old']]);
        expect(searches(r.sent).sort()).toEqual([
          [0, 1],
          [0, 2],
          [1, 2],
        ]);
        // Runs after the list has ended answer in its order too.
        expect(await r.found('f[0-3]')).toEqual([['f0 old'], ['f1 old'], ['f2 old'], ['f3 old']]);
      });

      /** The files as one batch's bytes, each with where its bytes lie, and as `read` decoded them. */
      const batch = (files: { path: string; bytes: Uint8Array }[]) => {
        const buffer = new Uint8Array(files.reduce((sum, file) => sum + file.bytes.length, 0));
        let at = 0;
        return files.map(({ path, bytes }) => {
          buffer.set(bytes, at);
          const source = { buffer: buffer.buffer, start: at, end: (at += bytes.length) };
          return { path, text: new TextDecoder().decode(bytes), source };
        });
      };
      const encoded = (text: string) => new TextEncoder().encode(text);
      const loads = (sent: Record<string, any>[]) => sent.filter((m) => m.kind === 'load' && m.append);

      it('hands each batch’s bytes to one worker once, which decodes its files from them as the page does', async () => {
        const r = realRig();
        const [a0, a1] = batch(['f0', 'f1'].map((path) => ({ path, bytes: encoded(`${path} old`) })));
        // A byte-order mark, a character of two bytes and one byte that is no UTF-8.
        const odd = new Uint8Array([0xef, 0xbb, 0xbf, ...encoded('f3 old é'), 0xff]);
        const [b2, b3] = batch([{ path: 'f2', bytes: encoded('f2 old') }, { path: 'f3', bytes: odd }]);
        const growing = r.client.loadGrowing(shareSize * 2);
        growing.add([a0]);
        // f1 goes where its batch went, though the other worker has no text yet.
        growing.add([a1, b2]);
        growing.add([b3]);
        await growing.end();
        expect(loads(r.sent).map((m) => [m.batches?.map((b: { id: number }) => b.id) ?? [], m.files.map((f: any) => [f.path, f.batch])])).toEqual([
          [[1], [['f0', 1]]],
          [[], [['f1', 1]]],
          [[2], [['f2', 2]]],
          [[], [['f3', 2]]],
        ]);
        expect(loads(r.sent).flatMap((m) => m.files).some((f: object) => 'text' in f)).toBe(false);
        expect(await r.found('old')).toEqual([['f0 old'], ['f1 old'], ['f2 old'], ['f3 old é\uFFFD']]);
        expect(b3.text).toBe('f3 old é\uFFFD');
      });

      it('sends a batch whose buffer can’t be handed over as a copy, its files found as from one handed over', async () => {
        const r = realRig(true);
        const files = batch(['f0', 'f1', 'f2'].map((path) => ({ path, bytes: encoded(`${path} old é`) })));
        const growing = r.client.loadGrowing(shareSize * 2);
        growing.add(files);
        await growing.end();
        expect(loads(r.sent).flatMap((m) => m.batches ?? []).length).toBe(1);
        expect(files[0].source.buffer.byteLength).toBeGreaterThan(0);
        expect(await r.found('old')).toEqual([['f0 old é'], ['f1 old é'], ['f2 old é']]);
      });

      it('gives each new batch to the worker with the least text then, several batches of one piece too', async () => {
        const r = realRig();
        const [a0] = batch([{ path: 'f0', bytes: encoded(`${filler}\nf0 old`) }]);
        const [b1] = batch([{ path: 'f1', bytes: encoded(`${filler}\nf1 old`) }]);
        const growing = r.client.loadGrowing(shareSize * 2);
        growing.add([a0, b1]);
        await growing.end();
        expect(loads(r.sent).filter((m) => m.batches?.length).map((m) => [m.worker, m.batches.map((b: { id: number }) => b.id)])).toEqual([
          [0, [1]],
          [1, [2]],
        ]);
        expect(await r.found('old')).toEqual([['f0 old'], ['f1 old']]);
      });

      it('sends the texts of a batch whose worker a restart ended', async () => {
        const r = realRig();
        const [a0, a1] = batch(['f0', 'f1'].map((path) => ({ path, bytes: encoded(`${path} old`) })));
        const growing = r.client.loadGrowing(shareSize * 2);
        growing.add([a0]);
        await turns();
        r.client.stop();
        growing.add([a1]);
        await growing.end();
        expect(loads(r.sent).at(-1)!.files).toEqual([{ path: 'f1', text: 'f1 old' }]);
        expect(await r.found('old')).toEqual([['f0 old'], ['f1 old']]);
      });

      it('keeps here the bytes of files given without their texts, each worker decoding its own copy, after a restart too', async () => {
        const r = realRig();
        const files = batch(['f0', 'f1', 'f2'].map((path) => ({ path, bytes: encoded(`${path} old é`) }))).map(({ path, text, source }) => ({
          path,
          length: text.length,
          source,
        }));
        const growing = r.client.loadGrowing(shareSize * 2);
        growing.add(files.slice(0, 1));
        await turns();
        // The new workers get the bytes again, and so does the one the rest of the batch goes to.
        r.client.stop();
        growing.add(files.slice(1));
        await growing.end();
        expect(files[0].source.buffer.byteLength).toBeGreaterThan(0);
        expect(r.sent.filter((m) => m.kind === 'load').flatMap((m) => m.files).some((f: object) => 'text' in f)).toBe(false);
        expect(await r.found('old')).toEqual([['f0 old é'], ['f1 old é'], ['f2 old é']]);
      });

      it('puts back texts the workers decoded from bytes kept here without sending them, given their old texts or not', async () => {
        for (const given of [false, true]) {
          const r = realRig();
          const growing = r.client.loadGrowing(shareSize * 2);
          growing.add(batch(['f0', 'f1', 'f2'].map((path) => ({ path, bytes: encoded(`${path} old é`) }))).map(({ path, text, source }) => ({ path, length: text.length, source })));
          await growing.end();
          const replaced = await r.client.replace('javascript', '^f[01] old', 'm', '$&, replaced', false);
          const olds = [
            { path: 'f0', text: 'f0 old é' },
            { path: 'f1', text: 'f1 old é' },
          ];
          await r.client.update(replaced.ok ? replaced.files.map(({ path, text }) => ({ path, text })) : [], given ? new Map(olds.map((f) => [f.path, f.text])) : undefined);
          const mark = r.sent.length;
          await r.client.update(olds);
          expect(r.textsSent(mark)).toEqual([['f0', undefined], ['f1', undefined]]);
          expect(await r.found('old')).toEqual([['f0 old é'], ['f1 old é'], ['f2 old é']]);
        }
      });

      it('finds every file of a list whose files come from two batches in turn, as a folder read again in part hands them, after a restart too', async () => {
        // The bytes kept from an earlier read of f0 and f2 and those of a new read of f1 and f3,
        // all kept here: the list names one batch, then the other, then the first again.
        const kept = (files: ReturnType<typeof batch>) => files.map(({ path, text, source }) => ({ path, length: text.length, source }));
        const [a0, a2] = kept(batch(['f0', 'f2'].map((path) => ({ path, bytes: encoded(`${path} old é`) }))));
        const [b1, b3] = kept(batch(['f1', 'f3'].map((path) => ({ path, bytes: encoded(`${path} old é`) }))));
        const r = realRig();
        const growing = r.client.loadGrowing(shareSize);
        growing.add([a0]);
        growing.add([b1, a2, b3]);
        await growing.end();
        const all = [['f0 old é'], ['f1 old é'], ['f2 old é'], ['f3 old é']];
        expect(await r.found('old')).toEqual(all);
        r.client.stop();
        expect(await r.found('old')).toEqual(all);
      });

      it('ends a run waiting for more files when another list takes its place', async () => {
        const r = realRig();
        const growing = r.client.loadGrowing(shareSize * 2);
        const answer = r.client.search('javascript', 'old', '', undefined);
        growing.add([folder[0]]);
        await turns();
        await r.client.load([]);
        const found = await answer;
        expect(found.ok && found.files.map((file) => file.path)).toEqual(['f0']);
        // A piece of the old list that comes late goes nowhere.
        growing.add([folder[1]]);
        await growing.end();
        expect(await r.found('old')).toEqual([]);
      });
    });

    it('sends the texts when a newer replace run has begun since the one they came from', async () => {
      const r = realRig();
      await r.client.load(folder);
      const replaced = await r.client.replace('javascript', 'f1 old', '', 'f1 new', false);
      await r.client.replace('javascript', 'f2 old', '', 'f2 new', false);
      const mark = r.sent.length;
      await r.client.update(replaced.ok ? replaced.files.map(({ path, text }) => ({ path, text })) : []);
      expect(r.textsSent(mark)).toEqual([['f1', `${filler}\nf1 new`]]);
      expect(await r.found('new')).toEqual([['f1 new']]);
    });
  });
});
