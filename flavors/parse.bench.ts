import { bench, describe } from 'vitest';
import { parsePattern } from './parse';

// The pattern is parsed on every keystroke: a typical pattern should cost well under 0.2 ms,
// and the longest stored pattern (200,000 characters) under 50 ms.
const r = String.raw;
const typical = r`^(?<user>[\w.+-]+)@(?<host>(?:[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?\.)+[a-z]{2,})$|(\d{1,3})(?:\.\d{1,3}){3}(?::(\d+))?\b|(?i:https?://[^\s/$.?#]+\.[^\s]*)|\p{Lu}\p{Ll}+\s*(?=\()`;
const typical200 = typical.slice(0, 200);
const mixedChunk = r`(?:ab|c\d)+[x-z]\w*?`;
const long = flat(mixedChunk.repeat(Math.ceil(200_000 / mixedChunk.length)).slice(0, 200_000));
const prose = flat('The quick brown fox jumps over the lazy dog. '.repeat(4445).slice(0, 200_000));
const deep = '('.repeat(200_000);
const unclosed = flat(r`\p{(?<\k<`.repeat(20_000));
const skipped = flat(r`\E`.repeat(100_000));

/** A flat copy, as an editor's text is, rather than the rope `repeat` builds. */
function flat(text: string): string {
  return JSON.parse(JSON.stringify(text)) as string;
}

describe('parsePattern, 200 characters', () => {
  for (const flavor of ['javascript', 'pcre2', 'python', 'java', 'perl']) {
    bench(flavor, () => {
      parsePattern(typical200, 'u', flavor);
    });
  }
});

describe('parsePattern, 200,000 characters', () => {
  bench('pcre2, groups, classes and quantifiers', () => {
    parsePattern(long, '', 'pcre2');
  });
  bench('perl, groups, classes and quantifiers (with its reference pass)', () => {
    parsePattern(long, '', 'perl');
  });
  bench('javascript, plain text', () => {
    parsePattern(prose, '', 'javascript');
  });
  bench('pcre2, 200,000 open parentheses', () => {
    parsePattern(deep, '', 'pcre2');
  });
  bench('swift, 20,000 unclosed \\p{, (?< and \\k<', () => {
    parsePattern(unclosed, '', 'swift');
  });
  bench('dotnet, 100,000 stray \\E', () => {
    parsePattern(skipped, '', 'dotnet');
  });
});
