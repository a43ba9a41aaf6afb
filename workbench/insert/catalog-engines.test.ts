// What the insert tools write, read back by the engine of each flavor: every token of every menu
// compiles, and the literal of every character finds exactly that character.
import { describe, expect, it } from 'vitest';
import { keepFlavorFlags } from '../../flavors/registry';
import { jscPath, runInJsc } from '../../tools/jsc';
import { literalSamples, literalSubject } from './literal-samples';
import { builtEngineFlavors, nodeEngine, refusal } from './node-engines';
import { tokenSamples } from './token-samples';

const jsc = jscPath ? runInJsc<{ refused: string[]; wrongLiterals: string[] }>(new URL('./jsc-tokens.ts', import.meta.url).pathname) : null;

describe('every inserted token compiles in its flavor’s engine', () => {
  it.each(builtEngineFlavors)('%s', async (flavor) => {
    const engine = await nodeEngine(flavor);
    const refused = tokenSamples(flavor)
      .map((sample) => ({ ...sample, error: refusal(engine, sample.source, sample.flags) }))
      .filter((sample) => sample.error !== null)
      .map((sample) => `${sample.label}: ${sample.source} → ${sample.error}`);
    expect(refused).toEqual([]);
  });

  it.skipIf(!jsc)('javascript, in JavaScriptCore', () => {
    expect(jsc!.refused).toEqual([]);
  });
});

describe('the literal of each character finds exactly itself', () => {
  const cases = builtEngineFlavors.flatMap((flavor) =>
    keepFlavorFlags(flavor, 'x') === 'x' ? [[flavor, false] as const, [flavor, true] as const] : [[flavor, false] as const],
  );
  it.each(cases)('%s, x on: %s', async (flavor, extended) => {
    const engine = await nodeEngine(flavor);
    const wrong: string[] = [];
    for (const sample of literalSamples(flavor, extended)) {
      const result = engine.run({ flavor, source: sample.source, flags: extended ? 'x' : '', text: literalSubject }, 1);
      const first = result.ok ? result.matches[0] : undefined;
      if (!result.ok) wrong.push(`${JSON.stringify(sample.character)} as ${sample.source}: ${result.error}`);
      else if (!first || first.start !== sample.at || first.end !== sample.at + 1) {
        wrong.push(`${JSON.stringify(sample.character)} as ${sample.source}: ${first ? `${first.start}-${first.end}` : 'no match'}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it.skipIf(!jsc)('javascript, in JavaScriptCore', () => {
    expect(jsc!.wrongLiterals).toEqual([]);
  });
});
