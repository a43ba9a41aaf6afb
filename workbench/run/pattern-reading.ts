/**
 * The reading of a long pattern away from the page's main thread: its parse, what the flag
 * buttons and the lint read of it, and its explanation, each of which takes the best part of a
 * second for a pattern of 200,000 characters. A module worker (`pattern-worker.ts`) reads it and
 * answers what the analysis shows; the explanation's rows cross flattened, a few thousand to a
 * message, so that the page takes each message in a short task. Without a worker (tests in Node,
 * a page whose worker file is missing) the reading runs on the calling thread. DOM-free.
 */
import { leadingInlineFlags } from '../../files/collect-entries';
import { findBacktrackingRisks, type BacktrackingWarning } from '../../flavors/lint/backtracking';
import { lintPattern } from '../../flavors/lint/lint';
import { parsePattern } from '../../flavors/parse';
import type { FlavorId } from '../../flavors/registry';
import type { GroupInfo, PatternNode } from '../../flavors/tree';
import { pageFile } from '../../engines/page-files';
import { explainPattern } from '../explain/explain';
import type { ExplainRow } from '../explain/rows';
import type { LintMark } from './findings';

/** What to read: the query as parsed, the flavor the lint reads it as, and what the explanation needs. */
export interface ReadingAsk {
  source: string;
  flags: string;
  flavor: FlavorId;
  lintFlavor: FlavorId;
  /** The explanation's rows (`tree`), its rows and the tree's root (`diagram`), or neither. */
  explain: 'tree' | 'diagram' | null;
}

export interface PatternReading {
  groups: GroupInfo[];
  /** The flags the pattern turns on at its start, and the text that does it. */
  inline: { letters: string[]; source: string };
  risks: BacktrackingWarning[];
  findings: LintMark[];
  rows: ExplainRow[] | null;
  root: PatternNode | null;
}

/** Reads a pattern as the analysis does on the main thread. */
export function readPattern(ask: ReadingAsk): PatternReading {
  const parse = parsePattern(ask.source, ask.flags, ask.flavor);
  const risks = findBacktrackingRisks(parse, ask.source, ask.lintFlavor);
  const findings: LintMark[] = [
    ...lintPattern(parse, ask.lintFlavor),
    ...risks.map((r) => ({ start: r.start, end: r.end, message: r.message, severity: 'warning' as const, unfinished: false })),
  ];
  return {
    groups: parse.groups,
    inline: leadingInlineFlags(parse.root, ask.source),
    risks,
    findings,
    rows: ask.explain === null ? null : explainPattern(parse, ask.flags, ask.flavor, ask.source),
    root: ask.explain === 'diagram' ? parse.root : null,
  };
}

/** A row without its children, with its depth: rows in this form cross in order, parents first. */
type FlatRow = Omit<ExplainRow, 'children'> & { depth: number };

/**
 * The explanation's rows cross this many to a message: the page parses each message and builds
 * its rows in one task, which for 4,000 rows of a long pattern passed 100 ms on a busy machine.
 */
export const rowsPerPiece = 2_000;

export type ReadingRequest = { id: number; ask: ReadingAsk };
/** A message from the worker: a piece of the rows, then the reading without them. */
export type ReadingReply = { id: number; rows: FlatRow[] } | { id: number; reading: PatternReading };

/** The messages that carry `reading`: its rows flattened in pieces ahead of it. */
export function repliesOfReading(id: number, reading: PatternReading): ReadingReply[] {
  const replies: ReadingReply[] = [];
  if (reading.rows !== null) {
    let piece: FlatRow[] = [];
    const stack: { row: ExplainRow; depth: number }[] = [];
    for (let i = reading.rows.length - 1; i >= 0; i--) stack.push({ row: reading.rows[i], depth: 0 });
    while (stack.length > 0) {
      const { row, depth } = stack.pop()!;
      const { children, ...rest } = row;
      piece.push({ ...rest, depth });
      if (piece.length === rowsPerPiece) {
        replies.push({ id, rows: piece });
        piece = [];
      }
      for (let i = children.length - 1; i >= 0; i--) stack.push({ row: children[i], depth: depth + 1 });
    }
    if (piece.length > 0) replies.push({ id, rows: piece });
  }
  replies.push({ id, reading: { ...reading, rows: reading.rows === null ? null : [] } });
  return replies;
}

