/**
 * Replacement templates: which parser reads a flavor's template, and the parsers themselves.
 */
import type { GroupInfo } from '../tree';
import { type FlavorId, isCpp, targetFlavor } from '../registry';
import type { ReplacementItem } from './items';
import {
  parseDotnetReplacement,
  parseGoReplacement,
  parseJavaReplacement,
  parseJavaScriptReplacement,
  parsePcre2Replacement,
  parseVBScriptReplacement,
} from './dollar';
import {
  parseEmacsReplacement,
  parseLuaReplacement,
  parsePerlReplacement,
  parsePosixReplacement,
  parsePythonReplacement,
  parseRe2Replacement,
  parseRubyReplacement,
  parseVimReplacement,
} from './other';

export * from './items';
export * from './dollar';
export * from './other';

/** A template parser: template, the pattern's groups and the escapes switch in, items out. */
export type ReplacementParser = (template: string, groups: readonly GroupInfo[], escapes?: boolean) => ReplacementItem[];

/**
 * The parser that reads `flavor`'s templates, or null for Swift, whose templates are
 * literal text. A Pomsky flavor reads its target's syntax. The escapes switch is passed to
 * the parsers that read it; the others ignore it (VBScript's template is decoded before it
 * is parsed, by the caller).
 */
export function replacementParserFor(flavor: FlavorId): ReplacementParser | null {
  switch (targetFlavor(flavor)) {
    case 'javascript':
    case 'cpp-ecmascript':
    case 'cpp-basic':
    case 'cpp-extended':
    case 'cpp-awk':
    case 'cpp-grep':
    case 'cpp-egrep':
      return parseJavaScriptReplacement;
    case 'pcre2':
      return parsePcre2Replacement;
    case 'go':
    case 'rust':
      return parseGoReplacement;
    case 're2':
      return parseRe2Replacement;
    case 'python':
      return (t, g) => parsePythonReplacement(t, g);
    case 'posix-ere':
    case 'posix-bre':
      return (t, g) => parsePosixReplacement(t, g);
    case 'lua':
      return (t, g) => parseLuaReplacement(t, g);
    case 'vim':
      return (t, g) => parseVimReplacement(t, g);
    case 'ruby':
      return (t, g) => parseRubyReplacement(t, g);
    case 'perl':
      return (t, g) => parsePerlReplacement(t, g);
    case 'emacs':
      return (t, g) => parseEmacsReplacement(t, g);
    case 'dotnet':
      return (t, g) => parseDotnetReplacement(t, g);
    case 'vbscript':
      return (t, g) => parseVBScriptReplacement(t, g);
    case 'java':
    case 'icu':
      return (t, g) => parseJavaReplacement(t, g);
    default:
      return null;
  }
}

/** How a flavor's templates write a group by its number, by its name where they can, and the whole match. */
export interface ReplacementSyntax {
  group: string;
  named?: string;
  whole: string;
}

/**
 * How `flavor`'s templates write a group and the whole match, as the replacement's placeholder
 * shows them; null for Swift, whose template is text as it is. A Pomsky flavor writes its
 * target's.
 */
export function replacementSyntax(flavor: FlavorId): ReplacementSyntax | null {
  const target = targetFlavor(flavor);
  // C++'s grammars all format as ECMAScript does, without names.
  if (isCpp(target)) return { group: '$1', whole: '$&' };
  switch (target) {
    case 'javascript':
      return { group: '$1', named: '$<name>', whole: '$&' };
    case 'vbscript':
      return { group: '$1', whole: '$&' };
    case 'pcre2':
    case 'go':
    case 'rust':
    case 'dotnet':
    case 'java':
    case 'icu':
      return { group: '$1', named: '${name}', whole: '$0' };
    case 'perl':
      return { group: '$1', named: '$+{name}', whole: '$&' };
    case 'python':
      return { group: '\\1', named: '\\g<name>', whole: '\\g<0>' };
    case 'ruby':
      return { group: '\\1', named: '\\k<name>', whole: '\\0' };
    case 're2':
      return { group: '\\1', whole: '\\0' };
    case 'posix-ere':
    case 'posix-bre':
    case 'vim':
      return { group: '\\1', whole: '&' };
    case 'emacs':
      return { group: '\\1', whole: '\\&' };
    case 'lua':
      return { group: '%1', whole: '%0' };
    default:
      return null;
  }
}

/** The replacement editor's placeholder in `flavor`'s own syntax. */
export function replacementPlaceholder(flavor: FlavorId): string {
  const syntax = replacementSyntax(flavor);
  if (syntax === null) return 'replacement: the text as it is';
  return `replacement: ${syntax.group}, ${syntax.named ? `${syntax.named}, ` : ''}or ${syntax.whole} for the whole match`;
}
