// The presets as the engines read them: JavaScriptCore (their own flavor) and PCRE2.
import { describe, expect, it } from 'vitest';
import { keepFlavorFlags } from '../../flavors/registry';
import { jscPath, runInJsc } from '../../tools/jsc';
import { nodeEngine } from './node-engines';
import { presets } from './presets';

interface JscReport {
  id: string;
  length: number;
  wrong: string[];
  sampleMatches: boolean;
  replaced?: string;
  lines?: boolean[];
}

describe('the preset list', () => {
  it('lists the categories in order, each preset under one, ids unique and marked as presets', () => {
    const categories = [...new Set(presets.map((p) => p.category))];
    expect(categories).toEqual(['Validation', 'Dates and numbers', 'Text cleanup', 'Logs and identifiers', 'Code and markup']);
    expect(categories.map((c) => presets.filter((p) => p.category === c).length)).toEqual([10, 4, 6, 3, 4]);
    expect(new Set(presets.map((p) => p.id)).size).toBe(presets.length);
    expect(presets.every((p) => p.id.startsWith('preset:'))).toBe(true);
    // A category's presets are listed together, in the list's order.
    expect(presets.map((p) => categories.indexOf(p.category))).toEqual([...presets.map((p) => categories.indexOf(p.category))].sort((a, b) => a - b));
  });
});

describe.skipIf(!jscPath)('the presets in JavaScriptCore', () => {
  const report = jscPath ? runInJsc<JscReport[]>(new URL('./jsc-presets.ts', import.meta.url).pathname) : [];
  const byId = (id: string) => report.find((r) => r.id === id)!;

  it('every preset’s tests pass and every sample holds a match', () => {
    expect(report.filter((r) => r.wrong.length > 0 || !r.sampleMatches)).toEqual([]);
  });

  it.each([
    ['preset:iso-date', 'Released 01/10/2026, patched 15/10/2026.\n2026-13-01 is not a date.'],
    ['preset:duplicate-words', 'This is a test of the backreference.\nThe theory is fine.'],
    ['preset:trailing-whitespace', 'first line\nsecond line\nclean line'],
    ['preset:repeated-spaces', 'Too many spaces here.'],
    ['preset:blank-lines', 'one\ntwo\nthree'],
    ['preset:split-camel-case', 'parse Http Response\nuser Id2 Name'],
    ['preset:line-endings-lf', 'Windows line\nOld Mac line\nUnix line\n'],
    ['preset:markdown-link', 'Read <a href="https://example.com/guide">the guide</a> or <a href="mailto:team@example.com">write to us</a>.'],
  ])('%s replaces its sample', (id, expected) => {
    expect(byId(id).replaced).toBe(expected);
  });

  it('the address grammar is 24,827 characters; its sample’s nine valid lines match and the four invalid ones do not', () => {
    const rfc = byId('preset:email-rfc5322');
    expect(rfc.length).toBe(24_827);
    expect(rfc.lines).toEqual([...Array(9).fill(true), ...Array(4).fill(false)]);
  });
});

describe('the presets in PCRE2', () => {
  it('compile, pass their tests and match their samples', async () => {
    const engine = await nodeEngine('pcre2');
    const problems: string[] = [];
    for (const preset of presets) {
      const flags = keepFlavorFlags('pcre2', preset.flags);
      const strings = [...(preset.tests?.match ?? []), ...(preset.tests?.noMatch ?? [])];
      const result = engine.run({ flavor: 'pcre2', source: preset.pattern, flags, text: preset.sample ?? '', tests: strings }, 100);
      if (!result.ok) {
        problems.push(`${preset.id}: ${result.error}`);
        continue;
      }
      if (preset.sample !== undefined && result.matches.length === 0) problems.push(`${preset.id}: no match in the sample`);
      const matchCount = preset.tests?.match?.length ?? 0;
      result.tests?.forEach((outcome, i) => {
        if ((outcome !== null) !== i < matchCount) problems.push(`${preset.id}: ${strings[i]}`);
      });
    }
    expect(problems).toEqual([]);
  });

  it('the address grammar takes a comment in a comment, not one three deep', async () => {
    const engine = await nodeEngine('pcre2');
    const rfc = presets.find((p) => p.id === 'preset:email-rfc5322')!;
    const run = (text: string) => engine.run({ flavor: 'pcre2', source: rfc.pattern, flags: 'm', text }, 10);
    const count = (text: string) => {
      const result = run(text);
      if (!result.ok) throw new Error(result.error);
      return result.matches.length;
    };
    expect([count('a(b (c))@example.com'), count('a(b (c (d)))@example.com')]).toEqual([1, 0]);
  });
});
