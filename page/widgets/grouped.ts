// Counts in English digit grouping ("20,000"). The formatter is made on first use: the page's first
// number formatter loads the locale's number data, which nothing shown at start needs.

let english: Intl.NumberFormat | undefined;

/** A number in English digit grouping (20,000). */
export function grouped(n: number): string {
  english ??= new Intl.NumberFormat('en-US');
  return english.format(n);
}
