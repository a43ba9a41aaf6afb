// One pattern in many engines: which flavors run and in which order, what each of them runs (the
// pattern as written, or converted to it), how many flavors' outcomes fall into clusters of the
// same matches, and how two match lists compare. Pure functions of their arguments.

import type { MatchRecord } from '../../engines/contract';
import { flavorMenuOrder, flavorOf, isPomsky, runOrder, type FlavorId } from '../../flavors/registry';
import { convertPattern } from '../convert/index';

/** The name of each flavor's engine, for messages about what an engine did. */
export const engineLabels: Readonly<Partial<Record<FlavorId, string>>> = {
  python: 'Python’s re',
  pcre2: 'PHP’s PCRE2',
  go: 'Go’s regexp',
  dotnet: '.NET’s Regex',
  java: 'Java’s Pattern',
  rust: 'Rust’s regex crate',
  'posix-ere': 'POSIX regexec (ERE)',
  'posix-bre': 'POSIX regexec (BRE)',
  'cpp-ecmascript': 'C++’s std::regex',
  'cpp-basic': 'C++’s std::regex (basic)',
  'cpp-extended': 'C++’s std::regex (extended)',
  'cpp-awk': 'C++’s std::regex (awk)',
  'cpp-grep': 'C++’s std::regex (grep)',
  'cpp-egrep': 'C++’s std::regex (egrep)',
  lua: 'Lua’s string library',
  vim: 'Vim’s regexp.c',
  ruby: 'Ruby’s Regexp (Onigmo)',
  perl: 'Perl’s own',
  emacs: 'Emacs* (Glimmet’s own Emacs engine)',
  swift: 'Swift* (Glimmet’s own engine for Swift’s Regex)',
  re2: 'Google’s RE2',
  icu: 'ICU’s regex',
  vbscript: 'VBScript* (Glimmet’s own VBScript.RegExp engine)',
};

/** The flavors to run: the current one first, then every other one in the fixed order. */
export function flavorsToRun(current: FlavorId): FlavorId[] {
  const rest = runOrder.filter((flavor) => flavor !== current);
  return isPomsky(current) ? rest : [current, ...rest];
}

export type RunMode = 'written' | 'converted';

/** What one flavor runs. */
export interface FlavorSource {
  source: string;
  /** Always holds `g`. */
  flags: string;
  /** Lines separated by line feeds. */
  note?: string;
}

export type RunState = 'ok' | 'error' | 'timeout' | 'pending';

/** The outcome of one flavor. */
export interface FlavorRun {
  flavor: FlavorId;
  state: RunState;
  matches: MatchRecord[];
  truncated: boolean;
  error?: string;
  /** The engine is not part of this build (or failed to load), rather than refusing the pattern. */
  unavailable?: boolean;
}

const withGFirst = (flags: string): string => (flags.includes('g') ? flags : 'g' + flags);

/**
 * What `to` runs of a pattern written for `from`: the pattern as it is with the flags `to` has
 * (written mode, or the same flavor), or the pattern converted. Throws when the conversion does.
 */
export function sourceForFlavor(mode: RunMode, from: FlavorId, to: FlavorId, source: string, flags: string): FlavorSource {
  if (mode === 'written' || from === to) {
    const own = new Set(flavorOf(to).flags.map(([letter]) => letter));
    const kept: string[] = [];
    const dropped: string[] = [];
    for (const letter of flags) (letter === 'g' || own.has(letter) ? kept : dropped).push(letter);
    const result: FlavorSource = { source, flags: withGFirst(kept.join('')) };
    if (dropped.length > 0) result.note = `Ran without ${dropped.join(' and ')}, a flag it hasn’t`;
    return result;
  }
  const converted = convertPattern({ pattern: source, flags }, from, to);
  const result: FlavorSource = { source: converted.pattern, flags: withGFirst(converted.flags) };
  if (converted.notes.length > 0) {
    const lines = converted.notes.map((note) => `${note.severity === 'lost' ? 'Lost' : 'Differs'}: ${note.message}`);
    result.note = [`Converted: ${converted.pattern}`, ...lines].join('\n');
  }
  return result;
}

