// Counts in English digit grouping ("20,000"), with their nouns, and lists in English words. The
// formatter is made on first use: the page's first number formatter loads the locale's number
// data, which nothing shown at start needs.

let english: Intl.NumberFormat | undefined;

/** A number in English digit grouping (20,000). */
export function grouped(n: number): string {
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
