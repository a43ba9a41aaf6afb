// The flavors' syntax rows (flavors/syntax.ts) held to the engines: for every flavor and every
// feature a row states, a pattern that uses the feature goes through the flavor's real engine. A
// feature the row claims must compile and find what the feature finds; one it denies must be
// refused, or be read as something else (a literal G for \G, say) that finds something other.
// The engines load as the other engine tests load them: the build's modules in Node, Python in the
// npm Pyodide, .NET in the build's pack, Java through the installed JDK's companion, JavaScript in
// Node's own RegExp. An engine this machine lacks (.NET without a pack, Java without a JDK) is
// skipped and said so. `backtracks` is not a construct and has no pattern: the lint's tests hold it.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import type { RegexEngine, RunResult } from '../../engines/contract';
import { DotnetRegex } from '../../engines/dotnet/dotnet';
import { runJavaScriptFlavor } from '../../engines/javascript/run';
import { InstalledJava } from '../../engines/java/installed';
import { javaAvailable, nodeJavaHost } from '../../engines/java/node-host';
import { PythonRe } from '../../engines/python/python';
import { flavorOf, isPomsky, flavorIds, type FlavorId } from '../../flavors/registry';
import { replacementSyntax } from '../../flavors/replacement/index';
import { lookbehindTakes, type FlagRoles, type FlavorSyntax, type LookbehindKind } from '../../flavors/syntax';
import { nodeEngine } from '../../workbench/insert/node-engines';
import { top } from './runner';

type Span = readonly [number, number] | null;

/** A pattern that uses a feature, a text, and the first match the feature finds there. */
interface Probe {
  readonly pattern: string;
  readonly text: string;
  readonly match: Span;
}

const probe = (pattern: string, text: string, match: Span): Probe => ({ pattern, text, match });

/** The features a row states, each with whether the row claims it (undefined: the row says nothing of it). */
const features = {
  possessive: (s: FlavorSyntax) => s.possessive,
  atomicGroups: (s: FlavorSyntax) => s.atomicGroups,
  searchStart: (s: FlavorSyntax) => s.searchStart,
  textAnchors: (s: FlavorSyntax) => s.textAnchors,
  endBeforeFinalBreak: (s: FlavorSyntax) => s.endBeforeFinalBreak,
  dollarBeforeFinalBreak: (s: FlavorSyntax) => s.dollarBeforeFinalBreak,
  lineAnchors: (s: FlavorSyntax) => s.lineAnchors,
  // The row names the spelling the flavor writes; an engine may take the other one too.
  angleNamedGroup: (s: FlavorSyntax) => (s.namedGroup === '(?<name>' ? true : s.namedGroup === null ? false : undefined),
  pNamedGroup: (s: FlavorSyntax) => (s.namedGroup === '(?P<name>' ? true : s.namedGroup === null ? false : undefined),
  quoting: (s: FlavorSyntax) => s.quoting,
  inlineComments: (s: FlavorSyntax) => s.inlineComments,
  conditionals: (s: FlavorSyntax) => s.conditionals,
  branchReset: (s: FlavorSyntax) => s.branchReset,
  // Where groups have no names there is nothing to share.
  sharedNames: (s: FlavorSyntax) => (s.namedGroup === null ? undefined : s.sharedNames),
  balancingGroups: (s: FlavorSyntax) => s.balancingGroups,
  keepOut: (s: FlavorSyntax) => s.keepOut,
  verbs: (s: FlavorSyntax) => s.verbs,
  graphemes: (s: FlavorSyntax) => s.graphemes,
  freeSpacing: (s: FlavorSyntax) => s.freeSpacing,
  nestedClasses: (s: FlavorSyntax) => s.nestedClasses,
  dotMatchesLineFeed: (s: FlavorSyntax) => s.dotMatchesLineFeed,
  escapedGroups: (s: FlavorSyntax) => s.escapedGroups,
  nullEscape: (s: FlavorSyntax) => s.nullEscape,
  hexBraces: (s: FlavorSyntax) => s.hexBraces,
  lookahead: (s: FlavorSyntax) => s.lookahead,
  fixedLookbehind: (s: FlavorSyntax) => lookbehindTakes(s.lookbehind, 'fixed'),
  alternativesLookbehind: (s: FlavorSyntax) => lookbehindTakes(s.lookbehind, 'alternatives'),
  boundedLookbehind: (s: FlavorSyntax) => lookbehindTakes(s.lookbehind, 'bounded'),
  anyLookbehind: (s: FlavorSyntax) => lookbehindTakes(s.lookbehind, 'any'),
  backreferences: (s: FlavorSyntax) => s.backreferences,
  recursion: (s: FlavorSyntax) => s.recursion,
  unicodeClasses: (s: FlavorSyntax) => s.unicodeClasses,
  newlineAlternates: (s: FlavorSyntax) => s.newlineAlternates,
} satisfies Record<string, (s: FlavorSyntax) => boolean | undefined>;
type Feature = keyof typeof features;

