import { deflateRawSync } from 'node:zlib';
import { describe, expect, it, vi } from 'vitest';
import {
  base64UrlDecode, base64UrlEncode, decodeShareLink, encodeShareLink, linkOverLength, readShareLink, shareDepthLimit, shareLinkLimit,
  type SharedWorkspace,
} from './share-link';

/** A link of any JSON-able value, compressed as the program compresses. */
const linkOf = (value: unknown) => `v1.${base64UrlEncode(deflateRawSync(Buffer.from(JSON.stringify(value))))}`;
/** Arrays nested `levels` deep. */
const nested = (levels: number): unknown => (levels === 0 ? 0 : [nested(levels - 1)]);

/** A link to the pattern "a" whose test text makes it `length` characters long, or a character or two less
 * (base64 comes in steps): its JSON stored uncompressed, so that its length is known beforehand. */
function linkOfLength(length: number): string {
  const stored = (filler: number) => deflateRawSync(Buffer.from(JSON.stringify({ p: 'a', f: '', t: 'x'.repeat(filler) })), { level: 0 });
  // The most filler whose link (3 + the unpadded base64 of the stored bytes) fits.
  let low = 0;
  let high = length;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (3 + Math.ceil((stored(middle).length * 4) / 3) <= length) low = middle;
    else high = middle - 1;
  }
  return `v1.${base64UrlEncode(stored(low))}`;
}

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
    // Not base64 at all: refused on its length, so never decoded.
    ['2,000,001 characters that aren’t base64', '#v1.' + '$'.repeat(1_999_998), 'it is longer than 2,000,000 characters, more than Glimmet opens'],
    ['arrays nested one level too deep', linkOf({ p: 'a', f: '', x: nested(shareDepthLimit) }), 'it nests its contents more than 32 levels deep, more than Glimmet opens'],
    ['a short link of arrays nested a million deep', 'v1.' + base64UrlEncode(deflateRawSync(Buffer.from('['.repeat(1_000_000) + ']'.repeat(1_000_000)))), 'it nests its contents more than 32 levels deep, more than Glimmet opens'],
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

  it('open at the reader’s limits: 2,000,000 characters, and contents nested 32 levels deep', async () => {
    const long = linkOfLength(shareLinkLimit);
    expect(long.length).toBeGreaterThan(shareLinkLimit - 3);
    expect(await decodeShareLink(`#${long}`)).toMatchObject({ pattern: 'a', flags: '' });
    expect(await decodeShareLink(linkOf({ p: 'a', f: '', x: nested(shareDepthLimit - 1) }))).toEqual({ pattern: 'a', flags: '' });
    // Brackets inside texts are no nesting.
    expect(await decodeShareLink(linkOf({ p: '['.repeat(1_000), f: '', r: '\\"[['.repeat(100) }))).toMatchObject({ pattern: '['.repeat(1_000) });
  });

  it.each([
    ['a fragment of 2,000,000 characters in an address, white space around it', ` \n https://x/#v1.${'A'.repeat(shareLinkLimit - 3)}\t `, false],
    ['a fragment of 2,000,001 characters', `https://x/#v1.${'A'.repeat(shareLinkLimit - 2)}`, true],
    ['2,000,001 characters without a "#"', 'A'.repeat(shareLinkLimit + 1), true],
    ['a long address before a short fragment', `${'w'.repeat(shareLinkLimit)}#v1.abc`, false],
  ])('are measured where they lie, before any copy: %s', (_name, text, over) => {
    expect(linkOverLength(text)).toBe(over);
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
