// Counts in English digit grouping ("20,000"). The formatter is made on first use: the page's first
// number formatter loads the locale's number data, which nothing shown at start needs.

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