/** A match as text: its span, its named groups sorted, then its unnamed groups in order. */
export function matchKey(match: MatchRecord): string {
  const named: string[] = [];
  const unnamed: string[] = [];
  for (const group of match.groups) {
    if (group.name !== undefined) named.push(`${group.name}:${group.start}-${group.end}`);
    else unnamed.push(`${group.start}-${group.end}`);
  }
  named.sort();
  return [match.start, match.end, ...named, '|', ...unnamed].join(',');
}

/** Whether two matches have the same key, without building the keys where their groups are alike. */
export function sameMatch(a: MatchRecord, b: MatchRecord): boolean {
  if (a.start !== b.start || a.end !== b.end) return false;
  const ga = a.groups;
  const gb = b.groups;
  if (ga.length !== gb.length) return false;
  let alike = true;
  for (let i = 0; i < ga.length && alike; i++) {
    alike = ga[i].start === gb[i].start && ga[i].end === gb[i].end && ga[i].name === gb[i].name;
  }
  // Named groups may be listed in another order and still have the same key.
  return alike || matchKey(a) === matchKey(b);
}

export type MatchListDiff =
  | { kind: 'differs'; index: number; here: MatchRecord; there: MatchRecord }
  | { kind: 'count'; here: number; there: number }
  | { kind: 'same'; count: number };

/** Where two match lists part: the first differing match, else their lengths, else the same. */
export function compareMatchLists(here: readonly MatchRecord[], there: readonly MatchRecord[], eitherTruncated = false): MatchListDiff {
  const shorter = Math.min(here.length, there.length);
  for (let i = 0; i < shorter; i++) {
    if (!sameMatch(here[i], there[i])) return { kind: 'differs', index: i, here: here[i], there: there[i] };
  }
  if (!eitherTruncated && here.length !== there.length) return { kind: 'count', here: here.length, there: there.length };
  return { kind: 'same', count: shorter };
}

/** Flavors that found exactly the same matches. */
export interface CompareCluster {
  flavors: FlavorId[];
  matches: MatchRecord[];
  truncated: boolean;
  here: boolean;
  vs?: MatchListDiff;
}

export interface ClusteredRuns {
  clusters: CompareCluster[];
  failed: FlavorRun[];
  pending: FlavorId[];
}

function sameList(cluster: CompareCluster, run: FlavorRun): boolean {
  const a = cluster.matches;
  const b = run.matches;
  if (cluster.truncated !== run.truncated || a.length !== b.length) return false;
  if (a === b) return true;
  for (let i = 0; i < a.length; i++) if (!sameMatch(a[i], b[i])) return false;
  return true;
}

const menuPosition = new Map(flavorMenuOrder.map((flavor, index) => [flavor, index]));

/** The runs grouped by what they found, in flavor menu order, each cluster set against the current one. */
export function clusterResults(runs: readonly FlavorRun[], current: FlavorId): ClusteredRuns {
  const sorted = [...runs].sort((a, b) => (menuPosition.get(a.flavor) ?? 0) - (menuPosition.get(b.flavor) ?? 0));
  const clusters: CompareCluster[] = [];
  const failed: FlavorRun[] = [];
  const pending: FlavorId[] = [];
  let currentCluster: CompareCluster | undefined;
  for (const run of sorted) {
    if (run.state === 'pending') pending.push(run.flavor);
    else if (run.state !== 'ok') failed.push(run);
    else {
      // The same key (every match's key, and whether the list was cut) as the cluster's first run.
      let cluster = clusters.find((open) => sameList(open, run));
      if (!cluster) {
        cluster = { flavors: [], matches: run.matches, truncated: run.truncated, here: false };
        clusters.push(cluster);
      }
      cluster.flavors.push(run.flavor);
      if (run.flavor === current) currentCluster = cluster;
    }
  }
  if (currentCluster) {
    const here = currentCluster;
    here.here = true;
    for (const cluster of clusters) {
      if (cluster !== here) cluster.vs = compareMatchLists(here.matches, cluster.matches, here.truncated || cluster.truncated);
    }
  }
  return { clusters, failed, pending };
}
