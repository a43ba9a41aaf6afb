// What the Java flavor's generated cases are made of: java.util.regex's syntax, its flags and its
// $-templates.
import type { FlavorAtoms } from '../cases';

export const javaAtoms: FlavorAtoms = {
  flavor: 'java',
  atoms: [
    'a', 'b', 'c', 'ab', 'x', 'é', 'ß', 'ſ', 'K', 'İ', '日', '😀', '.', '\\.', ' ', '\\n', '\\r', '\\t', '^', '$', '\\A', '\\Z', '\\z',
    '\\b', '\\B', '\\G', '\\R', '\\X', '\\h', '\\v', '\\d', '\\D', '\\w', '\\W', '\\s', '\\S', '[abc]', '[^ab]', '[a-z]', '[é-ü]',
    '[a-z&&[^b]]', '[\\w&&\\D]', '\\p{L}', '\\P{Lu}', '\\p{IsAlphabetic}', '\\p{javaLowerCase}', '\\p{InGreek}', '\\p{Punct}',
    '\\\\', 'a{2}', '(?=a)', '(?!b)', '(?<=a)', '(?<!b)', '(?<=a{1,2})', '\\1', '\\k<n>', '\\x41', '\\x{1F600}', '\\u00e9',
    '\\0101', '\\cA', '\\Qa.b\\E', '(?i)', '(?-i)', '(?i:a)', '(?s:.)', '(?m:^)', '(?u)', '(?U)', '(?x)', '(?d)', '(?>a+)', 'a*+',
    '\\N{LATIN SMALL LETTER A}', '\\b{g}', '# c\n',
  ],
  faultAtoms: ['[b-a]', '\\', '(', ')', '[', 'a**', '{2,1}', '\\q', '\\k<x>', '(?<n>a)(?<n>b)', '\\p{Nope}', '(?<=a+)', '\\x{110000}'],
  groups: [['(', ')'], ['(?:', ')'], ['(?<n>', ')'], ['(?<word>', ')'], ['(?i:', ')'], ['(?x:', ')'], ['(?>', ')']],
  quantifiers: ['*', '+', '?', '*?', '+?', '??', '*+', '++', '?+', '{2}', '{1,3}', '{0,}', '{0}'],
  alternation: '|',
  flagLetters: 'imsxuUd',
  templates: ['-', '<$0>', '$1', '[$2]', '\\$', '\\\\', '${n}', '${word}', 'é', '😀', '', '\\n', '\r\n', '$10'],
  faultTemplates: ['\\', '$9', '${x}', '${', '$'],
};
