// Help's topic on the flavors: one entry per flavor family, whose flags come from the flavor
// table and whose replacement references from the replacement editor's suggestions, so that Help
// lists what the flag row and the replacement field really take; the flavors that run Glimmet's
// own engines are those the table marks with a star.
import { engineVersions, flavorOf, flavors, isPomsky, type FlavorId } from '../../flavors/registry';
import { replacementItems } from '../widgets/completions';
import { inWords } from '../../files/grouped';
import { programEngineLabels, type EngineTextContext } from './engine-texts';

/** The flavors that run Glimmet's own engine rather than their language's: their labels end in a star. */
export function ownEngineFlavors(): FlavorId[] {
  return [...flavors.values()].filter((row) => !isPomsky(row.id) && row.label.endsWith('*')).map((row) => row.id);
}

/** A code span around `text`, fenced so that a backtick inside it shows. */
export function codeSpan(text: string): string {
  return text.includes('`') ? `\`\` ${text} \`\`` : `\`${text}\``;
}

/** Whether Java runs on the JDK installed on the computer: the desktop program, and no Java pack in this build. */
function javaOnInstalledJdk(context: EngineTextContext): boolean {
  const pack = (context.versions ?? engineVersions).java;
  return context.desktop && (typeof pack !== 'string' || pack === '');
}

/** The flag letters of a family, each once in the order met; a letter some dialects lack names the ones that have it. */
export function familyFlags(family: readonly FlavorId[]): string {
  const letters: string[] = [];
  for (const id of family) for (const [letter] of flavorOf(id).flags) if (!letters.includes(letter)) letters.push(letter);
  const words = letters.map((letter) => {
    const having = family.filter((id) => flavorOf(id).flags.some(([l]) => l === letter));
    if (having.length === family.length) return letter;
    return `${letter} (${inWords(having.map((id) => flavorOf(id).engine?.dialect ?? flavorOf(id).label))} only)`;
  });
  return words.length === 1 ? `the flag ${words[0]}` : `the flags ${inWords(words)}`;
}

/**
 * The references a flavor's replacement takes, as its suggestions list them for a pattern with a
 * numbered group and with a named one (Ruby offers `\1` only where no group has a name).
 */
export function replacementReferences(flavor: FlavorId): string[] {
  const numbered = replacementItems(flavor, [{ number: 1 }]).map((item) => item.shown);
  const named = replacementItems(flavor, [{ number: 1, name: 'name' }]).map((item) => item.shown);
  const all = [...named];
  numbered.forEach((shown, index) => {
    if (!all.includes(shown)) all.splice(Math.min(index, all.length), 0, shown);
  });
  return all;
}

function replacementText(flavor: FlavorId): string {
  const references = replacementReferences(flavor);
  if (references.length === 0) return 'the replacement is text as it stands, with no references';
  return `replacements with ${inWords(references.map(codeSpan))}`;
}

interface Family {
  /** The flavors of the family, the one whose engine is named first. */
  flavors: readonly FlavorId[];
  /** Whose engine runs it, as which functions of its language, and what sets it apart. */
  runs: string;
}

