// Where ICU's regextst.txt and Swift's regex syntax part: the rows of ICU's own table that Swift*
// with u answers otherwise than the ICU engine, each by a rule in which Swift's syntax differs
// from ICU's (engines/swift/CHOICES.md and Swift's regex syntax documents).
import type { Outcome } from '../cases';
import type { RowExplain, TableRow } from './table';

type Rule = [test: (row: TableRow, icu: Outcome, swift: Outcome) => boolean, reason: string];

const folded = /[ßẞﬀ-ﬆῧ]/;

const rules: Rule[] = [
  [(row) => /\\[pP]\{(?:java|Is|In|all\}|WORD\})/.test(row.pattern), 'ICU’s Java-style, Is- and In-prefixed property names and \\p{all}, which Swift does not take'],
  [(row) => /^\[:\^?[^\]]*:\]/.test(row.pattern), 'ICU reads a [:name:] standing alone as a set; Swift reads it as a bracket of characters'],
  [
    (row) => /\[.*(?:\]-\[|\]&\[|-\[|&&|--)/.test(row.pattern.replace(/\\./g, 'x')),
    'ICU’s set operators (- and & between sets, and its rules for -- and && at a set’s edge), which Swift writes and reads otherwise',
  ],
  [(row) => /\(\?[a-z]*d/.test(row.pattern), 'Swift has no Unix-lines option (d)'],
  [(row, icu, swift) => icu.ok && !swift.ok && /Invalid escape sequence/.test(swift.error ?? ''), 'ICU reads an unknown escaped letter as the letter; Swift refuses it'],
  [(row) => row.pattern.includes('\\Y'), 'Swift’s \\Y is a grapheme-cluster boundary; ICU reads it as Y'],
  [(row) => /\\0[0-7]/.test(row.pattern) || /\\0(?![0-7])/.test(row.pattern), 'ICU’s octal escape \\0ooo and Swift’s \\0 read the digits after them otherwise'],
  [(row) => /\\u[dD][89abAB]/.test(row.pattern), 'ICU joins escaped surrogate halves into one character; Swift refuses a surrogate as a scalar'],
  [(row) => row.flags.includes('i') && (folded.test(row.pattern) || folded.test(row.text)), 'ICU folds case fully (ß is ss, ﬁ is fi); Swift folds simply'],
  [(row) => row.pattern.includes('(?m)') && /[\n\r]$/.test(row.text), 'under m, ICU’s ^ never matches at the end of a text after a final line break'],
  [(row, icu) => /U_REGEX_LOOK_BEHIND_LIMIT/.test(icu.error ?? ''), 'ICU refuses a lookbehind without a bounded length; Swift takes any'],
  [(row, icu) => /U_REGEX_NUMBER_TOO_BIG/.test(icu.error ?? ''), 'ICU refuses a repeat count past 2³¹ − 1; Swift’s counts are Int'],
  [(row) => /\(\?#[^)]*\)\s*\{/.test(row.pattern), 'ICU repeats the item before a comment; Swift refuses a quantifier after a comment'],
  [(row) => /\[[^\]]*\\b/.test(row.pattern), 'in a bracket ICU reads \\b as b; Swift reads it as a backspace'],
  [(row) => /\\b/.test(row.pattern) && /\p{M}/u.test(row.text), 'ICU’s simple word boundaries pass over combining marks; Swift’s simple ones do not'],
  [(row) => /\(\?<\w*_/.test(row.pattern), 'ICU refuses _ in a group name; Swift takes it'],
];

export const regextstSwiftReasons: RowExplain = (row, icu, swift) => rules.find(([test]) => test(row, icu, swift))?.[1];
