// .NET's documented behaviours that the generated cases can't reach (balancing groups, right to
// left, lookbehind of any length, \G, the replacement's $+, $_, $` and $', references to groups
// that don't exist, ExplicitCapture, inline options, lone surrogates in the subject), each run in
// the pack and in the same Engine.Run on the machine's .NET: both must answer what .NET's
// documentation says. Skipped where the .NET SDK is not on PATH.
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { maxMatches, type RunResult } from '../../../engines/contract';
import { DotnetRegex } from '../../../engines/dotnet/dotnet';
import type { DifferentialCase, Outcome } from '../cases';
import { top } from '../runner';
import { dotnetHarness, hasDotnet, runNativeDotnet } from './native';
import { outcomeOf } from './outcomes';

const present = hasDotnet();
let engine: DotnetRegex;
let native: Outcome[];
beforeAll(async () => {
  if (!present) return;
  engine = await DotnetRegex.load(join(top, 'build/engines/dotnet/'));
  native = runNativeDotnet(dotnetHarness(), behaviours.map(caseOf));
}, 300_000);

interface Behaviour {
  what: string;
  pattern: string;
  flags: string;
  text: string;
  replacement?: string;
  /** The matches as [start, end, then each group's start and end by number, -1 where it took no part]. */
  matches?: number[][];
  replaced?: string;
  /** The start of .NET's message, for a pattern it refuses. */
  error?: string;
}

const behaviours: Behaviour[] = [
  // Balancing groups: (?<-o>…) pops a capture of o, (?<c-o>…) captures what lies between.
  { what: 'balanced parentheses accepted', pattern: '^(?:[^()]|(?<o>\\()|(?<-o>\\)))*(?(o)(?!))$', flags: '', text: '(a(b)c)', matches: [[0, 7]] },
  { what: 'unbalanced parentheses refused', pattern: '^(?:[^()]|(?<o>\\()|(?<-o>\\)))*(?(o)(?!))$', flags: '', text: '(a(b)c', matches: [] },
  { what: 'a balancing group captures the text between', pattern: '(?<o>\\()[^()]*(?<c-o>\\))', flags: 'g', text: 'x(ab)', matches: [[1, 5, -1, -1, 2, 4]] },
  { what: 'a pop of an empty stack fails', pattern: '(?<o>x)?(?<-o>a)', flags: '', text: 'a', matches: [] },
  { what: 'a balancing group names a defined group', pattern: '(?<-o>a)', flags: '', text: 'a', error: 'Invalid pattern' },
  // RightToLeft: the search runs from the end; the program lists matches in the text's order.
  { what: 'RightToLeft finds the last match first', pattern: '\\d+', flags: 'r', text: '12 345', matches: [[3, 6]] },
  { what: 'RightToLeft with g finds them all', pattern: '\\d+', flags: 'gr', text: '12 345', matches: [[0, 2], [3, 6]] },
  { what: 'RightToLeft lazy takes the shortest from the right', pattern: '\\d+?', flags: 'r', text: '123', matches: [[2, 3]] },
  { what: 'RightToLeft replaces the last match only without g', pattern: 'a', flags: 'r', text: 'aXa', replacement: '<$`>', replaced: 'aX<aX>' },
  // Lookbehind of any length.
  { what: 'a lookbehind of variable length', pattern: '(?<=\\b\\w+ )\\d', flags: 'g', text: 'abc 5 6', matches: [[4, 5], [6, 7]] },
  { what: 'a lookbehind with alternatives of different lengths', pattern: '(?<=a|bcd)x', flags: 'g', text: 'axbcdx', matches: [[1, 2], [5, 6]] },
  // \G: where the previous match ended.
  { what: '\\G keeps matches contiguous', pattern: '\\G\\d', flags: 'g', text: '12a3', matches: [[0, 1], [1, 2]] },
  // Substitutions.
  { what: '$+ is the group with the highest number', pattern: '(a)|(b)', flags: 'g', text: 'ab', replacement: '[$+]', replaced: '[][b]' },
  { what: '$_ is the whole input', pattern: 'b', flags: '', text: 'abc', replacement: '[$_]', replaced: 'a[abc]c' },
  { what: '$` and $\' are the text before and after', pattern: 'b', flags: '', text: 'abc', replacement: "[$`|$']", replaced: 'a[a|c]c' },
  { what: 'a reference to a missing group stays as written', pattern: '(a)', flags: '', text: 'a', replacement: '$2${x}$$', replaced: '$2${x}$' },
  { what: '${name} and a number after the name', pattern: '(?<n>a)(b)', flags: '', text: 'ab', replacement: '${n}$1${2}0', replaced: 'aba0' },
  // Group numbers: named groups after the unnamed ones; a numbered name is that number.
  { what: 'named groups are numbered after unnamed ones', pattern: '(?<n>a)(b)', flags: '', text: 'ab', matches: [[0, 2, 1, 2, 0, 1]] },
  { what: '(?<43>…) is group 43', pattern: '(a)(?<43>b)', flags: '', text: 'ab', replacement: '$43$1', replaced: 'ba' },
  // Options.
  { what: 'ExplicitCapture leaves plain groups uncaptured', pattern: '(a)(?<x>b)', flags: 'n', text: 'ab', matches: [[0, 2, 1, 2]] },
  { what: 'an inline option applies to the rest of its group', pattern: 'a(?i)b', flags: '', text: 'aB', matches: [[0, 2]] },
  { what: 'an option group applies to its content only', pattern: '(?i:a)b', flags: '', text: 'AB', matches: [] },
  { what: '(?n) inline', pattern: '(?n)(a)(b)', flags: '', text: 'ab', matches: [[0, 2]] },
  { what: '(?x) ignores whitespace and comments', pattern: '(?x) a b # comment', flags: '', text: 'ab', matches: [[0, 2]] },
  { what: '(?-i) turns IgnoreCase off', pattern: 'a(?-i)b', flags: 'i', text: 'AB Ab', matches: [[3, 5]] },
  { what: 'Singleline lets . take \\n', pattern: 'a.b', flags: 's', text: 'a\nb', matches: [[0, 3]] },
  { what: 'Multiline ^ at each line', pattern: '^b', flags: 'gm', text: 'a\nb', matches: [[2, 3]] },
  { what: '$ before a final \\n, \\z only at the end', pattern: 'a$|a\\z', flags: 'g', text: 'a\n', matches: [[0, 1]] },
  { what: 'IgnoreCase in the invariant culture: K matches the Kelvin sign', pattern: 'k', flags: 'gi', text: 'kK\u212a', matches: [[0, 1], [1, 2], [2, 3]] },
  // Lone surrogates in the subject are single UTF-16 units to .NET, and stay in the replaced text.
  { what: 'a lone surrogate is one character', pattern: '.', flags: 'g', text: 'a\udc00b', matches: [[0, 1], [1, 2], [2, 3]] },
  { what: 'a lone surrogate stays in the replaced text', pattern: 'b', flags: 'g', text: '\ud800b\udc00', replacement: '\udfff', replaced: '\ud800\udfff\udc00' },
  { what: 'a character above U+FFFF is two units', pattern: '.', flags: 'g', text: '😀', matches: [[0, 1], [1, 2]] },
  // Character class subtraction and Unicode blocks.
  { what: 'class subtraction', pattern: '[a-z-[aeiou]]+', flags: 'g', text: 'bcdea', matches: [[0, 3]] },
  { what: '\\p{IsGreek} is the Greek block', pattern: '\\p{IsGreek}+', flags: 'g', text: 'aαβ', matches: [[1, 3]] },
];

