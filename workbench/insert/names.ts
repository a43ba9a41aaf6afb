/**
 * Whether a name may name a capturing group in a flavor: one rule per flavor, and a sentence
 * saying what a name there may be when it may not. DOM-free.
 */
import { targetFlavor, type FlavorId } from '../../flavors/registry';

export interface NameRule {
  /** A valid whole name, or null where the flavor has no named groups. */
  readonly test: RegExp | null;
  /** What follows "A group name here is ". */
  readonly wording: string;
}

const asciiWord = { test: /^[A-Za-z_][A-Za-z0-9_]*$/, wording: 'a letter or _, then letters, digits or _' };
const unicodeWord = { test: /^[\p{L}_][\p{L}\p{N}_]*$/u, wording: 'letters, digits and _, not starting with a digit' };
const noNames = (what: string): NameRule => ({ test: null, wording: `nothing: ${what}` });

const rules: Readonly<Record<string, NameRule>> = {
  javascript: { test: /^[A-Za-z_$][A-Za-z0-9_$]*$/, wording: 'a letter, _ or $, then letters, digits, _ or $' },
  pcre2: { test: /^[A-Za-z_][A-Za-z0-9_]{0,31}$/, wording: 'a letter or _, then up to 31 letters, digits or _' },
  python: asciiWord,
  go: asciiWord,
  dotnet: asciiWord,
  re2: asciiWord,
  java: { test: /^[A-Za-z][A-Za-z0-9]*$/, wording: 'an ASCII letter, then ASCII letters or digits' },
  icu: { test: /^[A-Za-z][A-Za-z0-9]*$/, wording: 'an ASCII letter, then ASCII letters or digits' },
  rust: { test: /^[A-Za-z_][A-Za-z0-9_.[\]]*$/, wording: 'a letter or _, then letters, digits, _, . or [ ]' },
  ruby: unicodeWord,
  perl: unicodeWord,
  swift: unicodeWord,
  'posix-ere': noNames('POSIX has no named groups'),
  'posix-bre': noNames('POSIX has no named groups'),
  lua: noNames('Lua has no named captures'),
  vim: noNames('Vim has no named groups'),
  emacs: noNames('Emacs has no named groups'),
  vbscript: noNames('VBScript has no named groups'),
};
const cppRule = noNames('std::regex has no named groups');

/**
 * Null when `name` (already trimmed) may name a group in the flavor, else the message saying
 * why not. A Pomsky flavor is judged by its target's rule.
 */
export function groupNameProblem(name: string, flavor: FlavorId): string | null {
  if (name === '') return 'Give the group a name';
  const rule = groupNameRule(flavor);
  return rule.test?.test(name) ? null : `A group name here is ${rule.wording}`;
}

/** The flavor's rule for group names (a Pomsky flavor's is its target's). */
export function groupNameRule(flavor: FlavorId): NameRule {
  const id = targetFlavor(flavor);
  return rules[id] ?? (id.startsWith('cpp-') ? cppRule : asciiWord);
}
