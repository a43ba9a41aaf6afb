// The cost of writing the code on every render of the Code tab, for a pattern typed by hand and
// for a very long one (PHP's rewrite of shorthands is the one pass over every item).
import { bench, describe } from 'vitest';
import { generateCode } from './generate';
import type { CodeRequest } from './tables';

const unit = '(?<w>\\w+)\\s*[\\d,]+|\\bx{2,}';
const request = (length: number): CodeRequest => ({
  flavor: 'pcre2',
  pattern: unit.repeat(Math.ceil(length / unit.length)).slice(0, length).replace(/\(\?<w>/g, '(?:'),
  flags: 'g',
  replacement: '[$0]',
  replacementEscapes: false,
});
const short = request(200);
const long = request(20_000);

describe('generateCode', () => {
  bench('PHP find, 200 characters', () => {
    generateCode('php', 'find', short);
  });
  bench('PHP find, 20,000 characters', () => {
    generateCode('php', 'find', long);
  });
  bench('C find converted from PCRE2, 200 characters', () => {
    generateCode('c', 'find', short);
  });
});
