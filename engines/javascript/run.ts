// The `javascript` flavor: runs on the web view's own regular expressions, whatever engine that is,
// by the common run rules. JavaScriptCore gives up silently on a search that backtracks too much
// and answers "no match"; on that engine slow failed searches are timed and checked, and the
// result then says it may be incomplete.

import { readReplacementEscape } from '../../flavors/replacement-escapes';
import {
  checkReplacedLength,
  maxMatches as defaultMaxMatches,
  messageOf,
  now,
  repeatCount,
  ReplacedTooLongError,
  replacedTooLongMessage,
  type RunFailure,
  type RunRequest,
  type RunResult,
  type RunSuccess,
  type Span,
  type TestOutcome,
} from '../contract';
import { jsEngine } from './detect';
import { MatchList, nextWriterCapacity, PackedMatchWriter, packSpans, type PackedMatchesSuccess } from '../packed-matches';
import { searchDone } from '../run-deadline';

/** How much of the subject the give-up test samples, in UTF-16 units. */
const sampleLength = 64_000;
/** A failed search this slow (ms) is checked for a silent give-up. */
const slowSearch = 300;

/**
 * Whether a failed search's time is explained by the length of text it had to cover. Answers
 * false (so the search may have given up) when that is not clear: a short rest of the subject, a
 * slow sample, or a search clearly slower than the length explains.
 */
export function plausiblySlow(regex: RegExp, subject: string, start: number, took: number, clock: () => number = now): boolean {
  const rest = subject.length - start;
  if (rest <= 2 * sampleLength) return false;
  const sample = new RegExp(regex.source, regex.flags.replace(/[gy]/g, ''));
  const begun = clock();
  sample.exec(subject.slice(start, start + sampleLength));
  const sampleTime = clock() - begun;
  if (sampleTime >= slowSearch) return false;
  return took <= ((sampleTime * rest) / sampleLength) * 3 + slowSearch;
}

/**
 * The capturing groups' names by group number (entry 0 unused; undefined for an unnamed group),
 * read from the pattern's text without parsing it fully.
 */
export function jsGroupNames(pattern: string): (string | undefined)[] {
  const names: (string | undefined)[] = [undefined];
  let inClass = false;
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === '\\') {
      i++;
      continue;
    }
    if (inClass) {
      if (c === ']') inClass = false;
      continue;
    }
    if (c === '[') {
      inClass = true;
      continue;
    }
    if (c !== '(') continue;
    if (pattern[i + 1] !== '?') {
      names.push(undefined);
      continue;
    }
    if (pattern[i + 2] !== '<') continue;
    const first = pattern[i + 3];
    if (first === undefined || first === '=' || first === '!' || first === '>') continue;
    const close = pattern.indexOf('>', i + 3);
    if (close >= 0 && close - i <= 199) names.push(pattern.slice(i + 3, close));
  }
  return names;
}

// How many numbers the last run packed. The next run, often the same pattern one key later, starts
// its writer at about that size instead of growing it step by step: every step is a new array and
// a copy, and on every keystroke those arrays add to the collector's work.
let lastPacked = 0;

/** Successful searches between two readings of the clock while watching. */
const clockInterval = 64;

type Search = (re: RegExp, subject: string, from: number) => RegExpExecArray | null;

const plainSearch: Search = (re, subject, from) => {
  re.lastIndex = from;
  return re.exec(subject);
};

/** Searches that watch for a silent give-up, and whether one of them may have given up. */
export interface WatchedSearch {
  search: Search;
  readonly gaveUp: boolean;
}

/**
 * Searches as `exec` does from a position, and tells whether a failed search was slow beyond what
 * the text it covered explains (only a failed search can be a silent give-up). Reading the clock
 * around every search would cost as much as a quick search itself, so the clock is read every
 * `clockInterval` successful searches, before the first search and before any search after a
 * failure. A failure is judged by the time since the last reading, which covers it and the
 * successes since; only when that time looks like a give-up and successes are part of it is the
 * failed search timed again on its own, so the judgement is the one a reading around that search
 * alone would give.
 */
export function watchedSearch(clock: () => number = now): WatchedSearch {
  let gaveUp = false;
  let mark = 0;
  let since = 0;
  const slowBeyondLength = (re: RegExp, subject: string, from: number, took: number): boolean =>
    took >= slowSearch && !plausiblySlow(re, subject, from, took, clock);
  const search: Search = (re, subject, from) => {
    // Before the first search and after a failure, the reading is taken right before the search,
    // which the next reading then times alone.
    if (since === 0 || since >= clockInterval) {
      mark = clock();
      since = 0;
    }
    re.lastIndex = from;
    const found = re.exec(subject);
    if (found) {
      since++;
      return found;
    }
    let took = clock() - mark;
    if (slowBeyondLength(re, subject, from, took)) {
      if (since > 0) {
        // The time also covers successful searches: time this one alone.
        const begun = clock();
        re.lastIndex = from;
        re.exec(subject);
        took = clock() - begun;
      }
      if (since === 0 || slowBeyondLength(re, subject, from, took)) gaveUp = true;
    }
    since = 0;
    return null;
  };
  return {
    search,
    get gaveUp() {
      return gaveUp;
    },
  };
}

