import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { writeProject } from './project';
import { projectBytes, writeProjectBytes, type SlicedText } from './project-bytes';
import type { WorkspaceSnapshot } from './records';

const sliced = (text: string): SlicedText => ({ length: text.length, sliceString: (from, to) => text.slice(from, to) });
const ordinary = (workspace: WorkspaceSnapshot, text: string, engine?: string) =>
  new TextEncoder().encode(writeProject({ workspace: { ...workspace, text }, engine }));

const plain: WorkspaceSnapshot = { flavor: 'pcre2', pattern: 'a+', flags: 'g' };
const everything: WorkspaceSnapshot = {
  flavor: 'javascript',
  pattern: '"text": "(\\d+)"\n  "text": "',
  flags: 'gu',
  replacement: '$1 — "é" \\',
  replacementEscapes: true,
  tests: { match: ['\n  "text": "x"', '😀'], noMatch: ['\u2028'] },
  pipeline: [{ kind: 'replace', pattern: 'a', flags: 'g', replacement: 'b' }],
};

// Texts whose escapes, encodings and surrogate pairs each land on a slice's edge at some size.
const texts: [string, string][] = [
  ['empty', ''],
  ['ASCII lines', 'one\ntwo\nthree\n'],
  ['JSON escapes', 'quote " backslash \\ slash / \b\f\t\u0000\u0001\u001f\u007f'],
  ['CR, LF and CRLF', 'a\r\nb\rc\nd\r\n\r\n'],
  ['Latin-1', 'façade größe ÿ ¡ \u00a0\u0080\u009f'],
  ['past Latin-1', 'Ωλφα 中文 ẞ ﬁ \uffff'],
  ['emoji', '😀👍🏽🇸🇪 a😀b'],
  ['line and paragraph separators', 'a\u2028b\u2029c'],
  ['lone surrogates', '\ud800x\udc00\udbff\ud800'],
  ['a high surrogate last', 'ab\ud83d'],
  ['a low surrogate first', '\ude00ab'],
];

/** The file made both ways, in one buffer and as the pieces handed on, each checked against `expected`. */
async function expectBothRoads(fields: Parameters<typeof projectBytes>[0], text: SlicedText, slice: number, expected: Uint8Array, name: string) {
  const whole = await projectBytes(fields, text, slice);
  expect(Buffer.from(whole).equals(Buffer.from(expected)), `${name}, in one buffer`).toBe(true);
  const pieces: Buffer[] = [];
  // Each piece is copied as it comes: the writer uses its buffer again.
  const count = await writeProjectBytes(fields, text, (bytes) => pieces.push(Buffer.from(bytes)), slice);
  expect(Buffer.concat(pieces).equals(Buffer.from(expected)), `${name}, in pieces`).toBe(true);
  expect(count, name).toBe(expected.length);
}

describe('writeProjectBytes writes what the ordinary writer writes', () => {
  it.each(texts)('%s, in slices of 1 to 7 characters and whole', async (_, text) => {
    for (const workspace of [plain, everything]) {
      const expected = ordinary(workspace, text, 'JavaScriptCore');
      for (const slice of [1, 2, 3, 7, 1_000_000]) {
        await expectBothRoads({ workspace, engine: 'JavaScriptCore' }, sliced(text), slice, expected, `slice ${slice}`);
      }
    }
  });

  it('takes the text from an editor document, not from the workspace, past its first room and its pieces', async () => {
    // Four bytes to every two units, twice the room made at first, and pieces that fill up
    // before a slice ends, with a character that doesn't fit at each end.
    const lines = Array.from({ length: 30_000 }, (_, i) => `${i} 😀😀😀😀 "q" \\ \r é`);
    const doc = Text.of(lines);
    const expected = ordinary(plain, doc.toString());
    await expectBothRoads({ workspace: { ...plain, text: 'stale' } }, doc, 1_000_000, expected, 'large');
    await expectBothRoads({ workspace: plain }, doc, 997, expected, 'large, small slices');
  });
});

describe('writeProjectBytes leaves the page its turns', () => {
  it('lets a timer fire between the slices of a large text', async () => {
    let ticks = 0;
    let ticking = true;
    const tick = () => {
      ticks++;
      if (ticking) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    // The timer's count each time a slice is taken.
    const seen: number[] = [];
    const text = 'abc\n'.repeat(250_000);
    const doc: SlicedText = {
      length: text.length,
      sliceString: (from, to) => {
        if (to !== undefined && to - from > 1) seen.push(ticks);
        return text.slice(from, to);
      },
    };
    const bytes = await projectBytes({ workspace: plain }, doc, 100_000);
    ticking = false;
    expect(seen).toHaveLength(10);
    // A write in one task would see the same count at every slice.
    expect(new Set(seen).size).toBeGreaterThan(1);
    expect(Buffer.from(bytes).equals(Buffer.from(ordinary(plain, text)))).toBe(true);
  });
});
