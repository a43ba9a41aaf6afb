// Conversions a driver takes, checked against the real engines: a pattern complete in one
// flavor whose conversion carries no note (or only notes on differences that show on some texts)
// must be accepted by the other flavor's engine, and both engines must find the same first match
// on example strings and probe texts (those the notes don't concern).
import { describe, expect, it } from 'vitest';
import { isPatternComplete, parsePattern } from '../../../flavors/parse';
import type { FlavorId } from '../../../flavors/registry';
import { probeTexts } from '../differential-cases';
import { convertPattern, routeOf } from '../index';
import { witnessStrings } from '../witness';
import { engineFlavors, firstMatches, nativeOracle, type OracleAnswer, type OracleCase } from './oracles/first-match';

const flavors: FlavorId[] = [...engineFlavors, ...(['perl', 'ruby', 'vim'] as const).filter(nativeOracle)];

const perlPieces = ['(', ')', '(?:', '|', '+', '*', '?', '*?', '{2}', '{1,3}', '\\d', '\\w', '\\s', '\\b', '[a-c]', '[^x]', '.', '^', '$', 'a', 'b', 'é', '-', ' '];
const erePieces = ['(', ')', '|', '+', '*', '?', '{2}', '{1,3}', '[a-c]', '[^x]', '[[:alpha:]]', '.', '^', '$', 'a', 'b', 'é', '-', ' '];
const brePieces = ['\\(', '\\)', '*', '\\{2\\}', '[a-c]', '[^x]', '[[:digit:]]', '.', '^', '$', 'a', 'b', 'é', '-', ' '];

/** The pieces random sources are made of, in each flavor's own syntax. */
const pieces: Readonly<Partial<Record<FlavorId, readonly string[]>>> = {
  vim: ['\\(', '\\)', '\\|', '\\+', '\\=', '\\{-1,}', '\\{2}', '\\a', '\\d', '\\s', '\\w', '\\<', '\\>', '\\zs', '\\ze', '[a-c]', '[^x]', '.', '*', 'a', 'b', 'é'],
  emacs: ['\\(', '\\)', '\\|', '+', '?', '*', '*?', '\\{2\\}', '\\w', '\\W', '\\sw', '\\s-', '[a-c]', '[^x]', '\\`', "\\'", '\\b', '.', 'a', 'b', 'é'],
  lua: ['%a', '%d', '%s', '%w', '[%a_]', '[^x]', '.', '+', '*', '-', '?', '(', ')', '%1', '%bxy', '%f[%w]', '^', '$', 'a', 'b', 'é'],
  vbscript: ['(', ')', '(?:', '(?=', '|', '+', '*?', '{2,3}', '\\d', '\\w', '\\s', '\\b', '[a-c]', '[^x]', '.', '^', '$', '\\1', 'a', 'b'],
  'posix-ere': erePieces, 'cpp-extended': erePieces, 'cpp-awk': erePieces, 'cpp-egrep': erePieces,
  'posix-bre': brePieces, 'cpp-basic': brePieces, 'cpp-grep': brePieces,
};

/** Seeded random patterns in a flavor's own syntax. */
function sources(flavor: FlavorId, seed: number, count: number): string[] {
  const own = pieces[flavor] ?? perlPieces;
  let state = seed;
  const next = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
  return Array.from({ length: count }, () => {
    let text = '';
    const length = 1 + Math.floor(next() * 8);
    for (let i = 0; i < length; i++) text += own[Math.floor(next() * own.length)];
    return text;
  });
}

/**
 * Notes on differences that show only on some texts, each with the test for such a text. A
 * conversion whose notes are all among these is still compared, on the other texts.
 */
const textNotes: readonly { note: RegExp; shows: (text: string) => boolean }[] = [
  { note: / don’t count the same characters as spaces /, shows: (text) => /[\u000b\u0085\u00a0\u1680\u180e\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]/.test(text) },
  { note: / don’t count the same characters as digits /, shows: (text) => /(?![0-9])\p{Nd}/u.test(text) },
  { note: /^Vim takes the combining marks after a character/, shows: (text) => /\p{M}/u.test(text) },
  { note: /^ICU’s \$ also stands before/, shows: (text) => /[\r\u0085\u2028\u2029]/.test(text) },
];

/** Whether every surrogate is half of a pair: the programs read their cases as UTF-8. */
const wellFormed = (text: string) => !/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(text);

interface Case {
  from: FlavorId;
  to: FlavorId;
  source: OracleCase;
  result: OracleCase;
}

const singleLine = (flavor: FlavorId) => (text: string) => flavor !== 'vim' || !/[\n\r\0]/.test(text);

