import { bench, describe } from 'vitest';
import { parsePattern } from '../parse';
import { findBacktrackingRisks } from './backtracking';
import { lintPattern } from './lint';

// Lint runs after every parse, so it must stay linear in long sequences and alternations.
const longSequence = 'a\\d'.repeat(25_000);
const longAlternation = '(?:' + Array.from({ length: 10_000 }, (_, i) => 'a' + i).join('|') + ')*';
const optionalItems = '(?:' + 'a?'.repeat(50_000) + ')*';
const wideChoice = '(?:' + Array.from({ length: 10_000 }, () => '[a-z]').join('|') + ')*';
const parsed = {
  sequence: parsePattern(longSequence, '', 'pcre2'),
  alternation: parsePattern(longAlternation, '', 'pcre2'),
  choice: parsePattern(wideChoice, '', 'pcre2'),
  optional: parsePattern(optionalItems, '', 'pcre2'),
};

describe('lint on long patterns', () => {
  bench('sequence of 50,000 items', () => {
    lintPattern(parsed.sequence);
    findBacktrackingRisks(parsed.sequence, longSequence, 'pcre2');
  });
  bench('alternation of 10,000 branches', () => {
    lintPattern(parsed.alternation);
    findBacktrackingRisks(parsed.alternation, longAlternation, 'pcre2');
  });
  bench('repeated group of 50,000 optional items', () => {
    findBacktrackingRisks(parsed.optional, optionalItems, 'pcre2');
  });
  bench('repeated choice of 10,000 one-character branches', () => {
    findBacktrackingRisks(parsed.choice, wideChoice, 'pcre2');
  });
});
