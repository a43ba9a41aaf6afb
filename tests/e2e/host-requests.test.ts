// Requests a hostile page could send: bodies too deep, too big, not UTF-8 or of the wrong types,
// and command names with control characters. Each gets one sentence, and the program goes on
// answering the next command. And the road for bodies sent ahead, as a page's script may use it.
import { createHash } from 'node:crypto';
import { readdirSync, readlinkSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeCommand, invokeCommandWithBody, probeBinary, startGlimmet, type BuiltBody, type Started } from './harness';

let s: Started;
beforeAll(async () => {
  s = await startGlimmet({ binary: probeBinary });
});
afterAll(async () => {
  await s?.stop();
});

async function stillAnswers(): Promise<void> {
  expect(await invokeCommand(s.driver, 'update_kind')).toEqual({ status: 200, body: '"none"' });
}

const deep = (command: string) =>
  `invalid args for command \`${command}\`: the arguments are nested more than 256 levels deep`;

describe('command bodies', () => {
  it('answers deep, huge, broken and mistyped bodies with one sentence and keeps answering', async () => {
    const rows: { what: string; command: string; body: BuiltBody; headers?: Record<string, string>; answer: string }[] = [
      {
        what: 'ten million levels',
        command: 'emit_event',
        body: { text: [['[', 10_000_000]] },
        answer: deep('emit_event'),
      },
      {
        what: 'a payload of 100,000 nested arrays (200 KB of valid JSON)',
        command: 'emit_event',
        body: { text: ['{"event":"x","payload":', ['[', 100_000], [']', 100_000], '}'] },
        answer: deep('emit_event'),
      },
      {
        what: 'nested arguments in the header of a bytes call',
        command: 'write_file_atomically',
        body: { bytes: [1, 2, 3] },
        headers: { 'content-type': 'application/octet-stream', 'x-glimmet-args': '%5B'.repeat(1000) },
        answer: deep('write_file_atomically'),
      },
      {
        what: '50 MB of opening brackets',
        command: 'fs_read_text_file',
        body: { text: [['{', 50 * 1024 * 1024]] },
        answer: deep('fs_read_text_file'),
      },
      {
        what: 'a 50 MB text to a folder outside the scope',
        command: 'write_text_file_atomically',
        body: { text: ['{"path":"/glimmet-never/x.txt","contents":"', ['a', 50 * 1024 * 1024], '"}'] },
        answer: 'Glimmet isn’t allowed to write /glimmet-never/x.txt',
      },
      {
        what: 'bytes that are not UTF-8 inside a string',
        command: 'fs_read_text_file',
        body: { bytes: [0x7b, 0x22, 0x70, 0x61, 0x74, 0x68, 0x22, 0x3a, 0x22, 0x2f, 0xff, 0x22, 0x7d] },
        answer: 'invalid args for command `fs_read_text_file`: the arguments are not JSON',
      },
      {
        what: 'a number where a path goes',
        command: 'fs_read_text_file',
        body: { text: ['{"path": 5}'] },
        answer: 'invalid args `path` for command `fs_read_text_file`: invalid type: integer `5`, expected a string',
      },
      {
        what: 'nested arrays where a path goes',
        command: 'fs_read_dir',
        body: { text: ['{"path": ', ['[', 200], [']', 200], '}'] },
        answer: 'invalid args `path` for command `fs_read_dir`: invalid type: sequence, expected a string',
      },
      {
        what: 'a list instead of an object',
        command: 'write_text_file_atomically',
        body: { text: ['["/tmp/x", "text"]'] },
        answer:
          'invalid args `path` for command `write_text_file_atomically`: command write_text_file_atomically missing required key path',
      },
    ];
    for (const row of rows) {
      const answer = await invokeCommandWithBody(s.driver, row.command, row.body, row.headers);
      expect(answer, row.what).toEqual({ status: 400, body: row.answer });
      await stillAnswers();
    }
  });

  it('shows a command name with control characters escaped, on one line', async () => {
    const rows: [string, string][] = [
      ['fs_read_file\nx', 'Command fs_read_file\\nx not found'],
      ['a\r\tb', 'Command a\\r\\tb not found'],
      ['\u001b[31mred', 'Command \\x1B[31mred not found'],
      ['line\u2028break', 'Command line\\u2028break not found'],
      ['plugin:fs|read_file', 'Command plugin:fs|read_file not found'],
    ];
    for (const [name, sentence] of rows) {
      expect(await invokeCommand(s.driver, name), JSON.stringify(name)).toEqual({ status: 400, body: sentence });
      await stillAnswers();
    }
  });
});

describe('bodies sent ahead', () => {
  /** The memory files of bodies held open in the program's processes (the web process's unsent
   * ones, and those the host keeps under a ticket). */
  const heldBodies = () => {
    let count = 0;
    for (const pid of s.processes()) {
      let fds: string[] = [];
      try {
        fds = readdirSync(`/proc/${pid}/fd`);
      } catch {
        continue;
      }
      for (const fd of fds) {
        try {
          if (readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('/memfd:glimmet-body')) count++;
        } catch {
          // closed meanwhile
        }
      }
    }
    return count;
  };

  it('closes a body let go unsent', async () => {
    const before = heldBodies();
    const opened = await s.driver.executeScript<number[]>(
      `return [1, 2, 3].map(() => {
         const body = window.__glimmetBodyOpen();
         window.__glimmetBodyWrite(body, new Uint8Array(1 << 20));
         return body;
       });`,
    );
    expect(opened.every((body) => body > 0)).toBe(true);
    expect(heldBodies()).toBe(before + 3);
    // As the page lets one go: the body alone, no `done`.
    expect(await s.driver.executeScript('return arguments[0].map((body) => window.__glimmetBodySend(body))', opened)).toEqual([false, false, false]);
    expect(heldBodies()).toBe(before);
  });

  it('takes a body’s number only whole and as it was issued', async () => {
    const answer = await s.driver.executeAsyncScript<{ wrote: boolean[]; sent: boolean[]; own: boolean[]; results: ({ ticket: number; digest: string } | null)[] }>(
      `const done = arguments[arguments.length - 1];
       const a = window.__glimmetBodyOpen();
       const b = window.__glimmetBodyOpen();
       const strays = [NaN, a + 0.5, b + 1000, -a, Infinity, String(a), 0];
       const wrote = strays.map((n) => window.__glimmetBodyWrite(n, new Uint8Array([120])));
       const sent = strays.map((n) => window.__glimmetBodySend(n, () => {}));
       const own = [window.__glimmetBodyWrite(a, new TextEncoder().encode('first')), window.__glimmetBodyWrite(b, new TextEncoder().encode('second'))];
       const send = (n) => new Promise((resolve) => {
         if (!window.__glimmetBodySend(n, (ticket, digest) => resolve({ ticket, digest }))) resolve(null);
       });
       Promise.all([send(a), send(b)]).then((results) => done({ wrote, sent, own, results }));`,
    );
    expect(answer.wrote).toEqual(Array(7).fill(false));
    expect(answer.sent).toEqual(Array(7).fill(false));
    expect(answer.own).toEqual([true, true]);
    const digest = (text: string) => createHash('sha256').update(text).digest('hex');
    expect(answer.results).toEqual([
      { ticket: expect.any(Number), digest: digest('first') },
      { ticket: expect.any(Number), digest: digest('second') },
    ]);
    expect(answer.results.every((result) => result!.ticket > 0)).toBe(true);
  });
});
