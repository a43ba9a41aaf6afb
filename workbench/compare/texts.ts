// The small texts the many-engine tools and the Chain write: counts, ordinals and match excerpts.

import { grouped, inWords } from '../../files/grouped';

export { grouped, inWords };

/** "1 match", "2 matches", "1,000 characters". */
export function plural(n: number, word: string): string {
  const ending = n === 1 ? '' : word.endsWith('ch') ? 'es' : 's';
  return `${grouped(n)} ${word}${ending}`;
}

/** 1st, 2nd, 3rd, 4th, 11th, 21st, 112th. */
export function ordinal(n: number): string {
  const hundred = n % 100;
  if (hundred >= 11 && hundred <= 13) return `${n}th`;
  return `${n}${['th', 'st', 'nd', 'rd'][n % 10] ?? 'th'}`;
}

/** A matched text as shown: its first 40 characters (then "…"), escaped as inside a JSON string. */
export function shown(text: string): string {
  const cut = text.length > 40 ? text.slice(0, 40) + '…' : text;
  return JSON.stringify(cut).slice(1, -1);
}
