// What the .NET flavor's generated cases are made of: .NET's Regex syntax (balancing groups,
// class subtraction, inline options, variable-length lookbehind), its options and its $-templates.
import type { FlavorAtoms } from '../cases';

export const dotnetAtoms: FlavorAtoms = {
  flavor: 'dotnet',
  atoms: [
    'a', 'b', 'c', 'ab', 'x', 'é', 'ß', 'K', 'İ', 'ı', 'i', '日', '😀', '.', '\\.', ' ', '\\n', '\\r', '\\t', '^', '$', '\\A', '\\Z', '\\z',
    '\\G', '\\b', '\\B', '\\d', '\\D', '\\w', '\\W', '\\s', '\\S', '[abc]', '[^ab]', '[a-z]', '[a-z-[aeiou]]', '[é-ü]', '\\\\',
    '\\p{L}', '\\p{Lu}', '\\P{Ll}', '\\p{IsGreek}', '\\p{Nd}', 'a{2}', '(?=a)', '(?!b)', '(?<=a)', '(?<!b)', '(?<=a+b?)', '(?<=^|b)',
    '\\1', '(?<n>a|b)\\k<n>', '(?<word>\\w+) \\k<word>', '(?(1)a|b)', '(?<n>a)?(?(n)b|c)', '(?(a)ab|c)', '(?<n>a)b(?<-n>)',
    '(?:(?<o>\\()|(?<-o>\\))|[^()])+(?(o)(?!))', '\\x41', '\\u00e9', '\\0', '\\101',
    '\\cA', '(?i)', '(?-i)', '(?i:a)', '(?s:.)', '(?m:^)', '(?n:(a))', '(?x: a )', '(?#note)', '(?>a+)', '\\e',
  ],
  faultAtoms: ['(', ')', '[', '\\', 'a**', '[b-a]', '\\q', '\\p{Foo}', '\\k<zz>', '{2,1}', 'a{2,1}', '(?<1n>a)', '(?<-zz>a)', 'a*+', '(?P<n>a)'],
  groups: [
    ['(', ')'], ['(?:', ')'], ['(?<n>', ')'], ["(?'word'", ')'], ['(?<word>', ')'], ['(?<7>', ')'], ['(?<n>a)(?<x-n>', ')'],
    ['(?i:', ')'], ['(?-i:', ')'], ['(?x:', ')'], ['(?<=', ')'], ['(?<!', ')'], ['(?>', ')'],
  ],
  quantifiers: ['*', '+', '?', '*?', '+?', '??', '{2}', '{1,3}', '{2,}', '{0}', '{,2}'],
  alternation: '|',
  flagLetters: 'imsxnr',
  templates: ['-', '<$0>', '$1', '[$2]', '$$', '${n}', '${word}', '$&', '$`', "$'", '$+', '$_', '${7}', '$9', '${zz}', 'é', '😀', '', '\\n', '\r\n', '$'],
  faultTemplates: ['${', '$x', '${1', '$-1'],
};