/** Each feature as the Perl family writes it. */
const perlProbes: Readonly<Record<Feature, Probe>> = {
  // a++ keeps every a and the last a then finds none, so the second alternative matches; a greedy
  // reading gives one back and matches all three.
  possessive: probe('a++a|a', 'aaa', [0, 1]),
  atomicGroups: probe('(?>a+)a|a', 'aaa', [0, 1]),
  // A literal G reading finds nothing in "ab".
  searchStart: probe('\\Ga', 'ab', [0, 1]),
  textAnchors: probe('\\Aab\\z', 'ab', [0, 2]),
  // Before the final line break only: a reading as \z, as a plain a or as a literal Z finds other.
  endBeforeFinalBreak: probe('a\\Z', 'a\na\n', [2, 3]),
  dollarBeforeFinalBreak: probe('a$', 'a\n', [0, 1]),
  // With ^ at the text's start only, ^b finds nothing after the line break.
  lineAnchors: probe('^b', 'a\nb', [2, 3]),
  angleNamedGroup: probe('(?<n>a)b', 'ab', [0, 2]),
  pNamedGroup: probe('(?P<n>a)b', 'ab', [0, 2]),
  // Reading \Q and \E as nothing finds axb first.
  quoting: probe('\\Qa.b\\E', 'axba.b', [3, 6]),
  inlineComments: probe('a(?#x)b', 'ab', [0, 2]),
  conditionals: probe('(a)?(?(1)b|c)', 'c', [0, 1]),
  branchReset: probe('(?|(a)|(b))\\1', 'bb', [0, 2]),
  sharedNames: probe('(?<n>a)|(?<n>b)', 'b', [0, 1]),
  // Without balancing, (?<-o>…) is refused or read as a lookbehind that fails.
  balancingGroups: probe('(?<o>a)(?<-o>b)', 'ab', [0, 2]),
  // A reading as a literal K finds nothing in "ab".
  keepOut: probe('a\\Kb', 'ab', [1, 2]),
  verbs: probe('a(*FAIL)|b', 'ab', [1, 2]),
  // e and a combining acute accent: one grapheme of two code units; a literal X finds nothing.
  graphemes: probe('\\X', 'e\u0301', [0, 2]),
  // Read as written, the space must match a space.
  freeSpacing: probe('(?x)a b', 'ab', [0, 2]),
  // Read flat, [a[b] then a literal ] finds nothing in "b".
  nestedClasses: probe('[a[b]]', 'b', [0, 1]),
  dotMatchesLineFeed: probe('.', '\n', [0, 1]),
  // Read as literal parentheses, \(a\) finds nothing in "a".
  escapedGroups: probe('\\(a\\)', 'a', [0, 1]),
  // Read as a literal 0, \0 finds nothing in a null character.
  nullEscape: probe('\\0', '\0', [0, 1]),
  // Read as x{41}, a literal x repeated, or as \x then {41}, it finds nothing in "A".
  hexBraces: probe('\\x{41}', 'A', [0, 1]),
  lookahead: probe('a(?=b)', 'ab', [0, 1]),
  fixedLookbehind: probe('(?<=a)b', 'ab', [1, 2]),
  alternativesLookbehind: probe('(?<=a|cc)b', 'ccb', [2, 3]),
  boundedLookbehind: probe('(?<=a{1,2})b', 'aab', [2, 3]),
  anyLookbehind: probe('(?<=a+)b', 'aab', [2, 3]),
  backreferences: probe('(a)\\1', 'aa', [0, 2]),
  recursion: probe('a(?R)?b', 'aabb', [0, 4]),
  unicodeClasses: probe('\\w', 'é', [0, 1]),
  // Read as a literal line feed, a\nb finds nothing in "b".
  newlineAlternates: probe('a\nb', 'b', [0, 1]),
};

