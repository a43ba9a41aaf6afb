import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineClient, idleWorkerLimit, type ClientAnswer, type WorkerLike } from './client';
import { packAnswer } from './packed-matches';
import { isShareModulesMessage } from './shared-modules';
import { createProgramRuntimes, isCompiledModuleMessage } from './hosted/compiled-modules';

class FakeWorker implements WorkerLike {
  sent: Record<string, unknown>[] = [];
  terminated = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { message?: string; preventDefault(): void }) => void) | null = null;
  /** The worker's own code fails, as a worker's error event reports it. */
  fail(message?: string): boolean {
    let prevented = false;
    this.onerror?.({ message, preventDefault: () => (prevented = true) });
    return prevented;
  }
  postMessage(message: unknown): void {
    if (isShareModulesMessage(message)) return;
    this.sent.push(message as Record<string, unknown>);
  }
  terminate(): void {
    this.terminated = true;
  }
  /** The worker says something about its last request. */
  say(fields: Record<string, unknown>, id = this.sent.at(-1)!.id): void {
    this.onmessage?.({ data: { id, ...fields } });
  }
}

const answer = { ok: true, matches: [], truncated: false, elapsed: 1 };
const query = { flavor: 'pcre2' as const, source: 'a', flags: 'g' };

function rig(limit?: number) {
  const workers: FakeWorker[] = [];
  const client = createEngineClient(limit, {
    makeWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
  });
  const answers: ClientAnswer[] = [];
  const run = (text = 'aaa', extras = {}) => client.run(query, text, extras).then((a) => answers.push(a));
  return { client, workers, answers, run };
}

