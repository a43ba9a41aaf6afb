/**
 * The grep worker's logic, apart from the worker so that it can be tested in Node: it holds a
 * folder's texts and answers search, replace and collect requests in slices of about 200 ms, one
 * page of files at a time, running each flavor's own engine (loaded on first use). It also diffs a
 * file's old and new text for the review, so that the page's thread never runs the diff.
 */
import {
  engineStoppedMessage,
  maxMatches as defaultMaxMatches,
  messageOf,
  RuntimeEnded,
  type MatchRecord,
  type ReplacedText,
  type RunRequest,
  type RunResult,
  type RunSuccess,
} from '../engines/contract';
import type { EngineLoading } from '../engines/engine-loading';
import { runJavaScriptFlavor } from '../engines/javascript/run';
import { flavors, isFlavorId } from '../flavors/registry';
import { collectEntries, type CollectEntry, type CollectSpec } from './collect-entries';
import { diffLines, type DiffLine } from './line-diff';
import { textOfSource, type TextSource } from './text-source';

export interface GrepFile {
  path: string;
  text: string;
  /** Where the bytes the text was decoded from lie, when they can be handed to a worker instead of the text. */
  source?: TextSource;
}


/** A file as the page hands it to the search: with its text, or only with the bytes it is decoded
 * from and the length of that text, which the page keeps in place of the text. */
export type HandedFile = GrepFile | { path: string; length: number; source: TextSource; text?: undefined };

/** The length of a handed file's text. */
export const handedLength = (file: HandedFile): number => (file.text !== undefined ? file.text.length : file.length);

/** A file a load hands to a worker: its text, or where its bytes lie in a batch the worker holds. */
export type LoadedFile = { path: string; text: string } | { path: string; batch: number; start: number; end: number };

/** A batch's bytes handed to a worker with a load, to decode its files' texts from. */
export interface LoadedBatch {
  id: number;
  buffer: ArrayBuffer;
}

/**
 * A new text for the file at `index` of the worker's list: given, or one the worker already holds
 * (`held`): the text its last replace run made for that file, or the one its last update took out.
 */
export interface ChangedFile {
  index: number;
  path: string;
  text?: string;
  held?: 'made' | 'taken';
}

export interface MatchLine {
  /** From 1. */
  line: number;
  /** The line without its break and one final "\r"; a long line cut to a window. */
  text: string;
  /** Where `text` starts within the line. */
  offset: number;
  /** [start, end] of each match that starts on the line, in `text` coordinates. */
  ranges: [number, number][];
  /** In a search with a replacement: what each range's match is replaced with. */
  with?: string[];
}

export interface FileMatches {
  path: string;
  matches: number;
  atLeast: boolean;
  lines: MatchLine[];
  truncated: boolean;
  mayHaveGivenUp?: true;
}

export interface ReplacedFile {
  path: string;
  text: string;
  replacements: number;
}

export interface CollectedFile {
  path: string;
  entries: CollectEntry[];
  truncated: boolean;
}

export interface GrepQuery {
  flavor: string;
  source: string;
  flags: string;
}

/** Where a slice stops at the latest: the number of files the page knows this worker holds
 * (more may arrive while a folder is still being read). Without it, the end of the list. */
interface SliceEnd {
  to?: number;
}

export type GrepMessage =
  | {
      id: number;
      kind: 'load';
      files: LoadedFile[];
      append?: boolean;
      /** Batches whose files this load and later ones decode; a batch numbered lower than one a
       * load names is never named again. */
      batches?: LoadedBatch[];
    }
  | { id: number; kind: 'update'; files: ChangedFile[]; first?: boolean }
  | ({
      id: number;
      kind: 'search';
      from: number;
      replace?: { replacement: string; replacementEscapes: boolean };
      /** How many more lines this run may list in this worker; without it, no limit but the file's. */
      lineBudget?: number;
    } & GrepQuery &
      SliceEnd)
  | ({ id: number; kind: 'replace'; from: number; replacement: string; replacementEscapes: boolean; run?: number } & GrepQuery & SliceEnd)
  | ({ id: number; kind: 'collect'; from: number; spec: CollectSpec } & GrepQuery & SliceEnd)
  | { id: number; kind: 'diff'; before: string; after: string }
  | {
      id: number;
      kind: 'prepare';
      flavor: string;
      /** Runs the engine over a practice text once it is loaded, so that its code is compiled
       * to its fastest form before a folder's files come. */
      practise?: boolean;
    };

