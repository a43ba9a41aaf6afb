/**
 * Which rows of the explanation tree are folded: what the user folded or opened, kept by a key of
 * the row's label and the text it explains (so it outlives a render), or else the rule that a big
 * tree starts with its rows from depth 2 on folded; and the count a folded row shows.
 */
import { eachRow, type ExplainRow } from '../../workbench/explain/rows';

/** Fold states kept at most; the oldest are forgotten first. */
const foldMapLimit = 10_000;

/**
 * Hashes of every prefix of a text, so that any span's hash costs two lookups: a row's fold
 * key stays short however long and however nested the spans are.
 */
class SpanHasher {
  private readonly prefix: Uint32Array;
  private readonly powers: Uint32Array;

  constructor(text: string) {
    const n = text.length;
    // Locals, not fields, in the loop: it runs once per render, before the web view has optimised
    // it, and each field read there costs as much as the arithmetic.
    const prefix = new Uint32Array(n + 1);
    const powers = new Uint32Array(n + 1);
    let hash = 0;
    let power = 1;
    powers[0] = 1;
    for (let i = 0; i < n; i++) {
      hash = (Math.imul(hash, 0x01000193) + text.charCodeAt(i) + 1) >>> 0;
      power = Math.imul(power, 0x01000193) >>> 0;
      prefix[i + 1] = hash;
      powers[i + 1] = power;
    }
    this.prefix = prefix;
    this.powers = powers;
  }

  hash(start: number, end: number): number {
    const s = Math.max(0, Math.min(start, this.prefix.length - 1));
    const e = Math.max(s, Math.min(end, this.prefix.length - 1));
    return (this.prefix[e] - Math.imul(this.prefix[s], this.powers[e - s])) >>> 0;
  }
}

export interface TreeFolds {
  /** Starts a render of rows over `source`; `big` folds the deeper rows of those not yet folded or opened. */
  reset(source: string, big: boolean): void;
  /** Hashes the text for the fold keys now, where it is not hashed yet. */
  hashText(): void;
  isFolded(row: ExplainRow, depth: number): boolean;
  /** The rows below `row` at every depth, counted when a folded row is first drawn. */
  rowsBelow(row: ExplainRow): number;
  remember(row: ExplainRow, folded: boolean): void;
  /** Remembers the row and every row below it with children as folded or open. */
  rememberBranch(row: ExplainRow, folded: boolean): void;
  /** Remembers every row with children as folded or open. */
  rememberAll(rows: readonly ExplainRow[], folded: boolean): void;
}

export function createTreeFolds(): TreeFolds {
  let source = '';
  let big = false;
  /** Made when a fold key is first needed after a render. */
  let hasher: SpanHasher | null = null;
  /** Rows below each folded row drawn, at every depth (its count), per render. */
  let below = new Map<ExplainRow, number>();
  const folds = new Map<string, boolean>();

  const keyOf = (row: ExplainRow) => `${row.label}\u0000${row.end - row.start}:${(hasher ??= new SpanHasher(source)).hash(row.start, row.end)}`;

  function remember(row: ExplainRow, folded: boolean): void {
    const key = keyOf(row);
    folds.delete(key);
    folds.set(key, folded);
    if (folds.size > foldMapLimit) folds.delete(folds.keys().next().value!);
  }

  function rememberAll(rows: readonly ExplainRow[], folded: boolean): void {
    for (const { row } of eachRow(rows)) if (row.children.length > 0) remember(row, folded);
  }

  return {
    reset(text, isBig) {
      source = text;
      big = isBig;
      hasher = null;
      below = new Map();
    },
    hashText() {
      hasher ??= new SpanHasher(source);
    },
    isFolded(row, depth) {
      if (row.children.length === 0) return false;
      const remembered = folds.get(keyOf(row));
      if (remembered !== undefined) return remembered;
      return big && depth >= 2;
    },
    rowsBelow(row) {
      let n = below.get(row);
      if (n !== undefined) return n;
      n = 0;
      const stack = [...row.children];
      while (stack.length > 0) {
        n++;
        for (const child of stack.pop()!.children) stack.push(child);
      }
      below.set(row, n);
      return n;
    },
    remember,
    rememberBranch: (row, folded) => rememberAll([row], folded),
    rememberAll,
  };
}
