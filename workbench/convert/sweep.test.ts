// The general converter over every pair of its eleven flavors and the seeded random patterns:
// it never throws, the flags are the target's letters in the target's order, each note comes
// once, and a result without a "lost" note is a complete pattern in the target.
import { describe, expect, it } from 'vitest';
import { seededPatterns } from '../../flavors/fuzz-patterns';
import { isPatternComplete } from '../../flavors/parse';
import { flavorOf, keepFlavorFlags, type FlavorId } from '../../flavors/registry';
import { routeConversion } from './index';

const general: FlavorId[] = ['javascript', 'pcre2', 'go', 're2', 'icu', 'python', 'dotnet', 'java', 'rust', 'posix-ere', 'posix-bre'];
const pairs = general.flatMap((from) => general.map((to) => [from, to] as const));

describe('every general pair on random patterns', () => {
  it.each(pairs.map(([from, to], i) => [from, to, i] as const))('%s → %s', (from, to, i) => {
    const allFlags = flavorOf(from).flags.map(([letter]) => letter).join('');
    const failures: string[] = [];
    seededPatterns(7000 + i, 150).forEach((pattern, n) => {
      const flags = n % 2 === 0 ? 'g' : allFlags;
      const where = `${JSON.stringify(pattern)} /${flags}`;
      let result;
      try {
        result = routeConversion({ pattern, flags, replacement: '$1$&x', replacementEscapes: n % 3 === 0 }, from, to);
      } catch (e) {
        failures.push(`${where}: threw ${String(e)}`);
        return;
      }
      if (result.flags !== keepFlavorFlags(to, result.flags) || new Set(result.flags).size !== result.flags.length) {
        failures.push(`${where}: flags ${result.flags}`);
      }
      const messages = result.notes.map((note) => note.message);
      if (new Set(messages).size !== messages.length) failures.push(`${where}: a note twice`);
      if (from !== to && isPatternComplete(pattern, flags, from) && !result.notes.some((note) => note.severity === 'lost')) {
        if (!isPatternComplete(result.pattern, result.flags, to)) failures.push(`${where}: ${JSON.stringify(result.pattern)} /${result.flags} is not complete in ${to}`);
      }
    });
    expect(failures.slice(0, 8)).toEqual([]);
  });
});