function buildCases(): Case[] {
  const cases: Case[] = [];
  let seed = 3300;
  for (const from of flavors) {
    for (const to of flavors) {
      const route = routeOf(from, to);
      if (route === 'same' || route === 'general') continue;
      for (const pattern of sources(from, seed++, 40)) {
        if (!wellFormed(pattern) || !isPatternComplete(pattern, 'g', from)) continue;
        const converted = convertPattern({ pattern, flags: 'g' }, from, to);
        const shows = converted.notes.map((n) => textNotes.find((t) => n.severity === 'differs' && t.note.test(n.message))?.shows);
        if (shows.some((test) => test === undefined) || !wellFormed(converted.pattern)) continue;
        const texts = [...witnessStrings(parsePattern(pattern, 'g', from).root, '').slice(0, 20), ...probeTexts]
          .filter(wellFormed)
          .filter(singleLine(from))
          .filter(singleLine(to))
          .filter((text) => !shows.some((test) => test!(text)));
        cases.push({ from, to, source: { pattern, flags: 'g', texts }, result: { pattern: converted.pattern, flags: converted.flags, texts } });
      }
    }
  }
  return cases;
}

/** Every case's answer on each side, asking each flavor's engine once for all its cases. */
async function answer(cases: readonly Case[]): Promise<{ here: OracleAnswer[]; there: OracleAnswer[] }> {
  const byFlavor = new Map<FlavorId, { at: [number, 'here' | 'there'][]; asked: OracleCase[] }>();
  cases.forEach((c, i) => {
    for (const [flavor, asked, side] of [[c.from, c.source, 'here'], [c.to, c.result, 'there']] as const) {
      const entry = byFlavor.get(flavor) ?? { at: [], asked: [] };
      entry.at.push([i, side]);
      entry.asked.push(asked);
      byFlavor.set(flavor, entry);
    }
  });
  const here: OracleAnswer[] = [];
  const there: OracleAnswer[] = [];
  for (const [flavor, { at, asked }] of byFlavor) {
    const answers = await firstMatches(flavor, asked);
    at.forEach(([i, side], j) => ((side === 'here' ? here : there)[i] = answers[j]));
  }
  return { here, there };
}

describe('conversions without notes on their meaning, in the real engines', () => {
  it('are accepted by the target’s engine and find the same first match', async () => {
    const cases = buildCases();
    const { here, there } = await answer(cases);
    const problems: string[] = [];
    let compared = 0;
    cases.forEach((c, i) => {
      if (here[i] === null) return;
      const where = `${c.from}→${c.to} ${JSON.stringify(c.source.pattern)} → ${JSON.stringify(c.result.pattern)} /${c.result.flags}`;
      if (there[i] === null) {
        problems.push(`${where}: refused by ${c.to}`);
        return;
      }
      compared++;
      const j = c.source.texts.findIndex((_, k) => JSON.stringify(here[i]![k]) !== JSON.stringify(there[i]![k]));
      if (j < 0) return;
      problems.push(`${where} on ${JSON.stringify(c.source.texts[j])}: ${JSON.stringify(here[i]![j])} ≠ ${JSON.stringify(there[i]![j])}`);
    });
    expect(compared).toBeGreaterThan(200);
    expect(problems.slice(0, 25)).toEqual([]);
  }, 600_000);
});

describe('conversions that carry notes, on texts where the engines must still agree', () => {
  // Each row: a pattern, the flavor it is written for, the target, and texts on which the note's
  // difference does not arise, so the first matches must be the same.
  it.each([
    // Lua sees NUL before and after the text: a frontier of a set with NUL matches at the ends.
    ['lua', 'javascript', '%w+%f[^%w]', ['ab cd', 'ab', '  x']],
    ['lua', 'javascript', '%f[%w]%w+', ['ab cd', 'ab', '  x']],
    ['lua', 'javascript', '%f[^a]', ['ab', 'ba', 'a', '']],
    ['lua', 'javascript', '%f[a]', ['a', 'ba', 'b']],
    ['lua', 'javascript', '%bxy', ['axbyc', 'xy']],
    ['javascript', 'lua', '\\bab\\b', ['ab cd', 'xab', 'ab']],
    ['javascript', 'lua', 'a{2,4}b+?', ['aaaab', 'ab', 'aab']],
    ['vim', 'javascript', 'foo\\zebar', ['foobar', 'foo']],
    ['vim', 'pcre2', 'a\\zsb', ['ab', 'b']],
    ['emacs', 'pcre2', '[]a^-]+', ['-^]a', 'b']],
    ['pcre2', 'emacs', '[\\^-]', ['^', '-', 'a']],
  ] as const)('%s → %s %j', async (from, to, pattern, texts) => {
    const converted = convertPattern({ pattern, flags: 'g' }, from, to);
    const [here] = await firstMatches(from, [{ pattern, flags: 'g', texts: [...texts] }]);
    const [there] = await firstMatches(to, [{ pattern: converted.pattern, flags: converted.flags, texts: [...texts] }]);
    expect(there).toEqual(here);
  });
});
