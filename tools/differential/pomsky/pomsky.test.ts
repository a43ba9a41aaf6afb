// Pomsky* has no native compiler here to be compared with, so it is checked for consistency: every
// generated expression is compiled for each target whose engine is in the build and run on that
// engine (without `g`: the leftmost match and its groups), and every target must agree with
// PCRE2's answer on every generated subject, or differ only where `targetDifference` names the
// documented reason.
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import type { RegexEngine, RunResult } from '../../../engines/contract';
import { PythonRe } from '../../../engines/python/python';
import { Pcre2Regex } from '../../../engines/pcre2/pcre2';
import { PomskyCompiler } from '../../../engines/pomsky/pomsky';
import { Re2Regex } from '../../../engines/re2/re2';
import { RubyRegex } from '../../../engines/ruby/ruby';
import { RustRegex } from '../../../engines/rust/rust';
import { builtModule } from '../../../engines/wasm/built-module';
import type { FlavorId } from '../../../flavors/registry';
import { Random, sweepSize } from '../cases';
import { generateExpression, generateSubject, targetDifference } from './expressions';

/** The web view's own engine, as the javascript flavor runs it: the first match and its groups. */
const javascript: RegexEngine = {
  compile: () => ({ groups: 0, names: [] }),
  run(request): RunResult {
    let regex: RegExp;
    try {
      regex = new RegExp(request.source, request.flags);
    } catch (error) {
      return { ok: false, error: (error as Error).message };
    }
    const found = regex.exec(request.text);
    if (!found) return { ok: true, matches: [], truncated: false, elapsed: 0 };
    const indices = new RegExp(request.source, request.flags + 'd').exec(request.text)!.indices!;
    const groups = [];
    for (let k = 1; k < indices.length; k++) {
      const span = indices[k];
      if (span) groups.push({ index: k, start: span[0], end: span[1] });
    }
    return { ok: true, matches: [{ start: indices[0][0], end: indices[0][1], groups }], truncated: false, elapsed: 0 };
  },
};

/** Flags each target runs with: PCRE2's u makes \w, \d and \b know every script, as the others do. */
const targetFlags: Partial<Record<FlavorId, string>> = { pcre2: 'u', javascript: 'u' };

type Answer = string;

function answerOf(result: RunResult): Answer {
  if (!result.ok) return `error: ${result.error}`;
  const m = result.matches[0];
  if (!m) return 'no match';
  return JSON.stringify([m.start, m.end, ...m.groups.map((g) => [g.index, g.start, g.end])]);
}

it('every target that compiles an expression answers as PCRE2 does, over generated expressions', async () => {
  const compiler = await PomskyCompiler.load(builtModule('pomsky.wasm'));
  const engines: [FlavorId, RegexEngine][] = [
    ['pcre2', await Pcre2Regex.load(builtModule('pcre2.wasm'))],
    ['javascript', javascript],
    ['ruby', await RubyRegex.load(builtModule('ruby.wasm'))],
    ['rust', await RustRegex.load(builtModule('rust.wasm'))],
    ['re2', await Re2Regex.load(builtModule('re2.wasm'))],
    ['python', await PythonRe.load(fileURLToPath(new URL('../../../node_modules/pyodide/', import.meta.url)))],
  ];
  const { seed, count } = sweepSize(1000);
  const random = new Random(seed);
  const rows: string[] = [];
  const explained = new Map<string, number>();
  const compiledFor = new Map<string, number>();
  for (let n = 0; n < count; n++) {
    const expression = generateExpression(random);
    const subjects = [generateSubject(random), generateSubject(random), generateSubject(random)];
    const compiled = engines.map(([target]) => compiler.compile(expression, target));
    const reference = compiled[0].regex;
    if (reference === null) {
      // With Unicode disabled, properties and some negated shorthands are refused, as they should be.
      if (expression.startsWith('disable unicode;')) continue;
      rows.push(`${expression}: PCRE2 refused it: ${compiled[0].diagnostics.map((d) => d.message).join('; ')}`);
      continue;
    }
    for (const text of subjects) {
      const expected = answerOf(engines[0][1].run({ flavor: 'pcre2', source: reference, flags: targetFlags.pcre2!, text }, 1));
      for (let k = 1; k < engines.length; k++) {
        const [target, engine] = engines[k];
        const regex = compiled[k].regex;
        if (regex === null) continue;
        compiledFor.set(target, (compiledFor.get(target) ?? 0) + 1);
        const got = answerOf(engine.run({ flavor: target, source: regex, flags: targetFlags[target] ?? '', text }, 1));
        if (got === expected) continue;
        const reason = targetDifference(target, expression, text) ?? targetDifference('pcre2', expression, text);
        if (reason !== null) {
          explained.set(reason, (explained.get(reason) ?? 0) + 1);
          continue;
        }
        rows.push(`${target} ${JSON.stringify(expression)} → ${JSON.stringify(regex)} on ${JSON.stringify(text)}: ${got}, PCRE2 (${JSON.stringify(reference)}): ${expected}`);
      }
    }
  }
  for (const [target, runs] of compiledFor) console.log(`${target}: ${runs} runs of compiled expressions`);
  for (const [reason, times] of explained) console.log(`${times} runs differ because ${reason}`);
  expect(rows.slice(0, 30)).toEqual([]);
}, 600_000);
