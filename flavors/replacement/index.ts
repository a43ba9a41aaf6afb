/**
 * Replacement templates: which parser reads a flavor's template, and the parsers themselves.
 */
import type { GroupInfo } from '../tree';
import { type FlavorId, targetFlavor } from '../registry';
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
