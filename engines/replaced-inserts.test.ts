import { describe, expect, it } from 'vitest';
import type { MatchRecord, RunResult } from './contract';
import { MatchList, packAnswer, readAnswer } from './packed-matches';
import { replacementInserts, textFromInserts } from './replaced-inserts';

/** The replaced text of `subject` with each match replaced by `expand` of it, with its spans, as an engine answers. */
function replace(subject: string, matches: MatchRecord[], expand: (match: string, i: number) => string, count = matches.length) {
  let text = '';
  let lastEnd = 0;
  const spans = [];
  for (const [i, m] of matches.entries()) {
    text += subject.slice(lastEnd, m.start);
    const insert = expand(subject.slice(m.start, m.end), i);
    spans.push({ start: text.length, end: text.length + insert.length });
    text += insert;
    lastEnd = m.end;
  }
  return { text: text + subject.slice(lastEnd), spans, count };
}

const at = (...pairs: [number, number][]): MatchRecord[] => pairs.map(([start, end]) => ({ start, end, groups: [] }));
const flat = (spans: { start: number; end: number }[]) => new Float64Array(spans.flatMap((s) => [s.start, s.end]));

describe('a replaced text sent as its replacements alone', () => {
  const cases: [string, string, MatchRecord[], (match: string, i: number) => string][] = [
    ['no match', 'status ok', [], () => ''],
    ['matches at both ends, longer and shorter', 'half-a x half-bb', at([0, 6], [9, 16]), (m, i) => (i === 0 ? `#define ${m}` : '')],
    ['empty matches, an astral character kept', 'a😀b', at([0, 0], [1, 1], [3, 3], [4, 4]), () => '-'],
    ['a replacement that reads like the text around it', 'abab', at([0, 2]), () => 'ab'],
  ];
  it.each(cases)('%s: rebuilt from the text it replaced in', (_name, subject, matches, expand) => {
    const replaced = replace(subject, matches, expand);
    const list = MatchList.of(matches);
    const inserts = replacementInserts(subject, list, replaced.text, flat(replaced.spans), replaced.count);
    expect(inserts).toBe(matches.map((m, i) => expand(subject.slice(m.start, m.end), i)).join(''));
    expect(textFromInserts(subject, list, flat(replaced.spans), inserts!)).toBe(replaced.text);
  });

  it('is not made of a text that is not the subject with its matches replaced', () => {
    const subject = 'one two three';
    const matches = at([4, 7]);
    const good = replace(subject, matches, () => 'TWO');
    const list = MatchList.of(matches);
    const refused: [string, string, { start: number; end: number }[], number][] = [
      ['more replacements than spans (past the match limit)', good.text, good.spans, 2],
      ['a change outside the matches', good.text.replace('one', 'One'), good.spans, 1],
      ['a change after the last match', good.text + '!', good.spans, 1],
      ['a span that is not where its match was', 'one  TWO three', [{ start: 5, end: 8 }], 1],
    ];
    for (const [name, text, spans, count] of refused) {
      expect(replacementInserts(subject, list, text, flat(spans), count), name).toBeNull();
    }
  });

  it('does not fit a text other than its own', () => {
    const list = MatchList.of(at([4, 7]));
    expect(() => textFromInserts('one', list, new Float64Array([4, 7]), 'TWO')).toThrow(RangeError);
    expect(() => textFromInserts('one two three', list, new Float64Array([4, 9]), 'TWO')).toThrow(RangeError);
  });

  it('crosses from the worker without the whole text, and the page reads the same answer', () => {
    const subject = 'status half-installed a\nstatus installed b\nstatus half-configured c\n'.repeat(50);
    const matches: MatchRecord[] = [];
    for (const m of subject.matchAll(/status (half-\w+)/g)) matches.push({ start: m.index, end: m.index + m[0].length, groups: [] });
    const replaced = replace(subject, matches, (m) => `#define ${m.slice(7)}`);
    const answer: { id: number } & RunResult = { id: 3, ok: true, matches, truncated: false, elapsed: 1, replaced };
    const { message, transfer } = packAnswer(answer, subject);
    const sent = message as unknown as { replaced: Record<string, unknown> };
    expect(sent.replaced.text).toBeUndefined();
    expect(sent.replaced.inserts).toBe(replaced.spans.map((s) => replaced.text.slice(s.start, s.end)).join(''));
    const arrived = structuredClone(message, { transfer });
    const read = readAnswer(arrived, () => subject).answer as Extract<RunResult, { ok: true }>;
    expect(read.replaced).toEqual(replaced);
    // Without the subject, the whole text goes as before.
    expect((packAnswer({ ...answer, matches: [...matches] }).message as unknown as { replaced: { text: string } }).replaced.text).toBe(replaced.text);
  });
});
