// The Perl family at the front door: one parser with the flavor's dialect,
// the whole pattern read as one disjunction, then the flavor's own pass.

import type { ParseResult } from '../tree';
import { perlFamilyOptions } from './options';
import { PerlFamilyParser } from './parser';
import { checkPerlReferences, checkRubyReferences, checkSwiftReferences, renameInMessages, renumberDotnetGroups } from './passes';

/** Reads a pattern of a Perl-family flavor (an unknown id reads as JavaScript). Never throws. */
export function parsePerlFamily(pattern: string, flags: string, flavor: string): ParseResult {
  const parser = new PerlFamilyParser(pattern, perlFamilyOptions(flavor, flags));
  const root = parser.parseDisjunction();
  const groups = parser.groups.slice().sort((a, b) => a.number - b.number);
  switch (flavor) {
    case 'dotnet':
      renumberDotnetGroups(root, groups);
      break;
    case 'ruby': {
      const ignoreCase = flags.includes('i') || /\(\?[a-z]*i[a-z]*[:)]/.test(pattern);
      checkRubyReferences(root, groups, ignoreCase);
      break;
    }
    case 'perl':
      checkPerlReferences(root, groups, pattern);
      break;
    case 'swift':
      checkSwiftReferences(root, groups);
      break;
    case 'icu':
      renameInMessages(root, 'Java', 'ICU');
      break;
  }
  return { root, groups };
}
