// The real-pattern conversion sweep: each real pattern (extract.ts) is converted to three other
// flavors; where the conversion says nothing lost and nothing different, the target's engine must
// take the converted pattern and find the same matches and groups as the source's engine on real
// texts (lines around the place the pattern was found, and texts with line breaks of every kind,
// letters past ASCII and characters beyond U+FFFF).

import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import type { RegexEngine, RunResult } from '../../../engines/contract';
import { GoRegex } from '../../../engines/go/go';
import { pythonHelper } from '../../../engines/python/python-helper';
import { runJavaScriptFlavor } from '../../../engines/javascript/run';
import { Pcre2Regex } from '../../../engines/pcre2/pcre2';
import { Re2Regex } from '../../../engines/re2/re2';
import { builtModule } from '../../../engines/wasm/built-module';
import { EmacsStarRegex } from '../../../emulated/emacs-star';
import { builtEmacsTables } from '../../../emulated/emacs-tables.testing';
import type { FlavorId } from '../../../flavors/registry';
import { convertPattern } from '../../../workbench/convert/index';
import { probeTexts } from '../../../workbench/convert/differential-cases';
import type { DifferentialCase, Outcome } from '../cases';
import { describeOutcome, sameOutcome, withoutTrailingUnsetGroups } from '../compare';
import { runPerl } from '../perl/native';
import { wellFormed } from '../reasons';
import { folderOf, moduleOutcome, runNative } from '../runner';
import type { RealPattern, SourceFlavor } from './extract';

/** The three flavors each source's patterns are converted to. */
export const targetsOf: Readonly<Record<SourceFlavor, readonly FlavorId[]>> = {
  python: ['javascript', 'pcre2', 'go'],
  javascript: ['pcre2', 'python', 're2'],
  perl: ['javascript', 'pcre2', 'python'],
  emacs: ['pcre2', 'javascript', 'python'],
};

type Runner = (cases: readonly DifferentialCase[]) => Outcome[];

function javascriptOutcome(item: DifferentialCase): Outcome {
  const result: RunResult = runJavaScriptFlavor({ flavor: 'javascript', source: item.pattern, flags: item.flags, text: item.text }, 1000, false);
  if (!result.ok) return { id: item.id, ok: false, error: result.error };
  const matches = result.matches.map((m) => {
    const row = [m.start, m.end];
    for (const g of m.groups) {
      while (row.length < 2 * g.index) row.push(-1);
      row[2 * g.index] = g.start;
      row[2 * g.index + 1] = g.end;
    }
    return row;
  });
  return { id: item.id, ok: true, matches };
}

/** The engines the sweep runs, each answering a batch of cases. */
export async function sweepRunners(): Promise<Record<string, Runner>> {
  const modules: Record<string, RegexEngine> = {
    pcre2: await Pcre2Regex.load(builtModule('pcre2.wasm')),
    go: await GoRegex.load(builtModule('go.wasm')),
    re2: await Re2Regex.load(builtModule('re2.wasm')),
    emacs: EmacsStarRegex.load(builtEmacsTables()),
  };
  const helper = join(mkdtempSync(join(tmpdir(), 'glimmet-sweep-')), 'helper.py');
  writeFileSync(helper, pythonHelper);
  const byModule = (flavor: string): Runner => (cases) => cases.map((item) => moduleOutcome(modules[flavor], item));
  return {
    javascript: (cases) => cases.map(javascriptOutcome),
    python: (cases) => runNative('/usr/bin/python3', cases, [join(folderOf(import.meta.url), '../python/harness.py'), helper]),
    perl: (cases) => runPerl(cases),
    pcre2: byModule('pcre2'),
    go: byModule('go'),
    re2: byModule('re2'),
    emacs: byModule('emacs'),
  };
}

/** Up to 30 lines around where the pattern was found, the real text it was written to read. */
function textAround(origin: string): string {
  const at = origin.lastIndexOf(':');
  const file = origin.slice(0, at);
  const line = Number(origin.slice(at + 1));
  try {
    const bytes = readFileSync(file);
    const text = (file.endsWith('.gz') ? gunzipSync(bytes) : bytes).toString(file.endsWith('.pm') ? 'latin1' : 'utf8');
    return text.split('\n').slice(Math.max(0, line - 15), line + 15).join('\n').slice(0, 3000);
  } catch {
    return '';
  }
}