/** The module's answer in the table's terms. */
function shape(result: RunResult): Pick<Behaviour, 'matches' | 'replaced' | 'error'> {
  const outcome = outcomeOf(0, result);
  return outcome.ok ? { matches: outcome.matches, ...(outcome.replaced !== undefined ? { replaced: outcome.replaced } : {}) } : { error: outcome.error };
}

function caseOf(behaviour: Behaviour, id: number): DifferentialCase {
  const item: DifferentialCase = { id, flavor: 'dotnet', pattern: behaviour.pattern, flags: behaviour.flags, text: behaviour.text };
  if (behaviour.replacement !== undefined) item.replacement = behaviour.replacement;
  return item;
}

describe.skipIf(!present)('.NET’s documented behaviours', () => {
  it.each(behaviours.map((behaviour, id) => ({ ...behaviour, id })))('$what', (behaviour) => {
    const item = caseOf(behaviour, behaviour.id);
    const module = shape(engine.run({ flavor: 'dotnet', source: item.pattern, flags: item.flags, text: item.text, replacement: item.replacement }, maxMatches));
    // Native .NET answers exactly what the pack answers.
    const there = native[behaviour.id];
    expect(module).toEqual(there.ok ? { matches: there.matches, ...(there.replaced !== undefined ? { replaced: there.replaced } : {}) } : { error: there.error });
    if (behaviour.error !== undefined) expect(module.error).toMatch(new RegExp(`^${behaviour.error}`));
    if (behaviour.matches !== undefined) expect(module.matches).toEqual(behaviour.matches);
    if (behaviour.replaced !== undefined) expect(module.replaced).toEqual(behaviour.replaced);
  });
});
