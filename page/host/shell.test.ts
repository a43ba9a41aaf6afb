import { deflateSync } from 'node:zlib';
import { describe, expect, it, vi } from 'vitest';
import { createFakeShell } from '../../files/shell';
import { bodyRoadFrom, closingMarkerKey, createBrowserShell, createHostShell, runsInDesktopShell } from './shell';
import { answerUnpack, createUnpacker, unpackReady, type UnpackRequest, type UnpackWorker } from './unpack';

function fakeFetch(status: number, body: string) {
  return vi.fn(async (_url: RequestInfo | URL, _init?: RequestInit) => new Response(body, { status }));
}

describe('host shell', () => {
  it('posts JSON arguments to the command address and answers the JSON value', async () => {
    const fetchImpl = fakeFetch(200, '["/a/b.txt"]');
    const shell = createHostShell({ fetchImpl, target: {} });
    await expect(shell.invoke('take_open_requests', { x: 1 })).resolves.toEqual(['/a/b.txt']);
    const [url, init] = fetchImpl.mock.calls[0];
    expect(url).toBe('glimmet://localhost/__ipc/take_open_requests');
    expect(init?.method).toBe('POST');
    expect((init?.headers as Record<string, string>)['content-type']).toBe('application/json');
    expect(init?.body).toBe('{"x":1}');
  });

  it('answers a raw answer as its bytes', async () => {
    const bytes = new Uint8Array([4, 0, 0, 0, 0x5b, 0x5d, 0xff, 0x00]);
    const fetchImpl = vi.fn(async () => new Response(bytes, { status: 200, headers: { 'content-type': 'application/octet-stream' } }));
    const shell = createHostShell({ fetchImpl, target: {} });
    await expect(shell.invoke('fs_read_files', { paths: [] })).resolves.toEqual(bytes);
  });

  it('takes a raw answer the extension delivered, whether the delivery or the answer comes first, and asks for it only where the extension is', async () => {
    const target: NonNullable<Parameters<typeof createHostShell>[0]>['target'] = { __glimmetBytesRoad: true };
    const tickets = ['7', '8'];
    const fetchImpl = vi.fn(async () => new Response(tickets.shift(), { status: 200, headers: { 'content-type': 'application/x-glimmet-bytes' } }));
    const shell = createHostShell({ fetchImpl, target });
    target!.__glimmetBytes!(7, new Uint8Array([1, 2, 3]).buffer);
    await expect(shell.invoke('fs_read_file', { path: '/a' })).resolves.toEqual(new Uint8Array([1, 2, 3]));
    const later = shell.invoke('fs_read_file', { path: '/b' });
    await new Promise((resolve) => setTimeout(resolve, 10));
    target!.__glimmetBytes!(8, new Uint8Array([9]).buffer);
    await expect(later).resolves.toEqual(new Uint8Array([9]));
    const headers = (fetchImpl.mock.calls[0] as unknown as [string, RequestInit])[1].headers as Record<string, string>;
    expect(headers['x-glimmet-bytes']).toBe('fd');

    const plain = vi.fn(async () => new Response('null', { status: 200 }));
    await createHostShell({ fetchImpl: plain, target: {} }).invoke('fs_read_file', { path: '/a' });
    const asked = (plain.mock.calls[0] as unknown as [string, RequestInit])[1].headers as Record<string, string>;
    expect(asked['x-glimmet-bytes']).toBeUndefined();
  });

  it('unpacks a packed raw answer, in workers or not, and fails with a sentence when it is damaged or cut short', async () => {
    const bytes = new TextEncoder().encode('file one\n'.repeat(5000));
    const packed = new Uint8Array(deflateSync(bytes));
    const flipped = packed.slice();
    flipped[packed.length >> 1] ^= 0x20;
    const inWorkers = createUnpacker(() => {
      const worker: UnpackWorker = {
        onmessage: null,
        onerror: null,
        postMessage: (message) => void answerUnpack(message as UnpackRequest).then(({ reply }) => worker.onmessage?.({ data: reply })),
      };
      setTimeout(() => worker.onmessage?.({ data: unpackReady }), 0);
      return worker;
    }, 2);
    for (const unpack of [null, inWorkers]) {
      const answer = (body: Uint8Array) =>
        createHostShell({ fetchImpl: vi.fn(async () => new Response(body as unknown as BodyInit, { status: 200, headers: { 'content-type': 'application/zlib' } })), target: {}, unpack })
          .invoke('fs_read_files', { paths: [] });
      await expect(answer(packed)).resolves.toEqual(bytes);
      for (const damaged of [flipped, packed.subarray(0, packed.length - 9), packed.subarray(0, packed.length - 2), new Uint8Array()]) {
        await expect(answer(damaged)).rejects.toThrow('The host’s answer to “fs_read_files” arrived damaged.');
      }
    }
  });

  it('answers null for an empty or null body', async () => {
    for (const body of ['', 'null']) {
      const shell = createHostShell({ fetchImpl: fakeFetch(200, body), target: {} });
      await expect(shell.invoke('remember_access', { path: '/x' })).resolves.toBeNull();
    }
  });

  it('rejects with the host’s sentence on 400, and with a sentence of its own otherwise', async () => {
    const refused = createHostShell({ fetchImpl: fakeFetch(400, 'Glimmet won’t write to /a/../b'), target: {} });
    await expect(refused.invoke('write_text_file_atomically')).rejects.toThrow('Glimmet won’t write to /a/../b');
    const broken = createHostShell({ fetchImpl: fakeFetch(500, 'oops'), target: {} });
    await expect(broken.invoke('update_kind')).rejects.toThrow('“update_kind” failed');
    const down = createHostShell({ fetchImpl: vi.fn(async () => Promise.reject(new TypeError('x'))), target: {} });
    await expect(down.invoke('update_kind')).rejects.toThrow('couldn’t reach its host');
  });

  it('sends bytes as the body and the arguments percent-encoded in a header', async () => {
    const fetchImpl = fakeFetch(200, 'null');
    const shell = createHostShell({ fetchImpl, target: {} });
    const bytes = new Uint8Array([0, 255, 10]);
    await shell.invokeBytes('write_file_atomically', bytes, { path: '/tmp/é ü.txt' });
    const init = fetchImpl.mock.calls[0][1]!;
    const header = (init.headers as Record<string, string>)['x-glimmet-args'];
    expect(/^[\x21-\x7e]*$/.test(header)).toBe(true);
    expect(JSON.parse(decodeURIComponent(header))).toEqual({ path: '/tmp/é ü.txt' });
    expect(init.body).toBe(bytes);
  });

  it('sends a large body by the extension’s road, naming its ticket, and falls back to the request’s body', async () => {
    // Five megabytes: two pieces, the second one not at its buffer's start.
    const large = Uint8Array.from({ length: 5 * 1024 * 1024 }, (_, i) => i % 251);
    type Road = { open: number; write: boolean; ticket: number };
    const cases: [string, Uint8Array, Road, string | undefined][] = [
      // name, bytes, what the extension answers, the ticket header expected (none: the bytes go as the body)
      ['taken', large, { open: 5, write: true, ticket: 42 }, '42'],
      ['no body opened', large, { open: 0, write: true, ticket: 42 }, undefined],
      ['a write failed', large, { open: 5, write: false, ticket: 42 }, undefined],
      ['lost on the way (ticket 0)', large, { open: 5, write: true, ticket: 0 }, undefined],
      ['too small for the road', large.subarray(0, bodyRoadFrom - 1), { open: 5, write: true, ticket: 42 }, undefined],
    ];
    for (const [name, bytes, road, ticket] of cases) {
      const fetchImpl = fakeFetch(200, 'null');
      const written: Buffer[] = [];
      let sends = 0;
      const target = {
        __glimmetBodyOpen: () => road.open,
        __glimmetBodyWrite: (body: number, piece: Uint8Array) => {
          expect(body, name).toBe(5);
          expect(piece.byteOffset, name).toBe(0);
          written.push(Buffer.from(piece));
          return road.write;
        },
        __glimmetBodySend: (_: number, done?: (ticket: number, digest: string) => void) => {
          sends++;
          setTimeout(() => done!(road.ticket, 'ab'), 0);
          return true;
        },
      };
      await createHostShell({ fetchImpl, target }).invokeBytes('write_file_atomically', bytes, { path: '/p/a.glimmet' });
      const init = fetchImpl.mock.calls[0][1]!;
      const headers = init.headers as Record<string, string>;
      expect(headers['x-glimmet-body'], name).toBe(ticket);
      expect(init.body, name).toBe(ticket === undefined ? bytes : undefined);
      expect(JSON.parse(decodeURIComponent(headers['x-glimmet-args'])), name).toEqual({ path: '/p/a.glimmet' });
      // Every body opened is sent, which lets the extension close it.
      expect(sends, name).toBe(road.open > 0 && bytes.length >= bodyRoadFrom ? 1 : 0);
      if (ticket !== undefined) expect(Buffer.concat(written).equals(Buffer.from(bytes)), name).toBe(true);
    }
    // A body sent ahead is named alone.
    const fetchImpl = fakeFetch(200, 'null');
    await createHostShell({ fetchImpl, target: {} }).invokeBytes('write_file_atomically', { ticket: 9 }, { path: '/p' });
    expect((fetchImpl.mock.calls[0][1]!.headers as Record<string, string>)['x-glimmet-body']).toBe('9');
  });

  it('delivers events from __glimmetEvent to every listener until it stops listening', () => {
    const target: { __glimmetEvent?: (n: string, p: unknown) => void } = {};
    const shell = createHostShell({ fetchImpl: fakeFetch(200, ''), target });
    const seen: unknown[] = [];
    const stop = shell.listen('open-requests', (p) => seen.push(['a', p]));
    shell.listen('open-requests', () => {
      throw new Error('one bad listener');
    });
    shell.listen('open-requests', (p) => seen.push(['b', p]));
    shell.listen('other', (p) => seen.push(['other', p]));
    const reported = vi.spyOn(console, 'error').mockImplementation(() => {});
    const hadReportError = 'reportError' in globalThis;
    target.__glimmetEvent!('open-requests', null);
    stop();
    target.__glimmetEvent!('open-requests', { n: 2 });
    expect(seen).toEqual([['a', null], ['b', null], ['b', { n: 2 }]]);
    if (!hadReportError) expect(reported).toHaveBeenCalledTimes(2);
    reported.mockRestore();
  });
});