/** Builds the rows again from their flattened pieces, one piece at a time. */
class RowsBuilder {
  readonly rows: ExplainRow[] = [];
  /** The last row taken at each depth. */
  private readonly open: ExplainRow[] = [];
  add(piece: readonly FlatRow[]): void {
    for (const { depth, ...rest } of piece) {
      const row: ExplainRow = { ...rest, children: [] };
      if (depth === 0) this.rows.push(row);
      else this.open[depth - 1].children.push(row);
      this.open[depth] = row;
      this.open.length = depth + 1;
    }
  }
}

/** The end of a worker that the pattern reader talks to. */
export interface ReadingWorker {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

export interface PatternReader {
  /**
   * Reads `ask`; answers null when a later read took its place before it began. One read runs at
   * a time and only the newest waits behind it: typing in a long pattern reads what it ends as.
   */
  read(ask: ReadingAsk): Promise<PatternReading | null>;
}

/**
 * The pattern reader over one worker made when first needed (`makeWorker`, or none: on this
 * thread). A worker that fails is ended, its read made on this thread, and so is every read after.
 */
export function createPatternReader(makeWorker: (() => ReadingWorker) | null): PatternReader {
  let worker: ReadingWorker | null = null;
  let inThread = makeWorker === null;
  let lastId = 0;
  type Read = { id: number; ask: ReadingAsk; resolve(reading: PatternReading | null): void };
  let running: (Read & { rows: RowsBuilder }) | null = null;
  let waiting: Read | null = null;

  const next = () => {
    running = null;
    const read = waiting;
    waiting = null;
    if (read) start(read);
  };
  const inThisThread = (read: Read) => {
    read.resolve(readPattern(read.ask));
    next();
  };
  const ensureWorker = (): ReadingWorker | null => {
    if (inThread) return null;
    if (worker) return worker;
    try {
      worker = makeWorker!();
    } catch {
      inThread = true;
      return null;
    }
    worker.onmessage = ({ data }) => {
      const reply = (typeof data === 'string' ? JSON.parse(data) : data) as ReadingReply;
      if (running === null || reply.id !== running.id) return;
      if ('rows' in reply) {
        running.rows.add(reply.rows);
        return;
      }
      const { reading } = reply;
      if (reading.rows !== null) reading.rows = running.rows.rows;
      running.resolve(reading);
      next();
    };
    worker.onerror = () => {
      worker?.terminate();
      worker = null;
      inThread = true;
      if (running) inThisThread(running);
    };
    return worker;
  };
  function start(read: Read): void {
    const target = ensureWorker();
    if (target === null) {
      running = { ...read, rows: new RowsBuilder() };
      inThisThread(read);
      return;
    }
    running = { ...read, rows: new RowsBuilder() };
    target.postMessage({ id: read.id, ask: read.ask } satisfies ReadingRequest);
  }

  return {
    read(ask) {
      return new Promise((resolve) => {
        const read = { id: ++lastId, ask, resolve };
        if (running === null) {
          start(read);
          return;
        }
        waiting?.resolve(null);
        waiting = read;
      });
    },
  };
}

let shared: PatternReader | null = null;

/** The page's pattern reader: one worker where the platform has workers, else this thread. */
export function pagePatternReader(): PatternReader {
  shared ??= createPatternReader(
    typeof Worker === 'function' ? () => new Worker(pageFile('pattern-worker.js'), { type: 'module' }) as unknown as ReadingWorker : null,
  );
  return shared;
}
