/**
 * Replacement templates: which parser reads a flavor's template, and the parsers themselves.
 */
import type { GroupInfo } from '../tree';
import { type FlavorId, syntaxOf } from '../registry';
import type { TemplateGrammar } from '../syntax';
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

/** How a flavor's templates write a group by its number, by its name where they can, and the whole match. */
export interface ReplacementSyntax {
  group: string;
  named?: string;
  whole: string;
}

/** What the program knows of one template grammar. */
interface GrammarFacts {
  /** Its parser; null where the template is text as it is. */
  readonly parse: ReplacementParser | null;
  /** How it writes a group and the whole match (`named` where it can name a group); null for text as it is. */
  readonly spelling: ReplacementSyntax | null;
  /**
   * With the escapes switch on, the template is decoded before its parser reads it, by the caller:
   * the parser reads no escapes of its own. The other parsers are passed the switch, or ignore it.
   */
  readonly decodedFirst: boolean;
}

const dollarNamed: ReplacementSyntax = { group: '$1', named: '${name}', whole: '$0' };

/** Each template grammar's parser and spellings. */
const grammars: Readonly<Record<TemplateGrammar, GrammarFacts>> = {
  ecmascript: { parse: parseJavaScriptReplacement, spelling: { group: '$1', named: '$<name>', whole: '$&' }, decodedFirst: false },
  'pcre2-substitute': { parse: parsePcre2Replacement, spelling: dollarNamed, decodedFirst: false },
  'go-expand': { parse: parseGoReplacement, spelling: dollarNamed, decodedFirst: false },
  're2-rewrite': { parse: parseRe2Replacement, spelling: { group: '\\1', whole: '\\0' }, decodedFirst: false },
  'python-sub': { parse: (t, g) => parsePythonReplacement(t, g), spelling: { group: '\\1', named: '\\g<name>', whole: '\\g<0>' }, decodedFirst: false },
  sed: { parse: (t, g) => parsePosixReplacement(t, g), spelling: { group: '\\1', whole: '&' }, decodedFirst: false },
  'lua-gsub': { parse: (t, g) => parseLuaReplacement(t, g), spelling: { group: '%1', whole: '%0' }, decodedFirst: false },
  'ruby-sub': { parse: (t, g) => parseRubyReplacement(t, g), spelling: { group: '\\1', named: '\\k<name>', whole: '\\0' }, decodedFirst: false },
  'perl-substitution': { parse: (t, g) => parsePerlReplacement(t, g), spelling: { group: '$1', named: '$+{name}', whole: '$&' }, decodedFirst: false },
  'emacs-replace': { parse: (t, g) => parseEmacsReplacement(t, g), spelling: { group: '\\1', whole: '\\&' }, decodedFirst: false },
  'vim-substitute': { parse: (t, g) => parseVimReplacement(t, g), spelling: { group: '\\1', whole: '&' }, decodedFirst: false },
  'dotnet-substitution': { parse: (t, g) => parseDotnetReplacement(t, g), spelling: dollarNamed, decodedFirst: false },
  'vbscript-replace': { parse: (t, g) => parseVBScriptReplacement(t, g), spelling: { group: '$1', whole: '$&' }, decodedFirst: true },
  'java-replacement': { parse: (t, g) => parseJavaReplacement(t, g), spelling: dollarNamed, decodedFirst: false },
  'plain-text': { parse: null, spelling: null, decodedFirst: true },
};

/**
 * The parser that reads `flavor`'s templates, or null for Swift, whose templates are
 * literal text. A Pomsky flavor reads its target's syntax. The escapes switch is passed to
 * the parsers that read it; the others ignore it (where `templateDecodedFirst`, the template
 * is decoded before it is parsed, by the caller).
 */
export function replacementParserFor(flavor: FlavorId): ReplacementParser | null {
  return grammars[syntaxOf(flavor).template].parse;
}

/** Whether, with the escapes switch on, `flavor`'s template is decoded before its parser reads it. */
export function templateDecodedFirst(flavor: FlavorId): boolean {
  return grammars[syntaxOf(flavor).template].decodedFirst;
}

/**
 * How `flavor`'s templates write a group and the whole match, as the replacement's placeholder
 * shows them; null for Swift, whose template is text as it is. A Pomsky flavor writes its
 * target's. A group by its name only where the flavor's patterns name groups.
 */
export function replacementSyntax(flavor: FlavorId): ReplacementSyntax | null {
  const syntax = syntaxOf(flavor);
  const spelling = grammars[syntax.template].spelling;
  if (spelling === null || syntax.namedGroup !== null || spelling.named === undefined) return spelling;
  return { group: spelling.group, whole: spelling.whole };
}

/** The replacement editor's placeholder in `flavor`'s own syntax. */
export function replacementPlaceholder(flavor: FlavorId): string {
  const syntax = replacementSyntax(flavor);
  if (syntax === null) return 'replacement: the text as it is';
  return `replacement: ${syntax.group}, ${syntax.named ? `${syntax.named}, ` : ''}or ${syntax.whole} for the whole match`;
}
