// The JavaScript flavor judged on JavaScriptCore, the engine of the program's web view: the edge
// cases run in Debian's `jsc` shell when it is installed.
import { describe, expect, it } from 'vitest';
import { jscPath, runInJsc } from '../../tools/jsc';
import { jsEdgeCases } from './edge-cases';

describe.skipIf(!jscPath)('the JavaScript flavor on JavaScriptCore (jsc)', () => {
  const results = jscPath
    ? runInJsc<{ name: string; got?: unknown; thrown?: string }[]>(new URL('./jsc-check.ts', import.meta.url).pathname)
    : [];

  it.each(jsEdgeCases.map((c, i) => [c.name, i] as const))('%s', (_name, i) => {
    const result = results[i];
    expect(result.thrown).toBeUndefined();
    expect(result.got).toEqual(jsEdgeCases[i].expected);
  });
});