type TemplatePart = string | ((match: RegExpExecArray, subject: string) => string);

/** The match as the template sees it: its text, index, groups and named groups. */
const groupText = (match: RegExpExecArray, n: number): string => match[n] ?? '';

/**
 * Reads a template once into literal texts and references, for a pattern with `groupCount`
 * groups that has (or has not) named groups.
 */
export function compileJavaScriptTemplate(
  template: string,
  groupCount: number,
  hasNamedGroups: boolean,
  escapes: boolean,
): (match: RegExpExecArray, subject: string) => string {
  const parts: TemplatePart[] = [];
  let literal = '';
  const push = (part: TemplatePart): void => {
    if (literal) parts.push(literal);
    literal = '';
    parts.push(part);
  };
  const isDigit = (c: string | undefined): boolean => c !== undefined && c >= '0' && c <= '9';
  let i = 0;
  while (i < template.length) {
    const c = template[i];
    if (escapes && c === '\\') {
      const escape = readReplacementEscape(template, i);
      if (escape) {
        literal += escape.value;
        i += escape.length;
        continue;
      }
    }
    if (c !== '$' || i + 1 >= template.length) {
      // Copy up to the next character that may start something, in one piece.
      let next = template.indexOf('$', i + 1);
      if (next < 0) next = template.length;
      if (escapes) {
        const slash = template.indexOf('\\', i + 1);
        if (slash >= 0 && slash < next) next = slash;
      }
      literal += template.slice(i, next);
      i = next;
      continue;
    }
    const next = template[i + 1];
    if (next === '$') {
      literal += '$';
      i += 2;
    } else if (next === '&') {
      push((match) => match[0]);
      i += 2;
    } else if (next === '`') {
      push((match, subject) => subject.slice(0, match.index));
      i += 2;
    } else if (next === "'") {
      push((match, subject) => subject.slice(match.index + match[0].length));
      i += 2;
    } else if (isDigit(next)) {
      const two = isDigit(template[i + 2]) ? Number(template.slice(i + 1, i + 3)) : 0;
      const one = Number(next);
      if (two >= 1 && two <= groupCount) {
        push((match) => groupText(match, two));
        i += 3;
      } else if (one >= 1 && one <= groupCount) {
        push((match) => groupText(match, one));
        i += 2;
      } else {
        literal += '$';
        i++;
      }
    } else if (next === '<' && hasNamedGroups && template.indexOf('>', i + 2) >= 0) {
      const close = template.indexOf('>', i + 2);
      const name = template.slice(i + 2, close);
      push((match) => (match.groups && Object.hasOwn(match.groups, name) ? (match.groups[name] ?? '') : ''));
      i = close + 1;
    } else {
      literal += '$';
      i++;
    }
  }
  if (literal) parts.push(literal);
  if (parts.length === 1 && typeof parts[0] === 'string') {
    const only = parts[0];
    return () => only;
  }
  return (match, subject) => {
    let out = '';
    for (const part of parts) out += typeof part === 'string' ? part : part(match, subject);
    return out;
  };
}

/** The replacement text of one match, as JavaScript's replace would make it (with the escapes switch). */
export function expandJavaScriptTemplate(template: string, match: RegExpExecArray, subject: string, escapes: boolean): string {
  return compileJavaScriptTemplate(template, match.length - 1, match.groups !== undefined, escapes)(match, subject);
}

/** The first run's search again, without keeping anything: one match, or with g up to one past the limit. */
function searchAgain(
  regex: RegExp,
  text: string,
  flags: string,
  maxMatches: number,
  search: Search,
): void {
  if (!flags.includes('g')) {
    search(regex, text, 0);
    return;
  }
  const wide = flags.includes('u') || flags.includes('v');
  let at = 0;
  for (let found = 0; ; ) {
    const match = search(regex, text, at);
    if (!match || ++found > maxMatches) return;
    at = regex.lastIndex;
    if (match[0].length === 0) at += wide && (text.codePointAt(at) ?? 0) > 0xffff ? 2 : 1;
    if (at > text.length) return;
  }
}

/**
 * Runs a request on this thread's own regular expressions by the run rules, its matches packed as
 * they are found (no record per match). Throws only on an unexpected failure of the engine during
 * a search, which its callers answer as a failure.
 */
