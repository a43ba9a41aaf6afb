import { beforeAll, describe, expect, it } from 'vitest';
import type { MatchRecord, RunRequest, RunResult, RunSuccess } from './contract';
import { runJavaScriptPacked } from './javascript/run';
import { MatchList, packAnswer, readAnswer, unpackAnswer, type RunOutcome } from './packed-matches';
import { Pcre2Regex } from './pcre2/pcre2';
import { linesFromInserts, replacementInserts, subjectLines } from './replaced-inserts';
import { builtModule } from './wasm/module-file';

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
    ['several lines, two matches on one', 'ab\ncd\nabab', at([0, 1], [6, 7], [8, 9]), (_m, i) => 'XYZ'.slice(0, i + 1)],
    ['line feeds in matches and in replacements', 'a\nb\nc\n\nd', at([1, 4], [5, 6], [7, 8]), (_m, i) => ['\n', 'x\ny', ''][i]],
    ['whole lines in one match, a line feed at the end replaced', 'a\nbb\ncc\nd\n', at([1, 8], [9, 10]), (_m, i) => ['-', '!\n\n'][i]],
    ['an empty match at a line feed and at the end', 'ab\n\ncd', at([2, 2], [3, 3], [6, 6]), () => '>'],
  ];
  it.each(cases)('%s: rebuilt from the text it replaced in', (_name, subject, matches, expand) => {
    const replaced = replace(subject, matches, expand);
    const list = MatchList.of(matches);
    const inserts = replacementInserts(subject, list, replaced.text, flat(replaced.spans), replaced.count);
    expect(inserts).toBe(matches.map((m, i) => expand(subject.slice(m.start, m.end), i)).join(''));
    expect(linesFromInserts(subjectLines(subject), list, flat(replaced.spans), inserts!)).toEqual(replaced.text.split('\n'));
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
    expect(() => linesFromInserts(subjectLines('one'), list, new Float64Array([4, 7]), 'TWO')).toThrow(RangeError);
    expect(() => linesFromInserts(subjectLines('one two\nthree'), list, new Float64Array([4, 9]), 'TWO')).toThrow(RangeError);
    expect(() => linesFromInserts(subjectLines('one two three'), list, new Float64Array([4, 7]), 'TWO!')).toThrow(RangeError);
    expect(() => linesFromInserts(subjectLines('one\ntwo'), MatchList.of(at([2, 8])), new Float64Array([2, 3]), '-')).toThrow(RangeError);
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
    // Its lines are the text's; the text itself is joined from them when read.
    expect(read.replaced).toEqual({ ...replaced, lines: replaced.text.split('\n') });
    // Without the subject, the whole text goes as before.
    expect((packAnswer({ ...answer, matches: [...matches] }).message as unknown as { replaced: { text: string } }).replaced.text).toBe(replaced.text);
  });
});

describe('an engine asked for the replacements alone', () => {
  let pcre2: Pcre2Regex;
  beforeAll(async () => {
    pcre2 = await Pcre2Regex.load(builtModule('pcre2'));
  });
  const engines: Record<string, (request: RunRequest, maxMatches: number) => RunOutcome> = {
    javascript: (request, maxMatches) => runJavaScriptPacked(request, maxMatches, false),
    pcre2: (request, maxMatches) => pcre2.runPacked(request, maxMatches),
  };
  const flavors = ['javascript', 'pcre2'] as const;
  const cases: [string, string, string, string, string, number, 'inserts' | 'text'][] = [
    ['groups, some unset', '(a)|(b)(c)?', 'g', 'abcab-c', '<$1|$2>', 20_000, 'inserts'],
    ['empty matches, an astral character kept', 'x*', 'g', 'a😀xxb', '-', 20_000, 'inserts'],
    ['no match', 'z', 'g', 'abc', '<$&>', 20_000, 'inserts'],
    ['without g', 'b', '', 'abcb', 'X', 20_000, 'inserts'],
    ['a lone surrogate in the text, taken into a replacement', '(.)b', 'g', 'a\ud800b cb', '[$1]', 20_000, 'inserts'],
    ['more matches than are kept', '(a)', 'g', 'aaaaa', '<$1>', 3, 'text'],
  ];
  it.each(flavors.flatMap((flavor) => cases.map((c) => [flavor, ...c] as const)))(
    '%s, %s: answers them, and the page rebuilds the whole text’s answer',
    (flavor, _name, source, flags, text, replacement, maxMatches, form) => {
      const request: RunRequest = { flavor, source, flags, text, replacement };
      const whole = engines[flavor](request, maxMatches);
      const alone = engines[flavor]({ ...request, replacedAsInserts: true }, maxMatches);
      if (!whole.ok || !alone.ok) throw new Error(`run failed: ${JSON.stringify([whole, alone])}`);
      expect('inserts' in alone.replaced! ? 'inserts' : 'text').toBe(form);
      const { message, transfer } = packAnswer(alone, text);
      const read = readAnswer(structuredClone(message, { transfer }), () => text).answer as RunSuccess;
      const expected = (unpackAnswer(whole) as RunSuccess).replaced!;
      expect(read.replaced).toEqual(form === 'inserts' ? { ...expected, lines: expected.text.split('\n') } : expected);
    },
  );

});
