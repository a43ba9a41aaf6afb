// Group labels that would run a command in some language's interpolating string, break out of
// its quotes or fill a format, and the find code of any language for groups given as they are.
// No reader takes such names today, so the tests hand them to every writer directly: the unit
// tests check the text, the generated-code tests run it.

import { parsePattern } from '../../flavors/parse';
import { codeWriters } from './generate';
import { codeLanguages, type CodeGroup, type GeneratedLines, type GeneratorContext } from './tables';

/** Each holds `PWN`, which a program that ran it would leave behind as a file. */
export const hostileLabels: readonly string[] = [
  'a${require("child_process").execSync("touch PWN")}',
  '{__import__("os").system("touch PWN")}',
  '#{`touch PWN`} @{[`touch PWN`]}',
  '$(touch PWN) $PWN',
  '\\(PWN) %s%n{0}{} PWN',
  `"' PWN \`\\`,
];

/** The find code of `language` for the groups given; its pattern is `pattern`, or one plain group `(c)`, `(a)`, `(t)`… for each. */
export function findWithGroups(language: string, groups: readonly CodeGroup[], pattern = groups.map((_, i) => '(' + 'cat'[i % 3] + ')').join('')): GeneratedLines {
  const flavor = codeLanguages.find((l) => l.id === language)!.writesFor;
  const context: GeneratorContext = {
    flavor, pattern, flags: 'g', replacement: '', replacementEscapes: false, parsed: parsePattern(pattern, 'g', flavor), groups: [...groups], notes: [], global: true,
  };
  return codeWriters[language].generate('find', context);
}
