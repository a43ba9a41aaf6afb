// Patterns whose backtracking warnings hang on single-character tests, with the number of
// warnings each must give. They run in Node and in the web view's own engine (jsc).
export const singleCharacterCases: readonly (readonly [pattern: string, warnings: number])[] = [
  ['(a|a)*', 1],
  ['(\\w|\\s)*', 0],
  ['(?:[a-z]|\\w)+', 1],
  ['(?:\\d|\\p{Nd})*', 1],
  ['(?:\\p{Lu}|\\p{Ll})*', 0],
  ['(?:.|\\n)*', 1],
  ['(?:é|[à-ÿ])*', 1],
  ['(?:(?<=,)\\d+)*', 0],
  ['(?:(?<=\\w)\\d+)*', 1],
  ['(?:(?<=[^\\d])\\d+)*', 0],
];
