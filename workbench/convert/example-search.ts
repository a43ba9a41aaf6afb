// The search for an example on which a pattern and its conversion match differently: the example
// strings run through both flavors' engines, and where both find the same, the replacements tried
// on the strings the pattern matches. The convert bar shows what it answers. DOM-free.

import type { EngineClient, RunExtras } from '../../engines/client';
import { programEngines, type LoadedEngines } from '../../engines/loaded-engines';
import type { TestOutcome } from '../../engines/contract';
import { parsePattern } from '../../flavors/parse';
import type { FlavorId } from '../../flavors/registry';
import type { ConversionResult } from './index';
import { firstDifference, witnessStrings, type WitnessExample } from './witness';

/** How many times the search starts again after a run stopped while its engine was loading. */
const loadingRetries = 3;
/** How many of the strings the pattern matches the replacements are tried on, at most. */
const replacementTries = 32;

/** A pattern in one flavor and its conversion to another, with the text its examples start from. */
export interface ExampleQuery {
  from: FlavorId;
  to: FlavorId;
  source: string;
  flags: string;
  converted: ConversionResult;
  /** The replacement and its escapes switch in Replace mode, else null. */
  template: { replacement: string; replacementEscapes: boolean } | null;
  testText: string;
}

/** How the search tells its owner where it stands, and learns whether it is still wanted. */
export interface ExampleWatch {
  /** False once the search is no longer wanted: it stops and answers null. */
  current(): boolean;
  /**
   * An engine the search needs is loading for the first time in the program (its flavor), or it has
   * loaded and the search goes on (null). The search's own copy of an engine the program has
   * loaded already is no engine still loading: the search goes on meanwhile, and says nothing of it.
   */
  loading(flavor: FlavorId | null): void;
}

/**
 * What the search found: an example (`finds`: the two find different matches on it; `makes`:
 * they make different replaced texts), none among the strings tried, or `failed` when a run
 * failed or timed out, which says nothing of an example.
 */
export type ExampleOutcome = { example: WitnessExample; verb: 'finds' | 'makes' } | { example: null } | 'failed';

/**
 * Searches for an example with `client`; null when `watch` says it is no longer wanted. `loaded`
 * tells the engines the program has loaded before.
 */
export async function searchExample(
  query: ExampleQuery,
  client: EngineClient,
  watch: ExampleWatch,
  loaded: Pick<LoadedEngines, 'has'> = programEngines(),
): Promise<ExampleOutcome | null> {
  const { from, to, source, flags, converted, template } = query;
  const candidates = witnessStrings(parsePattern(source, flags, from).root, query.testText);
  const onLoad = (loading: string | null) => {
    if (watch.current() && (loading === null || !loaded.has(loading))) watch.loading(loading as FlavorId | null);
  };
  // The first matches of each string, null when the run failed or timed out, or the flavor whose
  // engine was still loading when the run had to stop.
  const firstMatches = async (flavor: FlavorId, pattern: string, letters: string): Promise<TestOutcome[] | null | { loading: FlavorId }> => {
    const answer = await client.run({ flavor, source: pattern, flags: letters }, '', { tests: candidates }, onLoad);
    if (answer === 'timeout' && client.stoppedWhileLoading?.()) return { loading: flavor };
    return answer !== 'timeout' && answer.ok && answer.tests ? answer.tests : null;
  };
  let here: TestOutcome[] | null = null;
  let there: TestOutcome[] | null = null;
  for (let attempt = 0; ; attempt++) {
    const mine = await firstMatches(from, source, flags);
    const theirs = Array.isArray(mine) && watch.current() ? await firstMatches(to, converted.pattern, converted.flags) : null;
    if (!watch.current()) return null;
    const loading = [mine, theirs].find((outcome) => outcome !== null && !Array.isArray(outcome)) as { loading: FlavorId } | undefined;
    if (loading && attempt < loadingRetries) {
      // Nothing could be tried: no word on examples until the engine is there to try them.
      onLoad(loading.loading);
      continue;
    }
    here = Array.isArray(mine) ? mine : null;
    there = Array.isArray(theirs) ? theirs : null;
    break;
  }
  // A run that failed or timed out says nothing: only a search that ran can say it found nothing.
  if (!here || !there) return 'failed';
  const example = firstDifference(candidates, here, there);
  if (example) return { example, verb: 'finds' };
  if (!template || converted.replacement === undefined) return { example: null };
  // The two find the same; the replacements may still differ (one that loses its group references
  // does wherever a group took part in the match): tried on the strings the pattern matches, in
  // turn, until one differs.
  const matched = candidates.filter((_, i) => here[i] !== null).slice(0, replacementTries);
  const replacedOn = async (flavor: FlavorId, pattern: string, letters: string, extras: RunExtras, text: string) => {
    const answer = await client.run({ flavor, source: pattern, flags: letters }, text, extras, onLoad);
    return answer !== 'timeout' && answer.ok && answer.replaced ? answer.replaced.text : null;
  };
  const theirTemplate = { replacement: converted.replacement, replacementEscapes: converted.replacementEscapes === true };
  for (const text of matched) {
    const mine = await replacedOn(from, source, flags, template, text);
    const theirs = mine !== null && watch.current() ? await replacedOn(to, converted.pattern, converted.flags, theirTemplate, text) : null;
    if (!watch.current()) return null;
    if (mine === null || theirs === null) return 'failed';
    if (mine !== theirs) return { example: { text, here: mine, there: theirs }, verb: 'makes' };
  }
  return { example: null };
}
