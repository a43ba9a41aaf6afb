// Which rows of a long list to draw: those that cross the visible part of the list, plus a margin,
// with the height of the rows above and below them left as empty space so that the list keeps its
// whole height and the scroll bar its meaning. Rows may differ in height: a row drawn once is
// remembered at its measured height, the others are taken at the average of those measured.
// DOM-free; the Matches panel measures and draws.

/** The rows drawn, `first` to `end` (exclusive), and the space (px) that stands for the others. */
export interface RowRange {
  first: number;
  end: number;
  before: number;
  after: number;
}

/** The heights of a list's rows, measured or guessed. */
export class RowHeights {
  private readonly measured: number[] = [];
  private measuredSum = 0;
  private measuredCount = 0;

  /** `guess` is the height of a row while none has been measured; a low guess draws more rows, never too few. */
  constructor(private readonly guess: number) {}

  /** The height a row not yet measured is taken to have. */
  get estimate(): number {
    return this.measuredCount === 0 ? this.guess : this.measuredSum / this.measuredCount;
  }

  /** Row `i`'s height: as measured, else the estimate. */
  height(i: number): number {
    const known = this.measured[i];
    return known === undefined ? this.estimate : known;
  }

  /** Records row `i`'s measured height; answers whether it differs from what was taken before. */
  set(i: number, height: number): boolean {
    const known = this.measured[i];
    if (known === height) return false;
    if (known === undefined) this.measuredCount++;
    else this.measuredSum -= known;
    this.measured[i] = height;
    this.measuredSum += height;
    return true;
  }

  /** Forgets every measurement (the rows now hold something else). */
  clear(): void {
    this.measured.length = 0;
    this.measuredSum = 0;
    this.measuredCount = 0;
  }

  /** The space rows `from` to `to` (exclusive) take. */
  span(from: number, to: number): number {
    let sum = 0;
    for (let i = from; i < to; i++) sum += this.height(i);
    return sum;
  }

  /**
   * The rows of a list of `count` rows that cross `top` to `bottom` (px from the list's top),
   * at least one row when there is any.
   */
  range(count: number, top: number, bottom: number): RowRange {
    let first = 0;
    let y = 0;
    while (first < count - 1 && y + this.height(first) <= top) y += this.height(first++);
    const before = y;
    let end = first;
    while (end < count && (end === first || y < bottom)) y += this.height(end++);
    return { first, end, before, after: this.span(end, count) };
  }
}

/** Whether `inner` lies within the rows of `outer`. */
export function covers(outer: RowRange, inner: RowRange): boolean {
  return inner.first >= outer.first && inner.end <= outer.end;
}
