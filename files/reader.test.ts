import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatLibraryExport, LibraryJsonError } from './library';
import { writeProject } from './project';
import { answerRead, copiedInSlices, copySlice, createReader, decodeLatin1Text, decodeUtf8, entriesPerPiece, readTimeLimit, repliesOf, type ReadRequest, type ReadWorker } from './reader';
import { encodeShareLink } from './share-link';

/**
 * A worker as the platform gives one: each message crosses as a structured clone (buffers handed
 * over are emptied on this side), and the answer comes in a later task. `answer: false` keeps it
 * silent; `broken` fails as a worker whose file is missing does.
 */
function fakeWorker(made: FakeWorker[], options: { answer?: boolean; broken?: boolean } = {}): ReadWorker {
  const worker: FakeWorker = {
    requests: [],
    terminated: false,
    onmessage: null,
    onerror: null,
    postMessage(message, transfer = []) {
      const copy = structuredClone(message, { transfer }) as ReadRequest;
      worker.requests.push(copy);
      if (options.broken) {
        setTimeout(() => worker.onerror?.({}));
        return;
      }
      if (options.answer === false) return;
      void answerRead(copy).then((reply) => {
        for (const message of repliesOf(reply)) setTimeout(() => worker.onmessage?.({ data: structuredClone(message) }));
      });
    },
    terminate() {
      worker.terminated = true;
    },
  };
  made.push(worker);
  return worker;
}
interface FakeWorker extends ReadWorker {
  requests: ReadRequest[];
  terminated: boolean;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('decoding a text', () => {
  const utf8 = (text: string) => new TextEncoder().encode(text);
  // Each text at an offset of 0 to 4 in its buffer, so the four-byte steps begin at every alignment.
  const placed = (bytes: Uint8Array, at: number) => {
    const buffer = new Uint8Array(bytes.length + at);
    buffer.set(bytes, at);
    return buffer.subarray(at);
  };

  it('reads ASCII and Latin-1 letters in UTF-8 as Latin-1, to the same string as the UTF-8 decoder', () => {
    const long = `${'plain ascii words '.repeat(40)}größe façade ÿ ¡ ${'x'.repeat(37)}é`;
    for (const text of ['', 'a', 'abc', 'abcd', 'ascii only, no letter outside it\n', 'ü', 'Größe', '\u00a0\u00ff\u00c0', long]) {
      for (let at = 0; at < 5; at++) {
        const bytes = placed(utf8(text), at);
        expect(decodeLatin1Text(bytes), `${JSON.stringify(text.slice(0, 20))} at ${at}`).toBe(text);
      }
      expect(decodeUtf8(utf8(text))).toEqual({ text, lossy: false });
    }
  });

  it('leaves to the UTF-8 decoder what Latin-1 can’t hold or the web’s Latin-1 reads otherwise, bytes untouched', () => {
    const cases: [string, number[], boolean][] = [
      ['a character past U+00FF', [...utf8('abc €')], false],
      ['a C1 control, which Windows-1252 reads as another character', [0x61, 0xc2, 0x85, 0x62], false],
      ['a byte-order mark', [0xef, 0xbb, 0xbf, 0x61], false],
      ['a letter past U+00FF after Latin-1 ones', [...utf8('ééééé ő')], false],
      ['a sequence cut short at the end', [0x61, 0x62, 0xc3], true],
      ['a lead byte without its continuation', [0xc3, 0x41, 0x42, 0x43], true],
      ['a lone continuation byte', [0x41, 0xa9, 0x42], true],
      ['an overlong form of an ASCII letter', [0xc1, 0x81], true],
    ];
    for (const [what, list, lossy] of cases) {
      const bytes = new Uint8Array(list);
      expect(decodeLatin1Text(bytes), what).toBeNull();
      expect([...bytes], what).toEqual(list);
      expect(decodeUtf8(bytes.slice()), what).toEqual({ text: new TextDecoder().decode(bytes), lossy });
    }
  });
});

describe('the reader', () => {
  it('takes a project’s bytes out of the request it answers, its hash still that of the bytes as they came', async () => {
    const bytes = new TextEncoder().encode(writeProject({ workspace: { flavor: 'pcre2', pattern: 'a+', flags: 'g', text: 'caaat' } }));
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    const request: ReadRequest = { id: 1, kind: 'project', bytes: bytes.slice().buffer };
    const reply = await answerRead(request);
    expect(reply).toMatchObject({ id: 1, value: { workspace: { pattern: 'a+', text: 'caaat' }, savedHash: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') } });
    // Nothing but the reading itself holds the bytes while the text is parsed.
    expect(request.kind === 'project' && request.bytes.byteLength).toBe(0);
  });

  it('reads projects, libraries and links and makes links in the worker as the readers do here, faults with their sentences', async () => {
    const made: FakeWorker[] = [];
    const reader = createReader(() => fakeWorker(made));
    const here = createReader(null);

    const bytes = new TextEncoder().encode(writeProject({ workspace: { flavor: 'pcre2', pattern: 'a+', flags: 'g', text: 'caaat' } }));
    const project = await reader.project(bytes);
    expect(project).toEqual(await here.project(bytes));
    expect(project.workspace).toEqual({ flavor: 'pcre2', pattern: 'a+', flags: 'g', text: 'caaat' });
    expect(project.savedHash).toMatch(/^[0-9a-f]{64}$/);
    // The worker read them.
    expect(made[0].requests[0]).toMatchObject({ kind: 'project' });

    const lossy = await reader.project(new Uint8Array([...new TextEncoder().encode('{"format":"glimmet-project","version":1,"flavor":"pcre2","pattern":"'), 0xff, ...new TextEncoder().encode('","flags":""}')]));
    expect(lossy).toMatchObject({ lossy: true, workspace: { pattern: '\uFFFD' } });

    const link = await encodeShareLink({ pattern: 'shared', flags: 'i', text: 'some text' });
    expect(await reader.link(link)).toEqual({ link: { pattern: 'shared', flags: 'i', text: 'some text' } });
    expect(await reader.link('#v1.!!!')).toEqual({ fault: 'it is damaged or cut short' });

    // A link is made there too, as it is made here.
    const snapshot = { pattern: 'made', flags: 'g', flavor: 'pcre2' as const, text: 'x'.repeat(1_000), tests: { match: ['a'], noMatch: ['b'] } };
    const shared = await reader.shareLink(snapshot);
    expect(shared).toBe(await encodeShareLink(snapshot));
    expect(await here.link(shared)).toEqual({ link: snapshot });

    // One worker served them all.
    expect(made).toHaveLength(1);
    expect(made[0].requests.map((request) => request.kind)).toEqual(['project', 'project', 'link', 'link', 'share']);

    // Faults keep their sentences, and a syntax error in a library stays one.
    const faults: [() => Promise<unknown>, string, boolean][] = [
      [() => reader.project(new TextEncoder().encode('{"format":"other"}')), 'This isn’t a Glimmet project.', false],
      [() => reader.project(new TextEncoder().encode('{"format":"glimmet-project","version":1,"flavor":"pcre2","pattern":"a","flags":"",'
        + `"tests":{"match":${JSON.stringify(Array.from({ length: 1_001 }, () => 'x'))}}}`)),
        'This project has 1,001 test cases in one list, and Glimmet opens at most 1,000.', false],
      [() => reader.library('{"format": "glimmet-library", "patterns": 1}'), 'This is not a Glimmet library export.', false],
      [() => reader.library('{ not json'), '', true],
      [() => reader.library(new Uint8Array([0x7b, 0xff, 0x7d])), 'it isn’t UTF-8 text', false],
      [() => reader.library(new Uint8Array([0x7b, 0xff, 0x7d]), { lenient: true }), '', true],
      [() => reader.library(`{"patterns": [], "pad": "${'x'.repeat(50_000_000)}"}`, { tooLarge: 'Too large here.' }), 'Too large here.', false],
    ];
    for (const [read, sentence, json] of faults) {
      const error = await read().then(() => null, (caught: unknown) => caught as Error);
      expect(error).toBeInstanceOf(Error);
      if (sentence !== '') expect(error!.message).toBe(sentence);
      expect(error instanceof LibraryJsonError).toBe(json);
    }
  });

  it('keeps what a library entry holds beyond what this version reads across the worker, so a save writes it back', async () => {
    const made: FakeWorker[] = [];
    const reader = createReader(() => fakeWorker(made));
    const file = JSON.stringify({
      format: 'glimmet-library',
      version: 1,
      patterns: [
        { id: 'a', name: 'Plain', pattern: 'a', flags: '' },
        { id: 'b', name: 'With more', pattern: 'b', flags: 'g', future: { kept: [1, 2] }, tests: { match: ['b'], noMatch: [], note: 'kept too' } },
      ],
      elsewhere: true,
    });
    const read = (await reader.library(new TextEncoder().encode(file)))!;
    // Only the entry that doesn't write back the same crosses with its stored value.
    expect(read.forms.map(([index]) => index)).toEqual([1]);
    // The same file again is not read again.
    expect(await reader.library(new TextEncoder().encode(file), { unless: read.digest })).toBeNull();
    expect(await reader.library(`${file} `, { unless: read.digest })).not.toBeNull();
    const { adoptLibraryFile } = await import('./library');
    const document = adoptLibraryFile(read);
    expect(JSON.parse(formatLibraryExport(document.entries, document.rest))).toEqual(JSON.parse(file));
  });

  it('takes a large library’s entries in pieces, each a message of its own, all of them in order', async () => {
    const made: FakeWorker[] = [];
    const reader = createReader(() => fakeWorker(made));
    const count = entriesPerPiece * 2 + 7;
    const patterns = Array.from({ length: count }, (_, i) => ({ id: `e${i}`, name: `Entry ${i}`, pattern: 'a', flags: '', ...(i === count - 1 ? { extra: 1 } : {}) }));
    const file = JSON.stringify({ format: 'glimmet-library', version: 1, patterns });
    const replies = repliesOf(await answerRead({ id: 1, kind: 'library', file, how: {} }));
    expect(replies.map((reply) => ('piece' in reply ? reply.piece.length : 'answer'))).toEqual([entriesPerPiece, entriesPerPiece, 7, 'answer']);
    const read = (await reader.library(file))!;
    expect(read.entries.map((entry) => entry.id)).toEqual(patterns.map((entry) => entry.id));
    expect(read.forms.map(([index]) => index)).toEqual([count - 1]);
  });

  it('copies a library’s bytes for the worker a slice a task, other tasks running between, and reads the whole copy', async () => {
    const bytes = new Uint8Array(copySlice * 2 + 5);
    for (let i = 0; i < bytes.length; i += 4093) bytes[i] = (i / 4093) % 251;
    const order: string[] = [];
    setTimeout(() => order.push('other task'), 0);
    const copy = copiedInSlices(bytes).then((buffer) => (order.push('copied'), new Uint8Array(buffer)));
    expect(Buffer.compare(await copy, bytes)).toBe(0);
    expect(order).toEqual(['other task', 'copied']);

    const patterns = [{ id: 'e1', name: 'Wide', pattern: 'a', flags: '', sample: 'x'.repeat(copySlice) }, { id: 'e2', name: 'Last', pattern: 'b', flags: '' }];
    const file = new TextEncoder().encode(JSON.stringify({ format: 'glimmet-library', version: 1, patterns }));
    const made: FakeWorker[] = [];
    const read = (await createReader(() => fakeWorker(made)).library(file))!;
    expect(read.entries.map((entry) => [entry.id, entry.sample?.length])).toEqual([['e1', copySlice], ['e2', undefined]]);
    // The caller keeps its bytes: only the copy went to the worker.
    expect(file.length).toBeGreaterThan(copySlice);
  });

  it('gives up a read past the time limit with its worker, and a worker that can’t start leaves reading to this thread', async () => {
    vi.useFakeTimers();
    const made: FakeWorker[] = [];
    let silent = true;
    const reader = createReader(() => fakeWorker(made, { answer: !silent }));
    const stuck = reader.link('#v1.x').then(() => null, (error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(readTimeLimit);
    expect(await stuck).toBe('Reading it took too long.');
    expect(made[0].terminated).toBe(true);
    // The next read has a worker of its own.
    silent = false;
    const next = reader.link('#v2.x');
    await vi.advanceTimersByTimeAsync(10);
    expect(await next).toEqual({ fault: 'it was made by a newer Glimmet; update to open it' });
    expect(made).toHaveLength(2);
    vi.useRealTimers();

    const broken: FakeWorker[] = [];
    const fallback = createReader(() => fakeWorker(broken, { broken: true }));
    await expect(fallback.link('#v1.x')).rejects.toThrow('The reading stopped unexpectedly.');
    expect(await fallback.link('#v2.x')).toEqual({ fault: 'it was made by a newer Glimmet; update to open it' });
    expect(broken).toHaveLength(1);
  });
});
