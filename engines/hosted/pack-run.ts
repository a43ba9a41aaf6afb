// One run on a .NET or Java pack: the pack carries out the whole request and answers JSON text,
// which is checked (pack-answer.ts). The program's side decodes replacement escapes first, as it
// does for both flavors, and tells the pack the run rules' limits.

import {
  engineTemplate,
  maxLength,
  messageOf,
  now,
  RuntimeEnded,
  type CompileInfo,
  type RunRequest,
  type RunResult,
} from '../contract';
import { readPackAnswer } from './pack-answer';

/** What a pack is asked for one run; the pack's entry point takes these in its own form. */
export interface PackCall {
  pattern: string;
  flags: string;
  text: string;
  /** Decoded when the escapes switch is on; null when the run only finds. */
  replacement: string | null;
  maxMatches: number;
  tests: string[];
  maxLength: number;
}

/**
 * Runs `request` through `call` (which answers the pack's JSON text, or anything that becomes
 * text) and answers the checked result with `elapsed` measured here. A pack that throws fails
 * the run with its message, except a `RuntimeEnded`, which passes out for the worker to act on.
 */
export function runOnPack(packName: string, call: (args: PackCall) => unknown, request: RunRequest, maxMatches: number): RunResult {
  const started = now();
  const replacement = engineTemplate(request) ?? null;
  let answer: unknown;
  try {
    answer = call({
      pattern: request.source,
      flags: request.flags,
      text: request.text,
      replacement,
      maxMatches,
      tests: request.tests ?? [],
      maxLength,
    });
  } catch (failure) {
    if (failure instanceof RuntimeEnded) throw failure;
    return { ok: false, error: messageOf(failure) };
  }
  return readPackAnswer(packName, String(answer), request, maxMatches, now() - started);
}

/**
 * A compile on a pack: a find-only run over the empty text, which tells whether the pattern
 * compiles. The packs' contract answers no group table, so the groups are not known here.
 */
export function compileOnPack(packName: string, call: (args: PackCall) => unknown, source: string, flags: string): CompileInfo {
  const result = runOnPack(packName, call, { flavor: 'dotnet', source, flags: flags.replace(/g/g, ''), text: '' }, 1);
  if (!result.ok) throw new Error(result.error);
  return { groups: 0, names: [undefined] };
}