// The grammars that write their groups \( \), and the other spellings of the syntaxes apart.
const basicProbes: Partial<Record<Feature, Probe>> = { backreferences: probe('\\(a\\)\\1', 'aa', [0, 2]) };
const pSharedNames: Partial<Record<Feature, Probe>> = { sharedNames: probe('(?P<n>a)|(?P<n>b)', 'b', [0, 1]) };
const spellings: Partial<Record<FlavorId, Partial<Record<Feature, Probe>>>> = {
  go: pSharedNames,
  re2: pSharedNames,
  rust: pSharedNames,
  python: pSharedNames,
  'posix-bre': basicProbes,
  'cpp-basic': basicProbes,
  'cpp-grep': basicProbes,
  lua: { backreferences: probe('(a)%1', 'aa', [0, 2]), unicodeClasses: probe('%w', 'é', [0, 1]) },
  ruby: { recursion: probe('a\\g<0>?b', 'aabb', [0, 4]) },
  emacs: { textAnchors: probe('\\`ab\\\'', 'ab', [0, 2]), backreferences: probe('\\(a\\)\\1', 'aa', [0, 2]) },
  vim: {
    atomicGroups: probe('\\(a\\+\\)\\@>a\\|a', 'aaa', [0, 1]),
    textAnchors: probe('\\%^ab\\%$', 'ab', [0, 2]),
    lookahead: probe('a\\(b\\)\\@=', 'ab', [0, 1]),
    fixedLookbehind: probe('\\(a\\)\\@<=b', 'ab', [1, 2]),
    alternativesLookbehind: probe('\\(a\\|cc\\)\\@<=b', 'ccb', [2, 3]),
    boundedLookbehind: probe('\\(a\\{1,2}\\)\\@<=b', 'aab', [2, 3]),
    anyLookbehind: probe('\\(a\\+\\)\\@<=b', 'aab', [2, 3]),
    backreferences: probe('\\(a\\)\\1', 'aa', [0, 2]),
  },
};

/**
 * Where an engine takes more than its row says, on purpose: the row says what the flavor does
 * reliably, which menus may offer and conversion may write.
 */
const beyondRow: Partial<Record<FlavorId, Partial<Record<Feature, string>>>> = {
  java: { anyLookbehind: 'Java takes a lookbehind without a length limit, but doesn’t always match it as the others do' },
};

/** The first match of a run, or a refusal. */
type Outcome = { refused: string } | { match: Span };

function outcomeOf(result: RunResult): Outcome {
  if (!result.ok) return { refused: result.error };
  const first = result.matches[0];
  return { match: first ? [first.start, first.end] : null };
}

/** Runs one probe in one engine (the engine's own `run`, or Node's RegExp for JavaScript), with no flags unless given. */
function runProbe(flavor: FlavorId, engine: RegexEngine | null, p: Probe, flags = ''): Outcome {
  const request = { flavor, source: p.pattern, flags, text: p.text };
  try {
    return outcomeOf(engine ? engine.run(request, 1) : runJavaScriptFlavor(request, 1, false));
  } catch (error) {
    return { refused: String(error) };
  }
}

const same = (a: Span, b: Span) => (a === null ? b === null : b !== null && a[0] === b[0] && a[1] === b[1]);

/** What is wrong with a row's word on one feature, or null when the engine bears it out. */
function verdict(claimed: boolean, p: Probe, outcome: Outcome): string | null {
  if (claimed) {
    if ('refused' in outcome) return `claimed, but refused: ${outcome.refused}`;
    return same(outcome.match, p.match) ? null : `claimed, but found ${JSON.stringify(outcome.match)} for ${JSON.stringify(p.match)}`;
  }
  if ('refused' in outcome) return null;
  return same(outcome.match, p.match) ? 'denied, but the engine takes it as the feature' : null;
}

const pyodide = fileURLToPath(new URL('../../node_modules/pyodide/', import.meta.url));
const dotnetPack = join(top, 'build/engines/dotnet/');
const javaHost = javaAvailable() ? nodeJavaHost() : null;

/** The engine of a flavor that is not Pomsky as the engine tests load it; null for JavaScript (Node's RegExp), undefined where this machine has none. */
async function engineOf(flavor: FlavorId): Promise<RegexEngine | null | undefined> {
  if (flavor === 'javascript') return null;
  if (flavor === 'python') return PythonRe.load(pyodide);
  if (flavor === 'dotnet') return existsSync(dotnetPack) ? DotnetRegex.load(dotnetPack) : undefined;
  if (flavor === 'java') return javaHost ? InstalledJava.load(javaHost) : undefined;
  return nodeEngine(flavor);
}

const tally = { run: 0, claimed: 0, denied: 0, flavors: 0, skipped: [] as string[] };
afterAll(() => {
  javaHost?.end();
  console.log(
    `syntax rows: ${tally.run} (flavor, feature) rows run through ${tally.flavors} engines, ${tally.claimed} claimed, ${tally.denied} denied` +
      (tally.skipped.length > 0 ? `; no engine here for ${tally.skipped.join(', ')}` : ''),
  );
});

