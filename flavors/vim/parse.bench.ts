import { bench, describe } from 'vitest';
import { parseStdRegex } from '../cpp-posix/parse';
import { parseEmacs } from '../emacs/parse';
import { parseLua } from '../lua/parse';
import { parsePosix } from '../posix/parse';
import { parseVBScript } from '../vbscript/parse';
import { parseVim } from './parse';

// A group read again under a changed magic level holds groups that are read again too;
// the re-reads are remembered, so this stays far from exponential.
const nestedRereads = '\\m' + '\\%(\\m'.repeat(25) + 'a' + '\\M\\)\\+'.repeat(25);
const deepRereads = '\\M' + '\\%('.repeat(240) + 'a\\m' + '\\)\\{2}'.repeat(240);
// The longest pattern a workspace keeps is 200,000 characters.
const longText = 'ab\\w'.repeat(50_000);
const manyBrackets = '['.repeat(200_000);

describe('Vim re-reads', () => {
  bench('25 nested groups, each re-read after a level switch (278 characters)', () => {
    parseVim(nestedRereads);
  });
  bench('240 nested groups, each re-read after a level switch', () => {
    parseVim(deepRereads);
  });
  bench('200,000 unclosed [', () => {
    parseVim(manyBrackets);
  });
});

describe('200,000-character patterns', () => {
  bench('Vim', () => {
    parseVim(longText);
  });
  bench('Emacs', () => {
    parseEmacs(longText);
  });
  bench('POSIX ERE', () => {
    parsePosix(longText, false);
  });
  bench('std::regex extended', () => {
    parseStdRegex(longText.replaceAll('\\w', '.'), 'extended');
  });
  bench('Lua', () => {
    parseLua(longText);
  });
  bench('VBScript', () => {
    parseVBScript(longText);
  });
});
