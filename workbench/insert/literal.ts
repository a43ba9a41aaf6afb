/**
 * How a text is written as a literal of each flavor, so that it matches exactly itself, and how a
 * literal writes a line feed.
 */
import { isPomsky, type FlavorId } from '../../flavors/registry';

/**
 * How a literal writes a line feed: as the escape "\n", as the character itself (where the flavor
 * reads it as a line feed and has no escape for it), or not at all (the std::regex grep grammars
 * read a line feed as an alternation).
 */
export function lineFeedRule(flavor: FlavorId): 'escape' | 'raw' | 'refuse' {
  if (flavor === 'cpp-grep' || flavor === 'cpp-egrep') return 'refuse';
  if (flavor === 'lua' || flavor === 'emacs' || flavor === 'cpp-basic' || flavor === 'cpp-extended' || isPomsky(flavor)) return 'raw';
  return 'escape';
}

export const lineFeedRefused = 'This grammar reads a line break as “or”, so a literal can’t hold one.';

/** The std::regex grammars other than ECMAScript and awk, which have no escapes for control characters. */
const plainControls = (flavor: FlavorId) => flavor === 'cpp-basic' || flavor === 'cpp-extended' || flavor === 'cpp-grep' || flavor === 'cpp-egrep';

/**
 * A text written as a literal of the flavor, so that it matches exactly itself. With x on, a space
 * and "#" are escaped too: in extended mode they would be read as layout and a comment. Where a
 * grammar refuses an escape ("\]" in std::regex's POSIX grammars, "\/" in Rust and std::regex's
 * extended grammars), the character is written as it is, since it is not special there.
 */
export function escapeLiteral(text: string, flavor: FlavorId, extended = false): string {
  if (isPomsky(flavor)) {
    return text.includes("'") ? `"${text.replace(/[\\"]/g, (c) => `\\${c}`)}"` : `'${text}'`;
  }
  if (flavor === 'lua') return text.replace(/[\^$()%.[\]*+\-?]/g, (c) => `%${c}`);
  if (flavor === 'emacs') return text.replace(/[\\.*+?[^$]/g, (c) => `\\${c}`);
  if (flavor === 'vim') return text.replace(/[\\.*[~^$]/g, (c) => `\\${c}`).replace(/\n/g, '\\n').replace(/\t/g, '\\t');
  const controls = (escaped: string) =>
    plainControls(flavor) ? escaped : escaped.replace(/\n/g, '\\n').replace(/\r/g, '\\r').replace(/\t/g, '\\t');
  if (flavor === 'posix-bre' || flavor === 'cpp-basic' || flavor === 'cpp-grep') {
    return controls(text.replace(flavor === 'posix-bre' ? /[.*^$[\]\\]/g : /[.*^$[\\]/g, (c) => `\\${c}`));
  }
  let special = '.*+?^${}()|[]\\/';
  if (flavor.startsWith('cpp-') && flavor !== 'cpp-ecmascript') special = special.replace(']', '');
  if (flavor === 'rust' || flavor === 'cpp-extended' || flavor === 'cpp-egrep') special = special.replace('/', '');
  const escaped = [...text].map((c) => (special.includes(c) || (extended && (c === ' ' || c === '#')) ? `\\${c}` : c)).join('');
  return controls(escaped);
}