describe('closing the window', () => {
  /** A host shell over an event target standing for the window, and what its "closing" listener saw. */
  function closingShell() {
    const target = Object.assign(new EventTarget(), {} as Pick<Window, '__glimmetEvent' | '__glimmetClosing'>);
    const shell = createHostShell({ fetchImpl: fakeFetch(200, ''), target });
    const saves: string[] = [];
    let typed = '';
    target.addEventListener('keydown', (event) => { typed += (event as KeyboardEvent).key; });
    shell.listen('closing', () => saves.push(typed));
    const key = (name: string) => {
      const event = Object.assign(new Event('keydown', { cancelable: true }), { key: name });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return { close: (markers: number) => target.__glimmetClosing!(markers), key, saves };
  }

  it('saves at once, and again with the keys that arrive ahead of the marker', async () => {
    const { close, key, saves } = closingShell();
    key('a');
    let answered = false;
    const closed = close(1).then((answer) => { answered = answer; });
    await Promise.resolve();
    expect([saves, answered]).toEqual([['a'], false]);
    key('+');
    expect(key(closingMarkerKey)).toBe(true);
    await closed;
    expect([saves, answered]).toEqual([['a', 'a+'], true]);
  });

  it('answers at once when the marker came before the call, and hides the marker from the page', async () => {
    const { close, key, saves } = closingShell();
    key('b');
    key(closingMarkerKey);
    expect(await close(1)).toBe(true);
    expect(saves).toEqual(['b']);
  });
});

describe('browser and fake shells', () => {
  it('the browser shell is not the desktop and refuses commands', async () => {
    const shell = createBrowserShell();
    expect(shell.isDesktop).toBe(false);
    await expect(shell.invoke('update_kind')).rejects.toThrow('desktop app');
    await expect(shell.invokeBytes('write_file_atomically', new Uint8Array())).rejects.toThrow('desktop app');
    shell.listen('open-requests', () => {})();
  });

  it('the fake records calls, answers through handlers and fails unknown commands', async () => {
    const shell = createFakeShell({
      emacs_version: () => '29.1',
      run_emacs: () => {
        throw new Error('No Emacs found');
      },
    });
    await expect(shell.invoke('emacs_version')).resolves.toBe('29.1');
    await expect(shell.invoke('run_emacs', { cases: '[]' })).rejects.toThrow('No Emacs found');
    await expect(shell.invoke('nope')).rejects.toThrow('Unknown command: nope');
    shell.handle('nope', () => undefined);
    await expect(shell.invoke('nope')).resolves.toBeNull();
    expect(shell.calls.map((c) => c.command)).toEqual(['emacs_version', 'run_emacs', 'nope', 'nope']);
    const got: unknown[] = [];
    shell.listen('open-requests', (p) => got.push(p));
    shell.emit('open-requests');
    expect(got).toEqual([null]);
  });

  it('tells the desktop page by its scheme', () => {
    expect(runsInDesktopShell({ protocol: 'glimmet:' })).toBe(true);
    expect(runsInDesktopShell({ protocol: 'https:' })).toBe(false);
    expect(runsInDesktopShell(undefined)).toBe(false);
  });
});
