// Every ordered pair of flavors that a driver takes, on seeded random patterns: the conversion
// never throws, the flags are the target's letters (each once, in the order the driver writes
// them), each note comes once, and a result without
// a "lost" note is a complete pattern in the target.
import { describe, expect, it } from 'vitest';
import { seededPatterns } from '../../../flavors/fuzz-patterns';
import { isPatternComplete } from '../../../flavors/parse';
import { flavorIds, flavorOf, isPomsky, keepFlavorFlags, type FlavorId } from '../../../flavors/registry';
import { routeConversion, routeOf } from '../index';

const convertible = flavorIds.filter((f) => !isPomsky(f));
const pairs = convertible.flatMap((from) => convertible.map((to) => [from, to] as const)).filter(([from, to]) => {
  const route = routeOf(from, to);
  return route !== 'same' && route !== 'general';
});

describe('every pair a driver takes, on random patterns', () => {
  it.each(pairs.map(([from, to], i) => [from, to, i] as const))('%s → %s', (from: FlavorId, to: FlavorId, i: number) => {
    const allFlags = flavorOf(from).flags.map(([letter]) => letter).join('');
    const failures: string[] = [];
    seededPatterns(9100 + i, 40).forEach((pattern, n) => {
      const flags = n % 2 === 0 ? 'g' : allFlags;
      const where = `${JSON.stringify(pattern)} /${flags}`;
      let result;
      try {
        result = routeConversion({ pattern, flags, replacement: n % 4 === 0 ? '$1\\1%1&x' : undefined, replacementEscapes: n % 3 === 0 }, from, to);
      } catch (e) {
        failures.push(`${where}: threw ${String(e)}`);
        return;
      }
      if (keepFlavorFlags(to, result.flags).length !== result.flags.length || new Set(result.flags).size !== result.flags.length) {
        failures.push(`${where}: flags ${result.flags}`);
      }
      const messages = result.notes.map((note) => note.message);
      if (new Set(messages).size !== messages.length) failures.push(`${where}: a note twice`);
      if (isPatternComplete(pattern, flags, from) && !result.notes.some((note) => note.severity === 'lost')) {
        if (!isPatternComplete(result.pattern, result.flags, to)) failures.push(`${where}: ${JSON.stringify(result.pattern)} /${result.flags} is not complete in ${to}`);
      }
    });
    expect(failures.slice(0, 8)).toEqual([]);
  });
});
