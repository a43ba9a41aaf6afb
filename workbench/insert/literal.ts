/**
 * How a text is written as a literal of each flavor, so that it matches exactly itself, and how a
 * literal writes a line feed. The flavor's row says which characters take an escape (its
 * `literal`); a Pomsky literal is a quoted string.
 */
import { isPomsky, keepFlavorFlags, syntaxOf, type FlavorId } from '../../flavors/registry';

/**
 * How a literal writes a line feed: as the escape "\n", as the character itself (where the flavor
 * reads it as a line feed and has no escape for it), or not at all (the std::regex grep grammars
 * read a line feed as an alternation).
 */
export function lineFeedRule(flavor: FlavorId): 'escape' | 'raw' | 'refuse' {
  if (isPomsky(flavor)) return 'raw';
  const syntax = syntaxOf(flavor);
  if (syntax.newlineAlternates) return 'refuse';
  return syntax.literal.controls.includes('\n') ? 'escape' : 'raw';
}

export const lineFeedRefused = 'This grammar reads a line break as “or”, so a literal can’t hold one.';

const controlEscapes: Readonly<Record<string, string>> = { '\n': '\\n', '\r': '\\r', '\t': '\\t' };

/**
 * A text written as a literal of the flavor, so that it matches exactly itself. With x on (where
 * the flavor has an x flag), a space and "#" are escaped too: in extended mode they would be read
 * as layout and a comment. Where a grammar refuses an escape ("\]" in std::regex's POSIX grammars,
 * "\/" in Rust and std::regex's extended grammars), the character is written as it is, since it
 * is not special there.
 */
export function escapeLiteral(text: string, flavor: FlavorId, extended = false): string {
  if (isPomsky(flavor)) {
    return text.includes("'") ? `"${text.replace(/[\\"]/g, (c) => `\\${c}`)}"` : `'${text}'`;
  }
  const { escape, special, controls } = syntaxOf(flavor).literal;
  const layout = extended && keepFlavorFlags(flavor, 'x') === 'x';
  let literal = '';
  for (const c of text) {
    if (special.includes(c) || (layout && (c === ' ' || c === '#'))) literal += escape + c;
    else if (controls.includes(c)) literal += controlEscapes[c];
    else literal += c;
  }
  return literal;
}