export type GrepReply =
  | { id: number; kind: 'loaded' }
  | { id: number; kind: 'update'; ok: false; error: string }
  | { id: number; kind: 'prepared' }
  | { id: number; kind: 'diff'; ok: true; lines: DiffLine[] | null }
  | { id: number; kind: 'search' | 'replace' | 'collect'; ok: true; files: unknown[]; next: number | null }
  | { id: number; kind: string; ok: false; error: string; ended?: true };

/** Told before the reply of a slice, once its engine is loaded and its pattern begins to run, and
 * of a diff as it begins: the owner's time limit counts from here. */
export interface GrepBegan {
  id: number;
  kind: 'began';
}

/** Listed lines per file, characters per listed line, and context before the first match. */
export const listedLinesPerFile = 200;
export const listedLineWidth = 320;
export const listedContext = 80;
/** The lines one search lists over all its files, which the list of results draws as they come
 * into sight: enough for every matching line of a large project, and a bound on what one search
 * holds. Files past them still answer their counts, with their lines left out. */
export const listedLinesPerRun = 200_000;
/** How long one slice runs before it answers. */
export const sliceTime = 200;
/** A slice also ends once its answer holds this many characters, so no message grows huge. */
export const sliceAnswerLimit = 4_000_000;

/** Runs one request in a flavor's engine, keeping at most the match limit. */
/** A flavor's run, with the engine's preparation of a run where it has one (`RegexEngine.prepare`). */
export type Runner = ((request: RunRequest) => RunResult) & { prepare?: (request: RunRequest) => Promise<void> };

export interface GrepHandlerOptions {
  loading: EngineLoading;
  now?: () => number;
  maxMatches?: number;
  /** The run of the flavors that load nothing; by default this thread's own engine. */
  runJavaScript?(request: RunRequest, maxMatches: number): RunResult;
  /** Sends the owner a message before the reply (`GrepBegan`). */
  tell?(message: GrepBegan): void;
}

const labelOf = (flavor: unknown): string => (isFlavorId(flavor) ? flavors.get(flavor)!.label : String(flavor));

/**
 * The flavor's engine, loaded on first use (undefined for a flavor that loads nothing). A pack a
 * load found missing is asked for again alone, by its entry file, and until it is there this
 * fails with what the user was told, so that each search costs one small request rather than a
 * whole import.
 */
async function loadFlavor(flavor: string, loading: EngineLoading) {
  const asked = loading.stillMissing(flavor);
  const missing = asked && (await asked);
  if (missing !== undefined) throw new Error(missing);
  return loading.loadEngine(flavor);
}

/** The runner of a flavor: its engine from the shared loader table, or this thread's own. */
export async function runnerForFlavor(
  flavor: string,
  loading: EngineLoading,
  limit: number = defaultMaxMatches,
  runJavaScript: (request: RunRequest, maxMatches: number) => RunResult = runJavaScriptFlavor,
): Promise<Runner> {
  const engine = await loadFlavor(flavor, loading);
  if (!engine) return (request) => runJavaScript(request, limit);
  const run: Runner = (request) => {
    try {
      return engine.run(request, limit);
    } catch (failure) {
      // A trap: this instance can no longer be trusted.
      loading.drop(flavor);
      const stopped: RunResult = { ok: false, error: engineStoppedMessage(loading.engineName(flavor) ?? labelOf(flavor), failure) };
      // A runtime that ended can't start again in this worker: the owner replaces it.
      if (failure instanceof RuntimeEnded) stopped.ended = true;
      return stopped;
    }
  };
  const prepare = engine.prepare;
  if (prepare) run.prepare = (request) => prepare.call(engine, request, limit);
  return run;
}

/** The start offsets of the text's lines: 0 and every position after a line feed. */
function lineStartsOf(text: string): number[] {
  const starts = [0];
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
  return starts;
}