/** Lets settled promises deliver their answers. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the engine client', () => {
  it('sends the request with the subject and only the extras given, and answers without the id', async () => {
    const r = rig();
    void r.run('abc', { tests: ['x'] });
    expect(r.workers[0].sent).toEqual([{ id: 1, flavor: 'pcre2', source: 'a', flags: 'g', text: 'abc', tests: ['x'], packed: true, limit: 5_000 }]);
    r.workers[0].say(answer);
    await settle();
    expect(r.answers).toEqual([answer]);
    // The worker keeps the subject it was sent.
    void r.run('abc', { replacement: '', replacementEscapes: true });
    expect(r.workers[0].sent[1]).toEqual({ id: 2, flavor: 'pcre2', source: 'a', flags: 'g', replacement: '', replacementEscapes: true, packed: true, limit: 5_000 });
    expect(r.workers).toHaveLength(1);
  });

  it('ends a pending run at once when another starts, on a new worker', async () => {
    const r = rig();
    void r.run();
    void r.run();
    await settle();
    expect(r.answers).toEqual(['timeout']);
    expect(r.workers).toHaveLength(2);
    expect(r.workers[0].terminated).toBe(true);
    r.workers[1].say(answer);
    await settle();
    expect(r.answers).toEqual(['timeout', answer]);
  });

  it('gives a loading engine two minutes, then the run its whole limit again', async () => {
    const r = rig(5_000);
    void r.run();
    r.workers[0].say({ loading: 'pcre2' });
    await vi.advanceTimersByTimeAsync(90_000);
    r.workers[0].say({ loaded: true });
    await vi.advanceTimersByTimeAsync(4_999);
    r.workers[0].say(answer);
    await settle();
    expect(r.answers).toEqual([answer]);
    expect(r.workers[0].terminated).toBe(false);
  });

  it('waits while the text is carried to an engine outside the worker, then gives the run its whole limit', async () => {
    const r = rig(5_000);
    void r.run();
    r.workers[0].say({ carrying: true });
    await vi.advanceTimersByTimeAsync(30_000);
    r.workers[0].say({ carried: true });
    await vi.advanceTimersByTimeAsync(4_999);
    r.workers[0].say(answer);
    await settle();
    expect(r.answers).toEqual([answer]);
    expect(r.workers[0].terminated).toBe(false);
  });

  it('stops a load that passes two minutes', async () => {
    const r = rig(5_000);
    void r.run();
    r.workers[0].say({ loading: 'perl' });
    await vi.advanceTimersByTimeAsync(119_999);
    expect(r.answers).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.answers).toEqual(['timeout']);
    expect(r.client.stoppedWhileLoading!()).toBe(true);
  });

  it('times a run out after its limit, and the next run starts a fresh worker', async () => {
    const r = rig(5_000);
    void r.run();
    await vi.advanceTimersByTimeAsync(4_999);
    expect(r.answers).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.answers).toEqual(['timeout']);
    expect(r.client.stoppedWhileLoading!()).toBe(false);
    expect(r.workers[0].terminated).toBe(true);
    // A late answer from the terminated worker reaches nobody.
    r.workers[0].say(answer);
    void r.run();
    expect(r.workers).toHaveLength(2);
    r.workers[1].say({ loading: 'pcre2' });
    r.workers[1].say(answer);
    await settle();
    expect(r.answers).toEqual(['timeout', answer]);
  });

  it('keeps its own limit (Benchmark’s 30 s)', async () => {
    const r = rig(30_000);
    void r.run();
    await vi.advanceTimersByTimeAsync(29_999);
    r.workers[0].say(answer);
    await settle();
    expect(r.answers).toEqual([answer]);
  });

  it('drops answers to other ids', async () => {
    const r = rig();
    void r.run();
    r.workers[0].say(answer, 99);
    r.workers[0].say({ loading: 'go' }, 98);
    r.workers[0].onmessage?.({ data: null });
    await settle();
    expect(r.answers).toEqual([]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(r.answers).toEqual(['timeout']);
  });

  it('stop ends a pending run and does nothing otherwise', async () => {
    const r = rig();
    r.client.stop();
    void r.run();
    r.workers[0].say(answer);
    await settle();
    r.client.stop();
    expect(r.workers[0].terminated).toBe(false);
    void r.run();
    r.client.stop();
    await settle();
    expect(r.answers).toEqual([answer, 'timeout']);
    expect(r.workers[0].terminated).toBe(true);
  });

  it('unpacks an answer whose positions were packed', async () => {
    const r = rig();
    void r.run();
    const result = {
      ok: true as const,
      matches: [{ start: 0, end: 2, groups: [{ index: 2, name: 'n', start: 1, end: 2 }] }],
      truncated: false,
      elapsed: 1,
      replaced: { text: 'x', spans: [{ start: 0, end: 1 }], count: 1 },
    };
    r.workers[0].say(packAnswer({ ...result }).message);
    await settle();
    expect(r.answers).toEqual([result]);
  });

  it('a failure of the worker’s code ends the run at once and the next run gets a fresh worker', async () => {
    const r = rig(5_000);
    void r.run();
    expect(r.workers[0].fail('Script error')).toBe(true);
    await settle();
    expect(r.answers).toEqual([{ ok: false, error: 'The matching engine failed: Script error' }]);
    expect(r.workers[0].terminated).toBe(true);
    // Its timer is gone with it: nothing more is answered for that run.
    await vi.advanceTimersByTimeAsync(5_000);
    expect(r.answers).toHaveLength(1);
    void r.run();
    expect(r.workers).toHaveLength(2);
    r.workers[1].say(answer);
    await settle();
    expect(r.answers[1]).toEqual(answer);
  });

  it('answers a run whose engine’s runtime ended, and the next run gets a fresh worker', async () => {
    const r = rig();
    void r.run();
    const ended = { ok: false, error: 'The .NET engine stopped (Program terminated with exit(1)). It starts afresh on the next run.', ended: true };
    r.workers[0].say(ended);
    await settle();
    expect(r.answers).toEqual([ended]);
    expect(r.workers[0].terminated).toBe(true);
    void r.run();
    expect(r.workers).toHaveLength(2);
    expect(r.workers[1].sent[0]).toMatchObject({ text: 'aaa' });
  });

  it('a failure without a message, or with no run pending, still replaces the worker', async () => {
    const r = rig();
    void r.run();
    r.workers[0].fail();
    await settle();
    expect(r.answers).toEqual([{ ok: false, error: 'The matching engine failed: an unknown error' }]);
    void r.run();
    r.workers[1].say(answer);
    await settle();
    r.workers[1].fail('late');
    expect(r.workers[1].terminated).toBe(true);
    // An error from a worker already replaced changes nothing.
    void r.run();
    r.workers[1].fail('older');
    expect(r.workers[2].terminated).toBe(false);
    r.workers[2].say(answer);
    await settle();
    expect(r.answers).toEqual([expect.objectContaining({ ok: false }), answer, answer]);
  });

  it('sends a subject only to a worker that lacks it', async () => {
    const r = rig();
    const texts = () => r.workers.flatMap((worker, w) => worker.sent.map((sent) => `${w}:${'text' in sent ? sent.text : '-'}`));
    const answerLast = async () => {
      r.workers.at(-1)!.say(answer);
      await settle();
    };
    void r.run('abc');
    await answerLast();
    void r.run('abc', { repeat: 5 });
    expect(r.workers[0].sent.at(-1)).toMatchObject({ repeat: 5 });
    await answerLast();
    void r.run('xyz');
    await answerLast();
    void r.run('xyz');
    // Timed out: the next worker is fresh and gets the subject again.
    await vi.advanceTimersByTimeAsync(5_000);
    void r.run('xyz');
    await answerLast();
    expect(texts()).toEqual(['0:abc', '0:-', '0:xyz', '0:-', '1:xyz']);
  });

  it('terminates a worker left five minutes without a run; the next run starts a fresh one with the subject', async () => {
    const r = rig();
    void r.run('abc');
    r.workers[0].say(answer);
    await settle();
    // A run within the five minutes keeps the worker and its subject, and starts the minute again.
    await vi.advanceTimersByTimeAsync(idleWorkerLimit - 1);
    void r.run('abc');
    expect(r.workers[0].sent[1]).not.toHaveProperty('text');
    await vi.advanceTimersByTimeAsync(1_000);
    r.workers[0].say(answer);
    await settle();
    await vi.advanceTimersByTimeAsync(idleWorkerLimit - 1);
    expect(r.workers[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.workers[0].terminated).toBe(true);
    void r.run('abc');
    expect(r.workers).toHaveLength(2);
    expect(r.workers[1].sent[0]).toMatchObject({ text: 'abc' });
    r.workers[1].say(answer);
    await settle();
    expect(r.answers).toEqual([answer, answer, answer]);
  });

  it('answers "timeout" when no worker can start', async () => {
    const client = createEngineClient(5_000, {
      makeWorker: () => {
        throw new Error('Workers are not allowed');
      },
    });
    const result = client.run(query, 'a');
    await vi.advanceTimersByTimeAsync(5_000);
    await expect(result).resolves.toBe('timeout');
  });
});

describe('the runtime modules of the program', () => {
  it('are handed to each new worker of a client, with those its own worker compiled', async () => {
    const runtimes = createProgramRuntimes();
    const workers: { sent: unknown[]; worker: WorkerLike }[] = [];
    const client = createEngineClient(5_000, {
      runtimes,
      makeWorker: () => {
        const sent: unknown[] = [];
        const worker: WorkerLike = { onmessage: null, onerror: null, terminate() {}, postMessage: (message) => void sent.push(message) };
        workers.push({ sent, worker });
        return worker;
      },
    });
    const handed = (at: number) => workers[at].sent.filter(isCompiledModuleMessage).map((m) => m.compiledModule);
    // The run loop's worker compiled Python's runtime before the client made its worker.
    runtimes.keep({ compiledModule: 'engine://localhost/pyodide/pyodide.asm.wasm', module: {} as WebAssembly.Module });
    void client.run(query, 'a');
    expect(handed(0)).toEqual(['engine://localhost/pyodide/pyodide.asm.wasm']);
    // The client's worker compiles .NET's; the next worker is handed both.
    workers[0].worker.onmessage?.({ data: { compiledModule: 'engine://localhost/dotnet/dotnet.native.wasm', module: {} } });
    client.stop();
    void client.run(query, 'a');
    expect(handed(1)).toEqual(['engine://localhost/pyodide/pyodide.asm.wasm', 'engine://localhost/dotnet/dotnet.native.wasm']);
    client.stop();
  });
});