export interface SweepFigures {
  /** Patterns the source's engine takes. */
  patterns: number;
  /** Conversions run (patterns × targets). */
  pairs: number;
  /** Conversions with a "lost" or "differs" note, which need not agree. */
  noted: number;
  agreed: number;
  /** One row per conversion that says nothing yet the target refuses it or matches otherwise. */
  silent: string[];
}

/**
 * Converts and runs the patterns of one source flavor. The matches of a text that either side
 * cannot finish (a step or time budget) are left out of the comparison.
 */
export function sweep(source: SourceFlavor, patterns: readonly RealPattern[], runners: Record<string, Runner>): SweepFigures {
  const figures: SweepFigures = { patterns: 0, pairs: 0, noted: 0, agreed: 0, silent: [] };
  const flavor = source as FlavorId;
  const items = patterns.map((p) => ({ ...p, pattern: wellFormed(p.pattern), texts: [textAround(p.origin), ...probeTexts].map(wellFormed) }));
  const cases = (pattern: string, flags: string, texts: string[], flavorId: string, first: number): DifferentialCase[] =>
    texts.map((text, k) => ({ id: first + k, flavor: flavorId, pattern, flags: `${flags.replace('g', '')}g`, text }));

  const sourceCases = items.flatMap((item, k) => cases(item.pattern, item.flags, item.texts, flavor, k * 100));
  const sourceOutcomes = new Map(runners[source](sourceCases).map((o, k) => [sourceCases[k].id, o]));
  const taken = items.filter((_item, k) => sourceOutcomes.get(k * 100 + 1)?.ok);

  for (const target of targetsOf[source]) {
    const pending: { item: (typeof items)[number]; index: number; result: { pattern: string; flags: string } }[] = [];
    for (const item of taken) {
      const index = items.indexOf(item);
      figures.pairs++;
      // Both sides run over the whole text, as a g conversion says.
      const result = convertPattern({ pattern: item.pattern, flags: `${item.flags}g` }, flavor, target);
      if (result.notes.some((n) => n.severity === 'lost' || n.severity === 'differs')) {
        figures.noted++;
        continue;
      }
      pending.push({ item, index, result });
    }
    const targetCases = pending.flatMap(({ item, index, result }) => cases(result.pattern, result.flags, item.texts, target, index * 100));
    const targetOutcomes = new Map(runners[target](targetCases).map((o, k) => [targetCases[k].id, o]));
    for (const { item, index, result } of pending) {
      const where = `${source}→${target} ${JSON.stringify(item.pattern)} /${item.flags} → ${JSON.stringify(result.pattern)} /${result.flags} (${item.origin})`;
      const compiled = targetOutcomes.get(index * 100 + 1);
      if (!compiled?.ok && !/budget|backtrack|too long|limit|time/i.test(compiled?.error ?? '')) {
        figures.silent.push(`${where}: the target refuses it: ${compiled?.error}`);
        continue;
      }
      const differing = item.texts.findIndex((text, k) => {
        const here = sourceOutcomes.get(index * 100 + k)!;
        const there = targetOutcomes.get(index * 100 + k)!;
        if (!here.ok || !there.ok) return false;
        return !sameOutcome(withoutTrailingUnsetGroups(here), withoutTrailingUnsetGroups(there));
      });
      if (differing < 0) figures.agreed++;
      else {
        const text = item.texts[differing];
        figures.silent.push(
          `${where} on ${JSON.stringify(text.slice(0, 80))}${text.length > 80 ? '…' : ''}:\n    ${source}: ${describeOutcome(sourceOutcomes.get(index * 100 + differing)).slice(0, 200)}\n    ${target}: ${describeOutcome(targetOutcomes.get(index * 100 + differing)).slice(0, 200)}`,
        );
      }
    }
  }
  figures.patterns = taken.length;
  return figures;
}