export function runJavaScriptPacked(
  request: RunRequest,
  maxMatches: number = defaultMaxMatches,
  watch: boolean = jsEngine === 'JavaScriptCore',
): RunFailure | PackedMatchesSuccess {
  const { source, flags, text } = request;
  let plain: RegExp;
  let indexed: RegExp;
  try {
    plain = new RegExp(source, flags);
    indexed = new RegExp(source, `${flags}d`);
  } catch (failure) {
    return { ok: false, error: messageOf(failure) };
  }
  const names = jsGroupNames(source);
  const started = now();
  const watcher = watch ? watchedSearch() : undefined;
  const search = watcher ? watcher.search : plainSearch;

  const writer = new PackedMatchWriter(nextWriterCapacity(lastPacked));
  let truncated = false;
  const replacing = request.replacement !== undefined;
  let expand: ((match: RegExpExecArray, subject: string) => string) | undefined;
  const pieces: string[] = [];
  const spans: Span[] = [];
  let written = 0;
  let lastEnd = 0;
  let count = 0;

  const take = (match: RegExpExecArray): void => {
    const start = match.index;
    const end = start + match[0].length;
    const kept = writer.length < maxMatches;
    if (kept) {
      writer.match(start, end);
      const indices = match.indices;
      if (indices) {
        for (let n = 1; n < indices.length; n++) {
          const span = indices[n];
          if (span) writer.group(n, names[n], span[0], span[1]);
        }
      }
    } else {
      truncated = true;
    }
    if (!replacing) return;
    expand ??= compileJavaScriptTemplate(request.replacement!, match.length - 1, match.groups !== undefined, request.replacementEscapes === true);
    const expansion = expand(match, text);
    const between = start - lastEnd;
    checkReplacedLength(written + between + expansion.length);
    pieces.push(text.slice(lastEnd, start));
    written += between;
    if (kept) spans.push({ start: written, end: written + expansion.length });
    pieces.push(expansion);
    written += expansion.length;
    lastEnd = end;
    count++;
  };

  // Group positions need the `d` flag, which makes an array per match. A pattern without groups
  // runs without it: its first match shows whether it has any, and one with groups finds that
  // match again with positions and keeps the `d` flag until the matches kept are all found. A
  // replacement goes on through every match after them, for the replaced text alone: without it.
  let regex = flags.includes('g') ? plain : indexed;
  try {
    if (!flags.includes('g')) {
      const match = search(regex, text, 0);
      if (match) take(match);
    } else {
      const wide = flags.includes('u') || flags.includes('v');
      let at = 0;
      for (let first = true; ; first = false) {
        let match = search(regex, text, at);
        if (match && first && match.length > 1) {
          regex = indexed;
          match = search(regex, text, at);
        }
        if (!match) break;
        if (writer.length >= maxMatches && !replacing) {
          truncated = true;
          break;
        }
        take(match);
        at = regex.lastIndex;
        if (replacing && regex === indexed && writer.length >= maxMatches) regex = plain;
        if (match[0].length === 0) at += wide && (text.codePointAt(at) ?? 0) > 0xffff ? 2 : 1;
        if (at > text.length) break;
      }
    }
    if (replacing) checkReplacedLength(written + text.length - lastEnd);
  } catch (failure) {
    if (failure instanceof ReplacedTooLongError) {
      return { ok: false, error: replacedTooLongMessage };
    }
    throw failure;
  }

  const result: PackedMatchesSuccess = { ok: true, matches: writer.finish(), truncated, elapsed: 0 };
  lastPacked = result.matches.positions.length;
  if (request.tests) {
    const single = new RegExp(source, flags.replace(/g/g, ''));
    result.tests = request.tests.map((test): TestOutcome => {
      const match = search(single, test, 0);
      return match ? { start: match.index, end: match.index + match[0].length } : null;
    });
  }
  if (replacing) {
    // Joining the replaced text is no part of the search.
    searchDone();
    // An owner that holds the subject takes the replacements alone when every one is kept.
    if (request.replacedAsInserts && spans.length === count) result.replaced = { inserts: insertsOf(pieces), spans: packSpans(spans), count };
    else {
      pieces.push(text.slice(lastEnd));
      result.replaced = { text: pieces.join(''), spans, count };
    }
  }
  // Further searches of the same subject, timed with the first: only a plain search repeats.
  const repeat = !replacing && !request.tests ? repeatCount(request.repeat) : 1;
  for (let k = 1; k < repeat; k++) searchAgain(regex, text, flags, maxMatches, search);
  result.elapsed = (now() - started) / repeat;
  if (repeat > 1) result.repeat = repeat;
  if (watcher?.gaveUp) result.mayHaveGivenUp = true;
  return result;
}

/** The replacements of a replaced text's pieces, which alternate between the subject's and the replacements. */
function insertsOf(pieces: readonly string[]): string {
  const inserts: string[] = new Array(pieces.length >> 1);
  for (let k = 1; k < pieces.length; k += 2) inserts[k >> 1] = pieces[k];
  return inserts.join('');
}

/** Runs a request as `runJavaScriptPacked` does, its matches as records. */
export function runJavaScriptFlavor(
  request: RunRequest,
  maxMatches: number = defaultMaxMatches,
  watch: boolean = jsEngine === 'JavaScriptCore',
): RunResult {
  const { replacedAsInserts: _whole, ...asked } = request;
  const result = runJavaScriptPacked(asked, maxMatches, watch);
  if (!result.ok) return result;
  return { ...result, matches: MatchList.fromPacked(result.matches).records() } as RunSuccess;
}
