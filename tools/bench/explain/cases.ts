/**
 * The patterns the explanation is measured on, and the whole analysis one keystroke sets off:
 * parse, lint, backtracking warnings and the explanation. Shared by the Node and the
 * JavaScriptCore benchmarks.
 */
import { findBacktrackingRisks } from '../../../flavors/lint/backtracking';
import { lintPattern } from '../../../flavors/lint/lint';
import { parsePattern } from '../../../flavors/parse';
import type { FlavorId } from '../../../flavors/registry';
import { explainPattern } from '../../../workbench/explain/explain';

const r = String.raw;
const typical = r`^(?<user>[\w.+-]+)@(?<host>(?:[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?\.)+[a-z]{2,})$|(\d{1,3})(?:\.\d{1,3}){3}(?::(\d+))?\b|(?i:https?://[^\s/$.?#]+\.[^\s]*)|\p{Lu}\p{Ll}+\s*(?=\()`;
const chunk = r`(?:ab|c\d)+[x-z]\w*?`;

/** A flat copy, as an editor's text is, rather than the rope `repeat` builds. */
export const flat = (text: string) => text.split('').join('');

export const benchCases: { name: string; pattern: string }[] = [
  { name: '200 characters', pattern: typical.slice(0, 200) },
  { name: '20,000 characters', pattern: flat(chunk.repeat(Math.ceil(20_000 / chunk.length)).slice(0, 20_000)) },
  { name: '200,000 units nested 100,000 deep', pattern: flat('('.repeat(100_000) + ')'.repeat(100_000)) },
];

/** One keystroke's analysis; answers the number of rows so that nothing is optimised away. */
export function analyse(pattern: string, flavor: FlavorId = 'pcre2', flags = ''): number {
  const parse = parsePattern(pattern, flags, flavor);
  const findings = lintPattern(parse).length + findBacktrackingRisks(parse, pattern, flavor).length;
  return explainPattern(parse, flags, flavor, pattern).length + findings;
}
