/**
 * Turning matches into lines: each match written from a template in JavaScript's replacement
 * syntax (escapes on), then deduplicated, sorted and prefixed as asked. Shared by the Collect
 * dialog, the Chain's extract step and, as its own copy, the grep worker. DOM-free.
 */
import type { MatchRecord } from '../engines/contract';
import { parseJavaScriptReplacement, renderReplacement } from '../flavors/replacement';
import type { GroupInfo, PatternNode } from '../flavors/tree';

export interface CollectSpec {
  /** JavaScript replacement syntax with escapes on; empty means the whole match. */
  template: string;
  groups: readonly GroupInfo[];
  /** "off", "output", or the number of the group duplicates are judged by. */
  unique: 'off' | 'output' | number;
}

export interface CollectEntry {
  out: string;
  key: string;
  line: number;
  path?: string;
}

export interface CollectFormat {
  sort: boolean;
  withPath: boolean;
  withLine: boolean;
}

export interface CollectOutput {
  text: string;
  matches: number;
  lines: number;
}

/** The key of a match whose judging group took no part: all such matches count as one. */
export const noGroupKey = '\u0000none';

/** One entry per match, in match order; `path` is put into each entry when given. */
export function collectEntries(text: string, matches: readonly MatchRecord[], spec: CollectSpec, path?: string): CollectEntry[] {
  const items = parseJavaScriptReplacement(spec.template === '' ? '$&' : spec.template, spec.groups, true);
  const lineStarts = [0];
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) lineStarts.push(i + 1);
  let line = 0;
  return matches.map((match) => {
    // Matches come in order, so the line search walks forward and restarts only when one goes back.
    if (lineStarts[line] > match.start) line = 0;
    while (line + 1 < lineStarts.length && lineStarts[line + 1] <= match.start) line++;
    const out = renderReplacement(items, text, match);
    let key = out;
    if (typeof spec.unique === 'number') {
      const span = match.groups.find((g) => g.index === spec.unique);
      key = span ? text.slice(span.start, span.end) : noGroupKey;
    }
    const entry: CollectEntry = { out, key, line: line + 1 };
    if (path !== undefined) entry.path = path;
    return entry;
  });
}

const collator = new Intl.Collator('en', { numeric: true });

/** The lines, each ended by a line feed, with how many entries came in and how many lines went out. */
export function formatCollectEntries(
  entries: readonly CollectEntry[],
  spec: Pick<CollectSpec, 'unique'>,
  format: CollectFormat,
): CollectOutput {
  let kept = [...entries];
  if (spec.unique !== 'off') {
    const seen = new Set<string>();
    kept = kept.filter((entry) => !seen.has(entry.key) && (seen.add(entry.key), true));
  }
  // Array.prototype.sort is stable: equal outputs keep their order.
  if (format.sort) kept.sort((a, b) => collator.compare(a.out, b.out));
  const text = kept
    .map((entry) => {
      let prefix = '';
      if (format.withPath && entry.path !== undefined) prefix += `${entry.path}:`;
      if (format.withLine) prefix += `${entry.line}:`;
      return `${prefix}${entry.out}\n`;
    })
    .join('');
  return { text, matches: entries.length, lines: kept.length };
}

/** The flag letters that inline flag groups at the very start of a pattern turn on, and the text that does it. */
export interface LeadingFlags {
  /** Distinct letters, in order of first appearance. */
  letters: string[];
  /** The pattern from its start to the end of the last leading flags group; empty when there is none. */
  source: string;
}

/**
 * Reads the inline flags at the very start of a parsed pattern: consecutive `flags` items from
 * offset 0 (in the first alternative when the root is an alternation), each taken up to its
 * first "-" and without its first "^".
 */
export function leadingInlineFlags(root: PatternNode, pattern: string): LeadingFlags {
  const first = root.type === 'alternation' ? root.alternatives[0] : root;
  const items = first === undefined ? [] : first.type === 'sequence' ? first.items : [first];
  const letters: string[] = [];
  let end = 0;
  for (const item of items) {
    if (item.type !== 'flags' || item.start !== end) break;
    const on = item.modifiers.split('-')[0].replace('^', '');
    for (const letter of on) if (!letters.includes(letter)) letters.push(letter);
    end = item.end;
  }
  return { letters, source: pattern.slice(0, end) };
}