function families(context: EngineTextContext): Family[] {
  const cpp: FlavorId[] = ['cpp-ecmascript', 'cpp-basic', 'cpp-extended', 'cpp-awk', 'cpp-grep', 'cpp-egrep'];
  const java = javaOnInstalledJdk(context)
    ? '`java.util.regex` of the JDK installed on this computer (17 or later), `Matcher.find` and `replaceAll`; possessive quantifiers and atomic groups'
    : '`java.util.regex`, `Matcher.find` and `replaceAll`; possessive quantifiers and atomic groups';
  const javascript = context.desktop
    ? 'the web view’s own engine (JavaScriptCore, in WebKitGTK), as `RegExp` with `exec` and `replace`'
    : 'this browser’s own engine, as `RegExp` with `exec` and `replace`';
  return [
    { flavors: ['javascript'], runs: javascript },
    { flavors: ['pcre2'], runs: 'the PCRE2 library, as PHP’s `preg_` functions, R and `grep -P` use it, with `pcre2_substitute` for replacing; recursion, verbs, `\\K`' },
    { flavors: ['go'], runs: 'Go’s `regexp` package (RE2 syntax), `FindAllStringSubmatchIndex` and `ReplaceAllString`; linear time, no lookarounds or backreferences' },
    { flavors: ['python'], runs: 'CPython’s `re` module in Pyodide, `finditer` and `sub`' },
    { flavors: ['dotnet'], runs: '`System.Text.RegularExpressions.Regex` on .NET’s own runtime, `Matches` and `Replace`; balancing groups and right-to-left matching' },
    { flavors: ['java'], runs: java },
    { flavors: ['posix-ere', 'posix-bre'], runs: 'musl’s `regcomp` and `regexec`, extended (ERE) and basic (BRE), replaced as sed does; the leftmost longest match' },
    { flavors: cpp, runs: 'libc++’s `std::regex` in its six grammars (ECMAScript, basic, extended, awk, grep, egrep), with `regex_search` and the format of `regex_replace`' },
    { flavors: ['rust'], runs: 'the `regex` crate, `find_iter` and `replace_all`; no lookarounds or backreferences, so it never backtracks' },
    { flavors: ['lua'], runs: 'Lua’s own patterns, `string.find`, `gmatch` and `gsub`: `%a` classes, `%b()` balanced pairs and `%f` frontiers; not regular expressions' },
    { flavors: ['vim'], runs: 'Vim’s `regexp.c`, searched and replaced as `:%s` does, with magic levels (`\\v`, `\\m`, `\\M`, `\\V`)' },
    { flavors: ['ruby'], runs: 'Onigmo as Ruby carries it, `scan` and `gsub`; `\\h`, `\\g<name>` and absent groups' },
    { flavors: ['perl'], runs: 'Perl itself, `m//g` and `s///g`; the replacement is read as a double-quoted string' },
    { flavors: ['swift'], runs: 'Glimmet’s own engine for Swift’s `Regex`, written from its documentation, found and replaced as `matches(of:)` and `replacing(_:with:)` do; it matches whole characters' },
    { flavors: ['emacs'], runs: 'Glimmet’s own engine for Emacs’s regular expressions, found and replaced as `M-x replace-regexp` does (see Emacs*: not GNU Emacs)' },
    { flavors: ['re2'], runs: 'Google’s RE2 library, as Google Sheets and BigQuery use it; Go’s syntax and linear time' },
    { flavors: ['icu'], runs: 'ICU’s regular expressions, as `NSRegularExpression`, MySQL and LibreOffice use them; Java’s syntax, Unicode throughout' },
    { flavors: ['vbscript'], runs: 'Glimmet’s own engine for `VBScript.RegExp`, as VB6, VBA and VBScript use it (see VBScript*: not Microsoft’s)' },
  ];
}

/** The family's name: its shared engine's, or its flavor's label. */
function familyLabel(family: Family): string {
  const first = flavorOf(family.flavors[0]);
  return first.engine?.label ?? first.label;
}

/** The list of Help's flavors topic: one entry per family, with its flags and replacement references. */
export function flavorEntries(context: EngineTextContext): string[] {
  const entries = families(context).map(
    (family) => `${familyLabel(family)}: ${family.runs}; ${familyFlags(family.flavors)}; ${replacementText(family.flavors[0])}.`,
  );
  entries.push(
    'Pomsky: a language written to be read, compiled by Glimmet’s own Pomsky* compiler to the regular expression of a target flavor, which then runs in that flavor’s engine with its flags and replacement.',
  );
  return entries;
}

/** The topic's first paragraph: which engines run the flavors. */
export function flavorsIntroduction(context: EngineTextContext): string {
  const own = inWords(ownEngineFlavors().map((id) => flavorOf(id).label));
  const web = context.desktop ? 'the web view’s own engine' : 'this browser’s own engine';
  const java = javaOnInstalledJdk(context) ? ' and Java on the JDK installed on this computer' : '';
  const program = inWords(programEngineLabels());
  const elsewhere = `JavaScript runs in ${web}${java}; ${program} run in Glimmet’s own code, and the other engines are compiled to WebAssembly.`;
  return (
    `Each flavor runs the real engine of its language, except ${own}, which run Glimmet’s own engines, written from how the real ones behave (the star says so). ` +
    `${elsewhere} Where an engine is not in this build, its flavor says so when it runs.`
  );
}
