// Test-only helper for the differential check of conversion: which converted patterns two real
// engines must agree on, the strings to try, and a one-line form of what an engine found.
import type { RunResult } from '../../engines/contract';
import { seededPatterns } from '../../flavors/fuzz-patterns';
import { isPatternComplete, parsePattern } from '../../flavors/parse';
import type { FlavorId } from '../../flavors/registry';
import { convertPattern } from './index';
import { witnessStrings } from './witness';

/** Texts every case is also tried on: line breaks of every kind, letters past ASCII, astral characters. */
export const probeTexts = [
  'a\nb\r\nc\rd\u2028e\u2029f\u0085g\n',
  'Straße ÉCOLE école Ωμέγα \u0663\u00b2 \u212a K k \u017f s',
  '\u{1F600}a\u{1F600} \u{1D400}x\u{10FFFF}',
  '  \t\u00a0\u3000_-.,;:!?()[]{}<>|\\/$^*+',
  '',
];

export interface DifferentialCase {
  from: FlavorId;
  to: FlavorId;
  source: string;
  flags: string;
  result: string;
  resultFlags: string;
  strings: string[];
}

const flagSets: Readonly<Record<string, readonly string[]>> = {
  javascript: ['g', 'gi', 'gm', 'gs', 'gu', 'gimsu'],
  pcre2: ['g', 'gi', 'gm', 'gs', 'gu', 'gimsu'],
};

/**
 * The seeded patterns complete in `from` whose conversion to `to` carries no note at all: for
 * those the two engines must find the same matches.
 */
export function differentialCases(from: FlavorId, to: FlavorId, seed: number, count: number, stringsPerCase: number): DifferentialCase[] {
  const cases: DifferentialCase[] = [];
  const sets = flagSets[from] ?? ['g'];
  seededPatterns(seed, count).forEach((source, n) => {
    const flags = sets[n % sets.length];
    if (!isPatternComplete(source, flags, from)) return;
    const converted = convertPattern({ pattern: source, flags }, from, to);
    if (converted.notes.length > 0) return;
    const strings = witnessStrings(parsePattern(source, flags, from).root, '').slice(0, stringsPerCase);
    cases.push({ from, to, source, flags, result: converted.pattern, resultFlags: converted.flags, strings: [...strings, ...probeTexts] });
  });
  return cases;
}

/** What a run found, on one line: each match's span and its groups' spans; or the failure. */
export function foundText(result: RunResult): string {
  if (!result.ok) return `error`;
  return result.matches.map((m) => `${m.start}-${m.end}` + m.groups.map((g) => ` ${g.index}:${g.start}-${g.end}`).join('')).join(' | ');
}
