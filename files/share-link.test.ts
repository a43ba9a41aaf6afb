import { deflateRawSync } from 'node:zlib';
import { describe, expect, it, vi } from 'vitest';
import { base64UrlDecode, base64UrlEncode, decodeShareLink, encodeShareLink, readShareLink, type SharedWorkspace } from './share-link';

/** A link of any JSON-able value, compressed as the program compresses. */
const linkOf = (value: unknown) => `v1.${base64UrlEncode(deflateRawSync(Buffer.from(JSON.stringify(value))))}`;

describe('share links', () => {
  it('give back what they carry, the flavor absent for JavaScript', async () => {
    const snapshots: SharedWorkspace[] = [
      { flavor: 'javascript', engine: 'JavaScriptCore', pattern: '\\p{L}+😀', flags: 'gu', text: 'é\r\n😀' },
      {
        flavor: 'pcre2', pattern: '(?<w>x)', flags: 'gm', replacement: '', replacementEscapes: true,
        tests: { match: ['x'], noMatch: ['y'], details: [{ whole: true }] },
        pipeline: [{ kind: 'extract', pattern: 'a', flags: 'g', replacement: '$&', off: true }],
      },
    ];
    for (const snapshot of snapshots) {
      const link = await encodeShareLink(snapshot);
      expect(link).toMatch(/^v1\.[A-Za-z0-9_-]+$/);
      const { flavor, ...rest } = snapshot;
      expect(await decodeShareLink(`#${link}`)).toEqual(flavor === 'javascript' ? rest : snapshot);
    }
  });

  const damaged = 'it is damaged or cut short';
  it.each([
    ['another version', 'v2.' + linkOf({ p: 'a', f: '' }).slice(3), 'it was made by a newer Glimmet; update to open it'],
    ['no prefix', linkOf({ p: 'a', f: '' }).slice(3), 'it isn’t a Glimmet link'],
    ['2,000,001 characters', 'v1.' + 'A'.repeat(1_999_998), 'it is longer than 2,000,000 characters, more than Glimmet opens'],
    ['bad base64', 'v1.ab$d', damaged],
    ['a broken stream', 'v1.' + base64UrlEncode(new Uint8Array([0xff, 0xff, 0xff])), damaged],
    ['bad JSON', 'v1.' + base64UrlEncode(deflateRawSync(Buffer.from('{"p":'))), damaged],
    ['an unknown flavor', linkOf({ p: 'a', f: '', l: 'perl6' }), 'its flavor ("perl6") isn’t one Glimmet knows'],
    ['a long unknown flavor', linkOf({ p: 'a', f: '', l: 'x'.repeat(100_000) }), `its flavor ("${'x'.repeat(39)}…) isn’t one Glimmet knows`],
    ['a pattern that is no text', linkOf({ p: 1, f: '' }), 'it has no pattern, or one too long, or no flags'],
    ['flags too long', linkOf({ p: 'a', f: 'g'.repeat(21) }), 'it has no pattern, or one too long, or no flags'],
    ['a short link inflating past 4,000,000 bytes', 'v1.' + base64UrlEncode(deflateRawSync(Buffer.alloc(4_000_001, 32))), 'it unpacks to more than 4,000,000 bytes, more than Glimmet opens'],
  ])('are no link with %s, and say why', async (_name, text, fault) => {
    expect(await decodeShareLink(text)).toBeNull();
    expect(await readShareLink(text)).toEqual({ fault });
  });

  it('are no link when the parser runs out of stack on deep nesting', async () => {
    // JavaScriptCore's parser recurses and throws a RangeError where V8's reads on.
    const parse = vi.spyOn(JSON, 'parse').mockImplementationOnce(() => {
      throw new RangeError('Maximum call stack size exceeded.');
    });
    expect(await decodeShareLink(linkOf({ p: 'a', f: '' }))).toBeNull();
    parse.mockRestore();
  });

  it('drop bad optional fields by themselves', async () => {
    expect(await decodeShareLink(linkOf({ p: 'a', f: 'g', j: 'Chakra', t: 5, e: true, r: null, s: [] }))).toEqual({ pattern: 'a', flags: 'g' });
  });
});

describe('base64url', () => {
  it.each([[[]], [[0]], [[0, 1]], [[0xfb, 0xff]], [[1, 2, 3, 4, 5]]])('round-trips %j without padding', (bytes) => {
    const text = base64UrlEncode(new Uint8Array(bytes));
    expect(text).not.toContain('=');
    expect(Buffer.from(text, 'base64url')).toEqual(Buffer.from(bytes));
    expect([...base64UrlDecode(text)!]).toEqual(bytes);
    expect([...base64UrlDecode(Buffer.from(bytes).toString('base64'))!]).toEqual(bytes);
  });
});