/** The last line start at or before `position`. */
function lineOf(starts: readonly number[], position: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= position) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** The listed lines of a file's matches (at most `most`, 200 by default) and whether listing stopped early. */
export function listMatchLines(
  text: string,
  matches: readonly MatchRecord[],
  replaced?: { text: string; spans: readonly { start: number; end: number }[] },
  most: number = listedLinesPerFile,
): { lines: MatchLine[]; cut: boolean } {
  if (most <= 0) return { lines: [], cut: matches.length > 0 };
  const starts = lineStartsOf(text);
  const lines: MatchLine[] = [];
  let group: { line: number; items: number[] } | null = null;

  const close = (line: number, items: readonly number[]) => {
    const start = starts[line];
    let end = line + 1 < starts.length ? starts[line + 1] - 1 : text.length;
    if (end > start && text[end - 1] === '\r') end--;
    const length = end - start;
    let windowStart = 0;
    let width = length;
    if (length > listedLineWidth) {
      windowStart = Math.max(0, matches[items[0]].start - start - listedContext);
      width = Math.min(listedLineWidth, length - windowStart);
    }
    const shown: MatchLine = { line: line + 1, text: text.slice(start + windowStart, start + windowStart + width), offset: windowStart, ranges: [] };
    const withs: string[] = [];
    for (const index of items) {
      const match = matches[index];
      const from = match.start - start - windowStart;
      if (from < 0 || from > width) continue;
      shown.ranges.push([from, Math.min(match.end - start - windowStart, width)]);
      if (replaced) {
        const span = replaced.spans[index];
        withs.push(span ? replaced.text.slice(span.start, span.end) : '');
      }
    }
    if (replaced) shown.with = withs;
    lines.push(shown);
  };

  for (let i = 0; i < matches.length; i++) {
    const line = lineOf(starts, matches[i].start);
    if (group && group.line === line) {
      group.items.push(i);
      continue;
    }
    if (group) close(group.line, group.items);
    if (lines.length >= most) return { lines, cut: true };
    group = { line, items: [i] };
  }
  if (group) close(group.line, group.items);
  return { lines, cut: false };
}

/** How many of the matches from `from` on whose spans the engine gave have new text that differs from the old. */
function changedAmong(text: string, matches: readonly MatchRecord[], replaced: ReplacedText, from = 0): number {
  let changed = 0;
  for (let i = from; i < replaced.spans.length; i++) {
    const match = matches[i];
    const span = replaced.spans[i];
    if (!match || text.slice(match.start, match.end) !== replaced.text.slice(span.start, span.end)) changed++;
  }
  return changed;
}

/**
 * How many matches the replacement changes: those whose new text differs from the old. The engine
 * gives the spans of the first matches only (`maxMatches`); past them, a rest of the text that the
 * replacement left as it was holds no change, and otherwise the file is run again (`again`, with a
 * limit that gives every match its span) and each match past them is compared too. Only when that
 * run can't give them is each match past them counted as a change.
 */
async function changedMatches(
  text: string,
  result: RunSuccess & { replaced: ReplacedText },
  again: (limit: number) => Promise<RunResult>,
): Promise<number> {
  const { matches, replaced } = result;
  const kept = replaced.spans.length;
  const changed = changedAmong(text, matches, replaced);
  if (replaced.count <= kept) return changed;
  const last = kept - 1;
  const restFrom = last < 0 ? 0 : matches[last].end;
  const replacedFrom = last < 0 ? 0 : replaced.spans[last].end;
  if (text.length - restFrom === replaced.text.length - replacedFrom && text.endsWith(replaced.text.slice(replacedFrom))) return changed;
  const whole = await again(replaced.count);
  if (!whole.ok || !whole.replaced || whole.replaced.count !== replaced.count || whole.replaced.spans.length !== replaced.count) {
    return changed + replaced.count - kept;
  }
  return changed + changedAmong(text, whole.matches, whole.replaced, kept);
}

function searchFile(file: GrepFile, result: RunSuccess, withReplace: boolean, lineBudget: number): FileMatches | null {
  if (result.matches.length === 0) {
    return result.mayHaveGivenUp ? { path: file.path, matches: 0, lines: [], truncated: false, atLeast: false, mayHaveGivenUp: true } : null;
  }
  const most = Math.min(listedLinesPerFile, lineBudget);
  const { lines, cut } = listMatchLines(file.text, result.matches, withReplace ? result.replaced : undefined, most);
  const found: FileMatches = {
    path: file.path,
    matches: result.matches.length,
    atLeast: result.truncated,
    lines,
    truncated: cut || result.truncated,
  };
  if (result.mayHaveGivenUp) found.mayHaveGivenUp = true;
  return found;
}

