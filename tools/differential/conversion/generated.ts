// Generated patterns of every flavor for the conversion sweep, from the atoms each engine's own
// differential sweep draws on (and, for JavaScript, Emacs and VBScript, which have none, from the
// atoms here), each with the texts it is tried on: texts made from the same pieces, strings the
// pattern's parse suggests, and the probe texts with line breaks of every kind, letters past ASCII
// and characters beyond U+FFFF.

import { parsePattern } from '../../../flavors/parse';
import { flavorIds, isPomsky, type FlavorId } from '../../../flavors/registry';
import { probeTexts } from '../../../workbench/convert/differential-cases';
import { witnessStrings } from '../../../workbench/convert/witness';
import { generatePattern, generateSubject, Random, type FlavorAtoms } from '../cases';
import { cppAtoms } from '../cpp/atoms';
import { dotnetAtoms } from '../dotnet/atoms';
import { goAtoms } from '../go/atoms';
import { icuAtoms } from '../icu/atoms';
import { javaAtoms } from '../java/atoms';
import { luaAtoms } from '../lua/atoms';
import { pcre2Atoms } from '../pcre2/atoms';
import { perlAtoms } from '../perl/atoms';
import { posixAtoms } from '../posix/atoms';
import { pythonAtoms } from '../python/atoms';
import { re2Atoms } from '../re2/atoms';
import { wellFormed } from '../reasons';
import { rubyAtoms } from '../ruby/atoms';
import { rustAtoms } from '../rust/atoms';
import { swiftAtoms } from '../swift/atoms';
import { vimAtoms } from '../vim/atoms';
import type { SweepItem } from './pairs';

const javascriptAtoms: FlavorAtoms = {
  flavor: 'javascript',
  atoms: [
    'a', 'b', 'c', 'ab', 'x', 'é', 'ß', '日', '😀', '.', '\\.', ' ', '\\n', '\\r', '^', '$', '\\b', '\\B', '\\d', '\\D', '\\w', '\\W',
    '\\s', '\\S', '[abc]', '[^ab]', '[a-z]', '[\\d_]', '\\x41', '\\u00e9', '\\cJ', '\\0', '[\\101]', '(?=a)', '(?!b)', '(?<=a)',
    '(?<!b)', '\\1', '\\k<n>', '[]', '[^]', '\\/',
  ],
  faultAtoms: ['(', ')', '[', '\\', '*', 'a{2,1}', '[b-a]', '(?<n'],
  groups: [['(', ')'], ['(?:', ')'], ['(?<n>', ')'], ['(?=', ')'], ['(?<!', ')']],
  quantifiers: ['*', '+', '?', '*?', '+?', '??', '{2}', '{1,3}', '{0,}'],
  alternation: '|',
  flagLetters: 'imsu',
};

const emacsAtoms: FlavorAtoms = {
  flavor: 'emacs',
  atoms: [
    'a', 'b', 'c', 'ab', 'x', 'é', '日', '😀', '.', '\\.', ' ', '\n', '^', '$', '\\`', "\\'", '\\b', '\\B', '\\<', '\\>', '\\_<', '\\_>',
    '\\w', '\\W', '\\sw', '\\s-', '\\S-', '[abc]', '[^ab]', '[a-z]', '[[:alpha:]]', '[[:space:]]', '[]a]', '\\1', '\\=',
  ],
  faultAtoms: ['\\(', '\\)', '[', '\\', '\\{', '[b-a]', '\\2'],
  groups: [['\\(', '\\)'], ['\\(?:', '\\)'], ['\\(?2:', '\\)']],
  quantifiers: ['*', '+', '?', '*?', '+?', '??', '\\{2\\}', '\\{1,3\\}', '\\{,2\\}'],
  alternation: '\\|',
  flagLetters: 'i',
};

const vbscriptAtoms: FlavorAtoms = {
  flavor: 'vbscript',
  atoms: [
    'a', 'b', 'c', 'ab', 'x', 'é', '日', '.', '\\.', ' ', '\\n', '\\r', '^', '$', '\\b', '\\B', '\\d', '\\D', '\\w', '\\W', '\\s', '\\S',
    '[abc]', '[^ab]', '[a-z]', '[\\d_]', '\\x41', '\\u00e9', '\\101', '(?=a)', '(?!b)', '\\1', '\\cJ',
  ],
  faultAtoms: ['(', ')', '[', '\\', '*', 'a{2,1}', '[b-a]'],
  groups: [['(', ')'], ['(?:', ')'], ['(?=', ')']],
  quantifiers: ['*', '+', '?', '*?', '+?', '{2}', '{1,3}', '{0,}'],
  alternation: '|',
  flagLetters: 'im',
};

const atomsOf: ReadonlyMap<string, FlavorAtoms> = new Map(
  [
    javascriptAtoms, emacsAtoms, vbscriptAtoms, pcre2Atoms, goAtoms, re2Atoms, rustAtoms, icuAtoms, pythonAtoms, dotnetAtoms, javaAtoms,
    rubyAtoms, perlAtoms, swiftAtoms, vimAtoms, luaAtoms, ...posixAtoms, ...cppAtoms,
  ].map((atoms) => [atoms.flavor, atoms]),
);

/** Every flavor a conversion can start from or go to: all but the Pomsky flavors, whose compiled regex is one of these. */
export const convertibleFlavors: readonly FlavorId[] = flavorIds.filter((f) => !isPomsky(f));

/** The texts a pattern is tried on: those given, the strings its parse suggests, and the probe texts. */
export function textsFor(flavor: FlavorId, pattern: string, flags: string, given: readonly string[]): string[] {
  const suggested = witnessStrings(parsePattern(pattern, flags, flavor).root, '').slice(0, 8);
  return [...new Set([...given, ...suggested, ...probeTexts].map(wellFormed))];
}

/**
 * `count` generated patterns of each flavor from `seed`, always with g (every match is compared),
 * each with three texts of its own pieces and those `textsFor` adds.
 */
export function generatedItems(seed: number, count: number, flavors: readonly FlavorId[] = convertibleFlavors): SweepItem[] {
  const items: SweepItem[] = [];
  flavors.forEach((flavor, n) => {
    const atoms = atomsOf.get(flavor);
    if (!atoms) throw new Error(`no atoms for ${flavor}`);
    const random = new Random(seed + 7919 * n);
    for (let k = 0; k < count; k++) {
      const pattern = wellFormed(generatePattern(atoms, random));
      let flags = 'g';
      for (const letter of atoms.flagLetters) if (random.chance(0.15)) flags += letter;
      const own = [0, 1, 2].map(() => generateSubject(atoms, random, pattern));
      items.push({ flavor, pattern, flags, texts: textsFor(flavor, pattern, flags, own) });
    }
  });
  return items;
}
