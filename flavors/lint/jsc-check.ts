// Runs the backtracking analysis in a bare JavaScript shell (Debian's `jsc`, the engine of the
// program's web view), whose regular expressions answer the single-character tests, and prints
// the number of warnings of each case as one JSON line.
import { parsePattern } from '../parse';
import { findBacktrackingRisks } from './backtracking';
import { singleCharacterCases } from './single-character-cases';

declare const print: (text: string) => void;

print(
  JSON.stringify(
    singleCharacterCases.map(([pattern]) => findBacktrackingRisks(parsePattern(pattern, '', 'pcre2'), pattern, 'pcre2').length),
  ),
);
