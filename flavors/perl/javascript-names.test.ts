import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { jscPath, runInJsc } from '../../tools/jsc';
import { parsePattern } from '../parse';
import { javaScriptGroupName } from './javascript-names';
import { escapedNames } from './javascript-names-cases';

describe('a JavaScript group name', () => {
  it.each(escapedNames)('%j reads as %j', (spelled, name) => {
    expect(javaScriptGroupName(spelled)).toBe(name);
  });

  it.each([
    ['(?<a${require("child_process").execSync("touch X")}>cat)', []],
    ['(?<a b>x)', []],
    ['(?<\\u0061>x)\\k<a>', [{ number: 1, name: 'a' }]],
    ['(?<a>x)\\k<\\u0061>', [{ number: 1, name: 'a' }]],
  ])('%s has the groups %j', (pattern, groups) => {
    expect(parsePattern(pattern, '', 'javascript').groups).toEqual(groups);
  });

  it('is refused with what names may hold', () => {
    const { root } = parsePattern('(?<a${x}>cat)', '', 'javascript');
    expect(root.type === 'sequence' ? root.items[0] : root).toMatchObject({
      type: 'error', start: 0, end: 9, message: '“a${x}” isn’t a valid group name: use letters, digits, _ and $, not starting with a digit',
    });
  });
});

/** The code points the machine's Unicode data (that of the ICU JavaScriptCore is built with) assigns. */
function assignedCodePoints(): (code: number) => boolean {
  const single = new Set<number>();
  const ranges: [number, number][] = [];
  let first = -1;
  for (const line of readFileSync('/usr/share/unicode/UnicodeData.txt', 'utf8').split('\n')) {
    const [hex, name] = line.split(';');
    if (!hex) continue;
    const code = parseInt(hex, 16);
    if (name.endsWith(', First>')) first = code;
    else if (name.endsWith(', Last>')) ranges.push([first, code]);
    else single.add(code);
  }
  return (code) => single.has(code) || ranges.some(([from, to]) => from <= code && code <= to);
}

// JavaScriptCore reads a name's characters by the categories of the ICU it is built with, while
// the reader's \p{…} (run in JavaScriptCore too) knows a later Unicode: the reader may take a letter
// that Unicode added since, and only such a one.
describe.skipIf(!jscPath)('JavaScript group names on JavaScriptCore (jsc)', () => {
  const result = jscPath ? runInJsc<{ engineOnly: string[]; readerOnly: number[]; spellings: string[] }>(new URL('./javascript-names-jsc.ts', import.meta.url).pathname) : undefined;

  it('the reader refuses no name JavaScriptCore takes', () => {
    expect(result!.engineOnly).toEqual([]);
  });

  it('the reader takes no name JavaScriptCore refuses, but for characters its Unicode has not assigned', () => {
    const assigned = assignedCodePoints();
    expect(result!.readerOnly.filter(assigned).map((code) => code.toString(16))).toEqual([]);
  });

  it('the escaped spellings read as JavaScriptCore reads them', () => {
    expect(result!.spellings).toEqual([]);
  });
});
