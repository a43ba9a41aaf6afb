/**
 * Each printable ASCII character, tab and line feed written as a literal of a flavor, with the
 * text it must match: every character in a row, where the literal must find exactly itself. A line
 * feed is left out where the flavor cannot write one in a literal.
 */
import type { FlavorId } from '../../flavors/registry';
import { escapeLiteral, lineFeedRule } from './literal';

export const literalCharacters: readonly string[] = [
  ...Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)),
  '\t',
  '\n',
];

/** The subject every literal is searched in. */
export const literalSubject = literalCharacters.join('');

export interface LiteralSample {
  character: string;
  source: string;
  /** Where the character is in the subject: the only span its literal may match first. */
  at: number;
}

export function literalSamples(flavor: FlavorId, extended: boolean): LiteralSample[] {
  return literalCharacters
    .map((character, at) => ({ character, source: escapeLiteral(character, flavor, extended), at }))
    .filter((sample) => sample.character !== '\n' || lineFeedRule(flavor) !== 'refuse');
}