/** A rough size of an answer, in characters, to end a slice before its message grows huge. */
function sizeOf(kind: string, item: FileMatches | ReplacedFile | CollectedFile): number {
  if (kind === 'replace') return (item as ReplacedFile).text.length;
  if (kind === 'collect') {
    let size = 0;
    for (const entry of (item as CollectedFile).entries) size += entry.out.length + entry.key.length + item.path.length + 16;
    return size;
  }
  let size = 0;
  for (const line of (item as FileMatches).lines) size += line.text.length + 32 + (line.with?.reduce((n, w) => n + w.length, 0) ?? 0);
  return size;
}

/** The practice a warmed worker's engine runs: a text of lines of words, searched this many times.
 * Enough runs for the engine's and the search's code to be compiled to their fastest form, in a
 * few tens of milliseconds. */
const practiceRuns = 40;
const practiceText = Array.from({ length: 200 }, (_, i) => `line ${i} of the practice text, where every word is searched for a letter`).join('\n');

export interface GrepHandler {
  /** Answers one message; never rejects. */
  handle(message: GrepMessage): Promise<GrepReply>;
}

export function createGrepHandler(options: GrepHandlerOptions): GrepHandler {
  const now = options.now ?? (() => performance.now());
  const limit = options.maxMatches ?? defaultMaxMatches;
  let files: GrepFile[] = [];
  // The batches whose bytes loads decode texts from, by number.
  let batches = new Map<number, ArrayBuffer>();
  const decoder = new TextDecoder('utf-8');
  // The texts a replacement and its undo bring back, kept by their place in the list so that the
  // page need not send them again: the new texts of the last replace run (by its number), the
  // texts the last whole update took out, and those the update under way is taking out.
  let made = { run: -1, texts: new Map<number, string>() };
  let taken = new Map<number, string>();
  let taking = new Map<number, string>();

  async function slice(message: Extract<GrepMessage, { from: number }>): Promise<GrepReply> {
    const { id, kind } = message;
    const end = (): number => Math.min(files.length, message.to ?? Infinity);
    if (message.from >= end()) return { id, kind, ok: true, files: [], next: null };
    let run: Runner;
    try {
      run = await runnerForFlavor(message.flavor, options.loading, limit, options.runJavaScript);
    } catch (failure) {
      return { id, kind, ok: false, error: messageOf(failure) };
    }
    options.tell?.({ id, kind: 'began' });
    const flags = message.flags.includes('g') ? message.flags : `${message.flags}g`;
    const replacement =
      message.kind === 'replace'
        ? { replacement: message.replacement, replacementEscapes: message.replacementEscapes }
        : message.kind === 'search'
          ? message.replace
          : undefined;
    const began = now();
    const answered: (FileMatches | ReplacedFile | CollectedFile)[] = [];
    let size = 0;
    // The list may be replaced by a load while an engine loads; the slice runs on the list it began with.
    const list = files;
    const stop = end();
    let lineBudget = message.kind === 'search' ? (message.lineBudget ?? Infinity) : 0;
    let index = message.from;
    while (index < stop) {
      const file = list[index++];
      const request: RunRequest = { flavor: message.flavor as RunRequest['flavor'], source: message.source, flags, text: file.text };
      if (replacement) {
        request.replacement = replacement.replacement;
        request.replacementEscapes = replacement.replacementEscapes;
      }
      let result: RunResult;
      try {
        if (run.prepare) await run.prepare(request);
        result = run(request);
      } catch (failure) {
        result = { ok: false, error: messageOf(failure) };
      }
      if (!result.ok) return { id, kind, ok: false, error: result.error, ...(result.ended ? { ended: true as const } : {}) };
      let item: FileMatches | ReplacedFile | CollectedFile | null = null;
      if (message.kind === 'search') {
        item = searchFile(file, result, replacement !== undefined, lineBudget);
        if (item) lineBudget -= item.lines.length;
      } else if (message.kind === 'replace') {
        // A file the replacement leaves as it was is no change, nor is a match replaced with its own text.
        if (result.matches.length > 0 && result.replaced && result.replaced.text !== file.text) {
          const again = async (most: number): Promise<RunResult> => {
            try {
              const whole = await runnerForFlavor(message.flavor, options.loading, most, options.runJavaScript);
              if (whole.prepare) await whole.prepare(request);
              return whole(request);
            } catch (failure) {
              return { ok: false, error: messageOf(failure) };
            }
          };
          const replacements = await changedMatches(file.text, { ...result, replaced: result.replaced }, again);
          item = { path: file.path, text: result.replaced.text, replacements };
          if (message.run !== undefined) {
            if (made.run !== message.run) made = { run: message.run, texts: new Map() };
            made.texts.set(index - 1, item.text);
          }
        }
      } else if (result.matches.length > 0) {
        item = { path: file.path, entries: collectEntries(file.text, result.matches, message.spec, file.path), truncated: result.truncated };
      }
      if (item) {
        answered.push(item);
        size += sizeOf(kind, item);
      }
      if (now() - began >= sliceTime || size >= sliceAnswerLimit) break;
    }
    return { id, kind, ok: true, files: answered, next: index < stop ? index : null };
  }

  /** Searches a practice text with the flavor's engine, its matches listed as a search's are, and
   * keeps nothing; a practice that fails is only a practice missed. An engine that takes no
   * practice is left alone. */
  async function practise(flavor: string): Promise<void> {
    if (!options.loading.practises(flavor)) return;
    try {
      const run = await runnerForFlavor(flavor, options.loading, limit, options.runJavaScript);
      const file = { path: '', text: practiceText };
      for (let i = 0; i < practiceRuns; i++) {
        const result = run({ flavor: flavor as RunRequest['flavor'], source: 'e', flags: 'g', text: file.text });
        if (!result.ok) return;
        searchFile(file, result, false, listedLinesPerRun);
      }
    } catch {
      // The run that follows meets the same failure, and reports it.
    }
  }

  /** Puts the new texts in place, each given or held; when one held is missing, changes nothing. */
  function update(message: Extract<GrepMessage, { kind: 'update' }>): GrepReply {
    const { id } = message;
    const from = message.first ? taking : taken;
    const texts: string[] = [];
    for (const changed of message.files) {
      const text = changed.text ?? (changed.held === 'made' ? made.texts.get(changed.index) : from.get(changed.index));
      if (text === undefined) return { id, kind: 'update', ok: false, error: `The grep worker no longer holds the text of ${changed.path}.` };
      texts.push(text);
    }
    if (message.first) {
      taken = taking;
      taking = new Map();
    }
    // A new list, not the old one changed: a slice under way keeps the texts it began with.
    files = files.slice();
    message.files.forEach((changed, i) => {
      taking.set(changed.index, files[changed.index].text);
      files[changed.index] = { path: changed.path, text: texts[i] };
    });
    return { id, kind: 'loaded' };
  }

  /** A loaded file with its text, decoded from its batch where it comes as bytes; a batch numbered
   * lower than the last one named is let go. */
  function textOf(file: LoadedFile): GrepFile {
    if ('text' in file) return { path: file.path, text: file.text };
    const buffer = batches.get(file.batch);
    if (!buffer) throw new Error(`The grep worker no longer holds the bytes of ${file.path}.`);
    for (const held of batches.keys()) if (held < file.batch) batches.delete(held);
    return { path: file.path, text: textOfSource({ buffer, start: file.start, end: file.end }, decoder) };
  }

  return {
    async handle(message) {
      const id = message.id;
      try {
        switch (message.kind) {
          case 'load':
            if (!message.append) batches = new Map();
            for (const batch of message.batches ?? []) batches.set(batch.id, batch.buffer);
            files = (message.append ? files : []).concat(message.files.map(textOf));
            made = { run: -1, texts: new Map() };
            taken = new Map();
            taking = new Map();
            return { id, kind: 'loaded' };
          case 'update':
            return update(message);
          case 'diff':
            options.tell?.({ id, kind: 'began' });
            return { id, kind: 'diff', ok: true, lines: diffLines(message.before, message.after) };
          case 'prepare':
            await loadFlavor(message.flavor, options.loading);
            if (message.practise) await practise(message.flavor);
            return { id, kind: 'prepared' };
          case 'search':
          case 'replace':
          case 'collect':
            return await slice(message);
          default:
            return { id, kind: String((message as { kind?: unknown }).kind), ok: false, error: 'The grep worker got a message it doesn’t know.' };
        }
      } catch (failure) {
        return { id, kind: String(message.kind), ok: false, error: messageOf(failure) };
      }
    },
  };
}
