// Where Swift* with u and the ICU engine answer a case differently by a documented rule: ICU's
// flags for a Swift case, and the named reasons a difference may have.
import type { IcuRegex } from '../../../engines/icu/icu';
import type { DifferentialCase, Outcome } from '../cases';

/**
 * ICU's flags for a Swift case: Swift's default word boundaries are Unicode's, which ICU's w
 * turns on, and Swift's w (simple boundaries) is ICU's default; the other letters read alike.
 */
export function icuFlags(flags: string): string {
  const letters = flags.replace('u', '');
  return letters.includes('w') ? letters.replace('w', '') : `${letters}w`;
}

/** The length of the quantifier at `at`, spaces before it included (they go under x). */
const quantifierAt = (pattern: string, at: number): number => /^ *(?:[*+?]|\{\d*,?\d*\})[?+]?/.exec(pattern.slice(at))?.[0].length ?? 0;

/** The pattern with every quantifier after a lookaround group or an anchor escape taken away. */
export function withoutQuantifiedAssertions(pattern: string): string {
  const opens: boolean[] = [];
  let out = '';
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === '\\') {
      out += pattern.slice(i, i + 2);
      i++;
      if ('AzZbB'.includes(pattern[i])) i += quantifierAt(pattern, i + 1);
    } else if (c === '^' || c === '$') {
      out += c;
      i += quantifierAt(pattern, i + 1);
    } else if (c === '(') {
      opens.push(/^\(\?<?[=!]/.test(pattern.slice(i)));
      out += c;
    } else if (c === ')') {
      out += c;
      if (opens.pop() === true) i += quantifierAt(pattern, i + 1);
    } else {
      out += c;
    }
  }
  return out;
}

/** The documented differences between the two, each named. */
export function explain(item: DifferentialCase, icu: Outcome, swift: Outcome, icuEngine: IcuRegex): string | undefined {
  // Each engine words its errors its own way; refusing alike is what counts.
  if (!icu.ok && !swift.ok) return 'both refuse';
  if (!icu.ok && swift.ok) {
    const compiles = (source: string): { ok: true } | { ok: false; error: string } => {
      try {
        icuEngine.compile(source, '');
        return { ok: true };
      } catch (failure) {
        return { ok: false, error: String(failure) };
      }
    };
    // ICU refuses a quantifier after a lookaround or an anchor escape; Swift* repeats them.
    const plain = withoutQuantifiedAssertions(item.pattern);
    const plainResult = compiles(plain);
    if (plain !== item.pattern && plainResult.ok) return 'ICU refuses a quantified assertion';
    // ICU refuses a reference to a named group that comes later in the pattern.
    const forward = item.pattern.includes('\\k<n>') && item.pattern.indexOf('\\k<n>') < item.pattern.indexOf('(?<n>');
    if (forward && !plainResult.ok && plainResult.error.includes('U_REGEX_INVALID_CAPTURE_GROUP_NAME')) return 'a reference before its group';
    // ICU refuses a { that starts no repetition and a } that ends none; Swift* reads them as characters.
    const named = item.pattern.replace(/\\\\/g, '').replace(/\\[pPNx]\{[^}]*\}/g, '');
    if (/\{(?!\d*,?\d*\})/.test(named)) return 'a { that starts no repetition';
    const braces = plain.replace(/\\\{(\d*,?\d*)\}/g, '\\{$1\\}');
    if (braces !== plain && compiles(braces).ok) return 'a } that ends no repetition';
    // Under x ICU drops the spaces of a character's name.
    if (item.flags.includes('x') && icu.error?.includes('U_ILLEGAL_CHAR_FOUND') && item.pattern.includes('\\N{')) return 'spaces of a name under x';
  }
  // Swift* ignores a \E with no \Q before it, as Perl does; ICU reads it as an E.
  if (/\\E/.test(item.pattern.replace(/\\\\/g, '').replace(/\\Q.*?(\\E|$)/g, ''))) return 'a \\E alone';
  // ICU stops a run that takes longer than its time limit; Swift* counts steps instead.
  if (!icu.ok && icu.error?.startsWith('Too much backtracking')) return 'ICU’s time limit';
  // ICU's dot-all dot takes CR LF whole; with u, Swift*'s takes one scalar.
  if (item.flags.includes('s') && item.text.includes('\r\n') && item.pattern.includes('.')) return 'ICU’s dot takes CR LF';
  // ICU's word rules keep runs of Han (and other dictionary scripts) together; Unicode's default
  // rules put a boundary between two ideographs.
  if (!item.flags.includes('w') && /\\[bB]/.test(item.pattern) && /\p{Ideographic}{2}/u.test(item.text)) return 'ICU keeps ideographs together';
  // A lone surrogate reaches Swift* as U+FFFD (its texts are UTF-8); ICU sees the surrogate.
  if (/[\ud800-\udfff]/.test(item.text.replace(/[\ud800-\udbff][\udc00-\udfff]/g, ''))) return 'a lone surrogate';
  // Swift folds case simply (ß stays ß); ICU folds strings fully (ß is ss).
  if ((item.flags.includes('i') || item.pattern.includes('(?i')) && /[ßẞ]/.test(item.text)) return 'full case folding of ß';
  // Under m ICU's ^ never matches at the very end of the text after a final line break.
  if (item.flags.includes('m') && /[\n\r\u0085\u2028\u2029]$/.test(item.text) && item.pattern.includes('^')) return 'ICU’s ^ at the end';
  // Unicode's rules put no word boundary in an empty text; ICU's Unicode boundaries put one there.
  if (item.text === '' && /\\[bB]/.test(item.pattern)) return 'a boundary in an empty text';
  return undefined;
}