describe('each flavor’s syntax row, held to its engine', () => {
  const base = flavorIds.filter((id) => !isPomsky(id));
  it.each(base)('%s', async (flavor) => {
    const engine = await engineOf(flavor);
    if (engine === undefined) {
      tally.skipped.push(flavor);
      return;
    }
    tally.flavors++;
    const syntax = flavorOf(flavor).syntax;
    const wrong: string[] = [];
    for (const [feature, claims] of Object.entries(features) as [Feature, (s: FlavorSyntax) => boolean | undefined][]) {
      const p = spellings[flavor]?.[feature] ?? perlProbes[feature];
      const claimed = claims(syntax);
      if (claimed === undefined) continue;
      tally.run++;
      if (claimed) tally.claimed++;
      else tally.denied++;
      const fault = beyondRow[flavor]?.[feature] ? null : verdict(claimed, p, runProbe(flavor, engine, p));
      if (fault) wrong.push(`${feature} (${p.pattern}): ${fault}`);
    }
    if (wrong.length > 0) console.log(flavor, wrong);
    expect(wrong).toEqual([]);
  }, 300_000);
});

// A flag a row names for a feature must turn it on (or, for lines apart, off), whatever the row says
// of the flavor without it.
describe('the flags a row names for a feature, held to the engine', () => {
  const roles: readonly (readonly [keyof FlagRoles, Feature, boolean])[] = [
    ['sharedNames', 'sharedNames', true],
    ['classSets', 'nestedClasses', true],
    ['dotAll', 'dotMatchesLineFeed', true],
    ['linesApart', 'dotMatchesLineFeed', false],
  ];
  const withFlags = flavorIds.filter((id) => !isPomsky(id) && roles.some(([role]) => flavorOf(id).syntax.flagRoles[role] !== undefined));
  it.each(withFlags)('%s', async (flavor) => {
    const engine = await engineOf(flavor);
    if (engine === undefined) return;
    const letters = flavorOf(flavor).syntax.flagRoles;
    for (const [role, feature, on] of roles) {
      const flag = letters[role];
      if (flag === undefined) continue;
      const p = spellings[flavor]?.[feature] ?? perlProbes[feature];
      expect(verdict(on, p, runProbe(flavor, engine, p, flag)), `${feature} (${p.pattern}) with ${flag}`).toBeNull();
    }
  }, 300_000);
});

// The template grammar a row names, held to the engine's replace: a group by its number and the
// whole match and, where the flavor names groups, a group by its name (on a pattern of its own:
// Ruby's numbered references take nothing where groups have names), as the grammar spells them,
// must insert what they stand for; where the template is text as it is, it must stand as written.
describe('each flavor’s template grammar, held to its engine', () => {
  const base = flavorIds.filter((id) => !isPomsky(id));
  it.each(base)('%s', async (flavor) => {
    const engine = await engineOf(flavor);
    if (engine === undefined) return;
    const syntax = flavorOf(flavor).syntax;
    const spelling = replacementSyntax(flavor);
    const replaced = (source: string, replacement: string) => {
      const request = { flavor, source, flags: '', text: 'ab', replacement };
      const result = engine ? engine.run(request, 1) : runJavaScriptFlavor(request, 1, false);
      return result.ok ? result.replaced?.text : result.error;
    };
    const numbered = syntax.escapedGroups ? '\\(a\\)b' : '(a)b';
    const template = spelling ? `${spelling.group}-${spelling.whole}` : '$1-$0';
    expect(replaced(numbered, template), `${syntax.template}: ${numbered} with ${template}`).toBe(spelling ? 'a-ab' : template);
    if (spelling?.named !== undefined && syntax.namedGroup !== null) {
      const named = `${syntax.namedGroup.replace('name', 'n')}a)b`;
      const byName = spelling.named.replace('name', 'n');
      expect(replaced(named, byName), `${syntax.template}: ${named} with ${byName}`).toBe('a');
    }
  }, 300_000);
});

// The kinds of lookbehind stand in order, each taking what the kinds before it take.
it('orders the kinds of lookbehind', () => {
  const kinds: LookbehindKind[] = ['none', 'fixed', 'alternatives', 'bounded', 'any'];
  expect(kinds.map((k) => kinds.filter((n) => lookbehindTakes(k, n)).length)).toEqual([1, 2, 3, 4, 5]);
});
