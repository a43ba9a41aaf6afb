// Run in Debian's `jsc` shell (the JavaScriptCore of the program's web view): every code point as a
// group name's first character and as a later one, and the escaped spellings of the unit tests,
// each read by JavaScriptCore (`new RegExp`) and by the JavaScript flavor's reader. Prints the
// code points and spellings where the two differ, as one JSON line.
import { javaScriptGroupName } from './javascript-names';
import { escapedNames } from './javascript-names-cases';

declare const print: (text: string) => void;

const engineTakes = (name: string): boolean => {
  try {
    new RegExp(`(?<${name}>)`);
    return true;
  } catch {
    return false;
  }
};

const engineOnly: string[] = [];
const readerOnly: number[] = [];
const compare = (name: string, code: number): void => {
  const engine = engineTakes(name);
  if (engine === (javaScriptGroupName(name) !== undefined)) return;
  if (engine) engineOnly.push(name);
  else readerOnly.push(code);
};
// The planes with characters in them; `>`, `!` and `=` after `(?<` are not names.
for (const [from, to] of [[0, 0x3ffff], [0xe0000, 0xe01ef]]) {
  for (let code = from; code <= to; code++) {
    if ((code >= 0xd800 && code <= 0xdfff) || code === 0x3e || code === 0x21 || code === 0x3d) continue;
    const c = String.fromCodePoint(code);
    compare(c, code);
    compare('a' + c, code);
  }
}
const spellings = escapedNames.filter(([spelled, name]) => engineTakes(spelled) !== (name !== undefined)).map(([spelled]) => spelled);
print(JSON.stringify({ engineOnly, readerOnly: [...new Set(readerOnly)], spellings }));
