import { bench, describe } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { drawRailroad } from './railroad';

// One drawing with the default measure, fitted to a panel's width (up to 7 layouts): 200
// characters should take under 1 ms, 2,000 under 10 ms, 20,000 under 100 ms and 200 nested
// groups (each holding a literal and the next group) under 5 ms.
const r = String.raw;
const chunk = r`^(?<user>[\w.+-]+)@(?<host>(?:[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?\.)+[a-z]{2,})$|(\d{1,3})(?:\.\d{1,3}){3}(?::(\d+))?\b|(?i:https?://[^\s/$.?#]+\.[^\s]*)|\p{Lu}\p{Ll}+\s*(?=\()`;
const of = (length: number) => chunk.repeat(Math.ceil(length / chunk.length)).slice(0, length);
const cases = [
  { name: '200 characters', pattern: of(200) },
  { name: '2,000 characters', pattern: of(2_000) },
  { name: '20,000 characters', pattern: of(20_000) },
  { name: '200 nested groups', pattern: '(ab'.repeat(200) + ')'.repeat(200) },
];

describe('drawRailroad, fitted to 600 px', () => {
  for (const { name, pattern } of cases) {
    const root = parsePattern(pattern, '', 'pcre2').root;
    bench(name, () => {
      drawRailroad(root, { width: 600 });
    });
  }
});
