// The .NET pack (the runtime for the web, interpreting IL) against the same Engine.Run built for the
// machine's own .NET runtime, over generated cases; the native side's replaced text is .NET's own
// Regex.Replace. Skipped where the .NET SDK is not on PATH (the pack is then not built either).
import { join } from 'node:path';
import { beforeAll, expect, it } from 'vitest';
import { DotnetRegex } from '../../../engines/dotnet/dotnet';
import { maxMatches } from '../../../engines/contract';
import { generateCases, sweepSize } from '../cases';
import { compareOutcomes } from '../compare';
import { top } from '../runner';
import { dotnetAtoms } from './atoms';
import { dotnetHarness, hasDotnet, runNativeDotnet } from './native';
import { outcomeOf } from './outcomes';

const present = hasDotnet();
if (!present) console.log('.NET: not compared, no dotnet on PATH (neither the .NET pack nor native .NET is built)');
let engine: DotnetRegex;
let harness: string;

beforeAll(async () => {
  if (!present) return;
  harness = dotnetHarness();
  engine = await DotnetRegex.load(join(top, 'build/engines/dotnet/'));
}, 300_000);

it.skipIf(!present)('the .NET pack agrees with native .NET on every generated case', () => {
  const { seed, count } = sweepSize();
  const cases = generateCases(dotnetAtoms, seed, count);
  const native = runNativeDotnet(harness, cases);
  const module = cases.map((item) =>
    outcomeOf(item.id, engine.run({ flavor: 'dotnet', source: item.pattern, flags: item.flags, text: item.text, replacement: item.replacement }, maxMatches)),
  );
  const comparison = compareOutcomes(cases, native, module);
  const errors = native.filter((o) => !o.ok).length;
  console.log(`.NET: ${comparison.agreed} of ${cases.length} cases agree with native .NET (${errors} refused patterns among them)`);
  if (comparison.disagreed > 0) console.log(comparison.rows.slice(0, 40).join('\n'));
  expect(comparison.rows).toEqual([]);
  // The sweep reaches both the errors and the matches it is meant to.
  expect(errors).toBeGreaterThan(0);
  expect(native.filter((o) => (o.matches ?? []).length > 0).length).toBeGreaterThan(cases.length / 4);
}, 300_000);
