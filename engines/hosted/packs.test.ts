import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunRequest } from '../contract';
import { DotnetRegex } from '../dotnet/dotnet';
import { PythonRe } from '../python/python';
import { readPackAnswer } from './pack-answer';
import { importPack, packMissingMessage } from './pack-import';

const request = (more: Partial<RunRequest> = {}): RunRequest => ({ flavor: 'dotnet', source: 'a(b)?', flags: 'g', text: 'abab', ...more });
const answer = (value: unknown) => JSON.stringify(value);
const found = { ok: true, matches: [{ start: 0, end: 2, groups: [{ index: 1, start: 1, end: 2 }] }], truncated: false };

describe('checking a pack’s answer', () => {
  const bad = (reason: string) => ({ ok: false, error: `The .NET pack gave an answer Glimmet can’t use: ${reason}.` });
  const withReplacement = request({ replacement: 'x', tests: ['ab'] });
  it.each([
    ['not JSON', 'nope', request(), { ok: false, error: expect.stringMatching(/^The \.NET pack answered something that isn’t JSON/) }],
    ['not an object', '[1]', request(), bad('it isn’t a JSON object')],
    ['no boolean ok', answer({ matches: [] }), request(), bad('it has no ok')],
    ['ok as text', answer({ ok: 'true', matches: [] }), request(), bad('it has no ok')],
    ['a failure without its message', answer({ ok: false }), request(), bad('a failure without its message')],
    ['matches not a list', answer({ ok: true, matches: {} }), request(), bad('the matches isn’t a list')],
    ['a match past the subject', answer({ ok: true, matches: [{ start: 3, end: 5 }] }), request(), bad('a match isn’t a span inside its text')],
    ['a negative offset', answer({ ok: true, matches: [{ start: -1, end: 1 }] }), request(), bad('a match isn’t a span inside its text')],
    ['start after end', answer({ ok: true, matches: [{ start: 2, end: 1 }] }), request(), bad('a match isn’t a span inside its text')],
    ['a fractional offset', answer({ ok: true, matches: [{ start: 0.5, end: 1 }] }), request(), bad('a match isn’t a span inside its text')],
    ['a group past the subject', answer({ ok: true, matches: [{ start: 0, end: 1, groups: [{ index: 1, start: 0, end: 9 }] }] }), request(), bad('a group isn’t a span inside its text')],
    ['groups out of order', answer({ ok: true, matches: [{ start: 0, end: 1, groups: [{ index: 2, start: 0, end: 1 }, { index: 1, start: 0, end: 1 }] }] }), request(), bad('a group’s number is missing or out of order')],
    ['matches out of order', answer({ ok: true, matches: [{ start: 2, end: 3 }, { start: 0, end: 1 }] }), request(), bad('its matches are out of order')],
    ['a replacement run without replaced', answer({ ...found, tests: [null] }), withReplacement, bad('the replaced text is missing or malformed')],
    ['a replaced span past the replaced text', answer({ ...found, tests: [null], replaced: { text: 'x', spans: [{ start: 0, end: 2 }], count: 1 } }), withReplacement, bad('a replaced span isn’t a span inside its text')],
    ['a test outcome past its string', answer({ ...found, tests: [{ start: 0, end: 3 }], replaced: { text: 'x', spans: [], count: 0 } }), withReplacement, bad('a test’s match isn’t a span inside its text')],
  ])('%s', (_name, text, forRequest, expected) => {
    expect(readPackAnswer('.NET', text, forRequest, 20_000, 1)).toEqual(expected);
  });

  it('keeps names and drops fields the contract does not have', () => {
    const text = answer({ ok: true, truncated: true, matches: [{ start: 0, end: 2, extra: 1, groups: [{ index: 1, name: 'n', start: 0, end: 1 }] }], engine: 'x' });
    expect(readPackAnswer('Java', text, request(), 20_000, 3)).toEqual({
      ok: true,
      truncated: true,
      elapsed: 3,
      matches: [{ start: 0, end: 2, groups: [{ index: 1, name: 'n', start: 0, end: 1 }] }],
    });
  });
});

describe('a pack that isn’t there', () => {
  // Node imports no module from an http address, so every import below fails; what the server
  // answers for the entry file then decides the message, as the host's `engine` scheme does.
  let server: Server;
  let base: string;
  beforeAll(async () => {
    server = createServer((request, response) => {
      response.statusCode = request.url?.startsWith('/present/') ? 200 : 404;
      response.end('export {}');
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((done) => server.close(() => done())));

  it.each([
    ['.NET', () => DotnetRegex.load(`${base}/dotnet/`), 'The .NET engine isn’t part of this build. To use it, put its pack in the folder engines/dotnet next to the Glimmet program.'],
    ['Python', () => PythonRe.load(`${base}/pyodide/`), 'The Python engine isn’t part of this build. To use it, put its pack in the folder engines/pyodide next to the Glimmet program.'],
  ])('%s says it isn’t in this build and where its pack goes', async (_name, load, message) => {
    await expect(load()).rejects.toThrow(message);
  });

  it('keeps the web view’s own message when the entry file is there but fails to import', async () => {
    const failure = await importPack(`${base}/present/dotnet.js`, packMissingMessage('.NET', 'dotnet')).catch((error: unknown) => error);
    expect(String(failure)).not.toContain('isn’t part of this build');
  });

  it.each([
    ['can’t be told', undefined],
    ['is there', true],
  ])('keeps the web view’s own message when whether the file is there %s', async (_name, present) => {
    const failure = await importPack('/nowhere/dotnet.js', 'missing', async () => present).catch((error: unknown) => error);
    expect(String(failure)).not.toContain('missing');
  });
});
