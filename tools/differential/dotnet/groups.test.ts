// The .NET parser's groups against .NET itself: a group named with a number is the group of that
// number, unnamed groups are numbered first and the other names after them, skipping the numbers
// taken. The page reads the pattern, its replacement ($43, ${n}) and its references by these
// numbers, so each case's groups, and the replaced text the replacement's reading makes, must be
// what Engine.Run and Regex.Replace answer on the machine's own .NET. Skipped without the SDK.
import { beforeAll, expect, it } from 'vitest';
import type { MatchRecord } from '../../../engines/contract';
import { parsePattern } from '../../../flavors/parse';
import { parseDotnetReplacement } from '../../../flavors/replacement';
import { firstParseError } from '../../../workbench/convert/drivers/common';
import type { DifferentialCase } from '../cases';
import { dotnetHarness, hasDotnet, runNativeDotnetLines } from './native';
import type { NativeLine } from './outcomes';

const present = hasDotnet();

/** Patterns whose every group takes part on the text, with a replacement that names them. */
const cases: Omit<DifferentialCase, 'id' | 'flavor' | 'flags'>[] = [
  { pattern: '(?<43>a)(b)', text: 'ab', replacement: '[$43|$1]' },
  { pattern: '(?<1>a)(b)', text: 'ab', replacement: '[$1|$2]' },
  { pattern: '(?<n>a)(?<2>b)', text: 'ab', replacement: '[${n}|$1|$2]' },
  { pattern: "(a)(?<n>b)(?'2'c)", text: 'abc', replacement: '[$1|$2|$3|${n}]' },
  { pattern: '(?<2>a)(b)(c)', text: 'abc', replacement: '[$1|$2|$3]' },
  { pattern: '(?<n>a)(b)(?<n>c)(?<m>d)', text: 'abcd', replacement: '[$1|$2|$3|${m}]' },
  { pattern: '(?<7>a)\\k<7>', text: 'aa', replacement: '[$7|${7}]' },
  { pattern: '(a)(b)', text: 'ab', replacement: '[$12|$1|$20]' },
];

let native: NativeLine[] = [];
beforeAll(() => {
  if (!present) return;
  native = runNativeDotnetLines(dotnetHarness(), cases.map((c, id) => ({ ...c, id, flavor: 'dotnet', flags: '' })));
}, 300_000);

it.skipIf(!present).each(cases.map((c, i) => [c.pattern, i] as const))('%s: its groups and its replacement as .NET reads them', (pattern, i) => {
  const replacement = cases[i].replacement;
  const answer = native[i].run;
  if (!('ok' in answer) || !answer.ok) throw new Error(`.NET refused ${pattern}`);
  const first: MatchRecord = answer.matches[0];
  const engineGroups = first.groups.map((g) => (g.name === undefined ? { number: g.index } : { number: g.index, name: g.name }));

  const parsed = parsePattern(pattern, '', 'dotnet');
  expect(firstParseError(parsed.root)).toBeNull();
  expect(parsed.groups).toEqual(engineGroups);

  // The replacement read by those groups; a reference to no group stays as written.
  const text = cases[i].text;
  let made = '';
  for (const item of parseDotnetReplacement(replacement!, parsed.groups)) {
    if (item.kind === 'text') made += item.value;
    else if (item.kind === 'group') {
      const span = first.groups.find((g) => g.index === item.group.number)!;
      made += text.slice(span.start, span.end);
    } else if (item.kind === 'missing') made += replacement!.slice(item.start, item.end);
    else throw new Error(`unexpected ${item.kind}`);
  }
  expect(made).toBe(native[i].replace);
});

it.skipIf(!present)('a group numbered 0 is refused, as .NET refuses it', () => {
  const [line] = runNativeDotnetLines(dotnetHarness(), [{ id: 0, flavor: 'dotnet', flags: '', pattern: '(?<0>a)', text: 'a' }]);
  expect(line.run).toMatchObject({ ok: false, error: expect.stringContaining('Capture number cannot be zero') });
  expect(firstParseError(parsePattern('(?<0>a)', '', 'dotnet').root)).toBe('Capture number cannot be zero.');
});
