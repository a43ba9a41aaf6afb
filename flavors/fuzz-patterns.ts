// Random pattern text for the tests that sweep every flavor: seeded, so every run tries the same
// patterns, and made of the pieces every syntax reads specially; and the seeded source the tests'
// other case generators draw from.

/** Pieces of pattern text: single characters and the multi-character openers of every syntax. */
const pieces = [
  ...'\\()[]{}|*+?.^$-,:=!<>%#\'"~@&_/`;',
  ...'abcdswnzvmMVACDSWZxuUpPkgQEKRXhlior0123456789',
  ' ', '\n', '\t', 'é', '😀', '\ud800',
  '\\(', '\\)', '\\|', '\\{', '\\}', '\\%(', '\\%[', '\\@<=', '\\@!', '\\{-', '\\_', '\\z', '\\v', '\\V', '\\m', '\\M',
  '(?', '(?:', '(?<', '(?<n>', '(?P<n>', "(?'n'", '(?=', '(?!', '(?<=', '(?<!', '(?>', '(?|', '(?(', '(?#', '(?i)', '(?-x:',
  '(*', '(*ACCEPT)', '(*pla:', '(?C1)', '(?R)', '(?1)', '(?&n)', '\\g{-1}', '\\k<n>', '\\1', '\\2', '\\10',
  '[:alpha:]', '[[:alpha:]]', '[=a=]', '[.a.]', '[^', '&&', '--', '\\p{L}', '\\P{Lu}', '\\x{41}', '\\N{U+41}',
  '%b()', '%f[', '%a', '%1', '\\sw', '\\c', '\\Q', '\\E', '{2}', '{2,}', '{,3}', '{3,2}', '\\\\',
];

/** A small seeded generator (mulberry32), so every run tries the same patterns. */
export function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A seeded random source over `random`: the same seed always makes the same picks. */
export class Random {
  /** A float in [0, 1). */
  readonly next: () => number;

  constructor(seed: number) {
    this.next = random(seed);
  }

  /** An integer in [0, n). */
  below(n: number): number {
    return Math.floor(this.next() * n);
  }

  pick<T>(items: readonly T[]): T {
    return items[this.below(items.length)];
  }

  chance(p: number): boolean {
    return this.next() < p;
  }
}

/** `count` random patterns made of the pieces above; the same seed gives the same patterns. */
export function seededPatterns(seed: number, count: number): string[] {
  const next = random(seed);
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    const length = Math.floor(next() * 16);
    let text = '';
    for (let j = 0; j < length; j++) text += pieces[Math.floor(next() * pieces.length)];
    out.push(text);
  }
  return out;
}
