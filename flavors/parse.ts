// The one door through which a pattern becomes a tree: picks the parser by
// flavor, sets the Perl-family dialect from the flavor and its flag letters,
// and runs the pass that gives each flavor what its engine adds after parsing.
// Stateless and synchronous; never throws for a bad pattern.

import type { FlavorId } from './registry';
import type { ParseResult } from './tree';
import { parseStdRegex, type StdRegexGrammar } from './cpp-posix/parse';
import { parseLua } from './lua/parse';
import { parsePosix } from './posix/parse';
import { parseVim } from './vim/parse';
import { parseEmacs } from './emacs/parse';
import { parseVBScript } from './vbscript/parse';
import { parsePerlFamily } from './perl/front';
import { checkCppEcmascript } from './perl/cpp-ecmascript';
import { isPatternCompleteTree } from './perl/passes';

/** A parser of one family: the pattern, the flavor's flag letters and the flavor id in, a tree out. */
export type FamilyParser = (pattern: string, flags: string, flavor: string) => ParseResult;

/** The parsers outside the Perl family, one line each. */
const familyParsers: Record<'posix' | 'stdRegex' | 'lua' | 'vim' | 'emacs' | 'vbscript', FamilyParser> = {
  posix: (pattern, _flags, flavor) => parsePosix(pattern, flavor === 'posix-bre'),
  stdRegex: (pattern, _flags, flavor) => parseStdRegex(pattern, flavor.slice(4) as StdRegexGrammar),
  lua: (pattern) => parseLua(pattern),
  vim: (pattern) => parseVim(pattern),
  emacs: (pattern) => parseEmacs(pattern),
  vbscript: (pattern) => parseVBScript(pattern),
};

/** Reads a pattern of any flavor ("javascript" when none is given) into its tree. Never throws. */
export function parsePattern(pattern: string, flags = '', flavor: FlavorId | string = 'javascript'): ParseResult {
  if (flavor === 'posix-ere' || flavor === 'posix-bre') return familyParsers.posix(pattern, flags, flavor);
  if (flavor.startsWith('cpp-')) return parseCpp(pattern, flags, flavor);
  if (flavor === 'lua') return familyParsers.lua(pattern, flags, flavor);
  if (flavor === 'vim') return familyParsers.vim(pattern, flags, flavor);
  if (flavor === 'emacs') return familyParsers.emacs(pattern, flags, flavor);
  if (flavor === 'vbscript') return familyParsers.vbscript(pattern, flags, flavor);
  return parsePerlFamily(pattern, flags, flavor);
}

/** Reads a pattern of one of the six std::regex flavors. */
export function parseCpp(pattern: string, flags: string, flavor: FlavorId | string): ParseResult {
  if (flavor !== 'cpp-ecmascript') return familyParsers.stdRegex(pattern, flags, flavor);
  // std::regex's ECMAScript is JavaScript's grammar of 1999: no \p{…}, no set operations, no s flag,
  // and none of web browsers' octal escapes.
  const result = parsePerlFamily(pattern, flags.replace(/[uvsdy]/g, ''), flavor);
  return checkCppEcmascript(result, pattern);
}

/** Whether a pattern parses without a fault in its flavor: no error node, no unterminated group or class. */
export function isPatternComplete(pattern: string, flags = '', flavor: FlavorId | string = 'javascript'): boolean {
  return isPatternCompleteTree(parsePattern(pattern, flags, flavor).root);
}
