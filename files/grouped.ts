// Counts in English digit grouping ("20,000"), with their nouns, and lists in English words. Whole
// numbers are grouped here rather than by Intl.NumberFormat: a page's first number formatter loads
// the locale's number data, about 10 ms of the page's thread, and the messages that name the
// limits are written as their modules load, before the workbench is first drawn.

let english: Intl.NumberFormat | undefined;

/** A number in English digit grouping (20,000), as Intl.NumberFormat('en-US') writes it. */
export function grouped(n: number): string {
  if (Number.isSafeInteger(n) && !Object.is(n, -0)) {
    const digits = String(Math.abs(n)).replace(/\B(?=(\d{3})+$)/g, ',');
    return n < 0 ? `-${digits}` : digits;
  }
  english ??= new Intl.NumberFormat('en-US');
  return english.format(n);
}

/** A count with its noun: "1 file", "3 files", "2 matches". */
export function countOf(n: number, noun: string): string {
  if (n === 1) return `${grouped(n)} ${noun}`;
  return `${grouped(n)} ${noun}${noun.endsWith('ch') ? 'es' : 's'}`;
}

/** A list in English words: "a", "a and b", "a, b and c". */
export function inWords(items: readonly string[]): string {
  return items.length < 2 ? items.join('') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}
