// The Code tab's tables: the languages in menu order, the flavor each writes for and takes as
// it is, the four operations, and the records a generator reads and answers.

import type { TestCases } from '../../files/records';
import { flavorIds, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { ReplacementPart } from '../convert/records';
import type { ParseResult } from '../../flavors/tree';

export interface CodeLanguage {
  readonly id: string;
  readonly label: string;
  /** The flavor a pattern from elsewhere is converted into. */
  readonly writesFor: FlavorId;
  /** Whether converted code gets checked in the target engine. */
  readonly check: boolean;
}

const language = (id: string, label: string, writesFor: FlavorId, check = true): CodeLanguage => ({ id, label, writesFor, check });

/** Every language, in menu order. */
export const codeLanguages: readonly CodeLanguage[] = [
  language('javascript', 'JavaScript', 'javascript', false),
  language('typescript', 'TypeScript', 'javascript', false),
  language('dart', 'Dart', 'javascript', false),
  language('python', 'Python', 'python'),
  language('php', 'PHP', 'pcre2'),
  language('perl', 'Perl', 'perl'),
  language('ruby', 'Ruby', 'ruby'),
  language('java', 'Java', 'java'),
  language('kotlin', 'Kotlin', 'java'),
  language('csharp', 'C#', 'dotnet'),
  language('fsharp', 'F#', 'dotnet'),
  language('vb', 'Visual Basic', 'dotnet'),
  language('powershell', 'PowerShell', 'dotnet'),
  language('go', 'Go', 'go'),
  language('rust', 'Rust', 'rust'),
  language('swift', 'Swift', 'swift'),
  language('cpp', 'C++', 'cpp-ecmascript'),
  language('c', 'C (regcomp)', 'posix-ere'),
  language('shell', 'Shell (grep, sed)', 'posix-ere', false),
  language('lua', 'Lua', 'lua'),
  language('vim', 'Vim script', 'vim'),
  language('elisp', 'Emacs Lisp', 'emacs'),
  language('vba', 'VBA, VB6', 'vbscript'),
  language('vbscript', 'VBScript', 'vbscript'),
];

export type CodeOperation = 'test' | 'find' | 'replace' | 'tests';

export const codeOperations: readonly { id: CodeOperation; label: string; title: string }[] = [
  { id: 'test', label: 'Test', title: 'Check whether the text matches' },
  { id: 'find', label: 'Find all', title: 'Loop over every match and its groups' },
  { id: 'replace', label: 'Replace', title: 'Replace matches with the replacement string' },
  { id: 'tests', label: 'Unit tests', title: 'The Tests tab’s test cases as unit tests, in the language’s usual test framework' },
];

const cppOwn = ['cpp'];
/** Each flavor's own languages, in the order the menu lists them first. */
const ownLanguages: Readonly<Partial<Record<FlavorId, readonly string[]>>> = {
  javascript: ['javascript', 'typescript', 'dart'],
  pcre2: ['php'],
  go: ['go'],
  python: ['python'],
  dotnet: ['csharp', 'fsharp', 'vb', 'powershell'],
  java: ['java', 'kotlin'],
  rust: ['rust'],
  'posix-ere': ['c', 'shell'],
  'posix-bre': ['c', 'shell'],
  'cpp-ecmascript': cppOwn,
  'cpp-basic': cppOwn,
  'cpp-extended': cppOwn,
  'cpp-awk': cppOwn,
  'cpp-grep': cppOwn,
  'cpp-egrep': cppOwn,
  lua: ['lua'],
  vim: ['vim'],
  ruby: ['ruby'],
  perl: ['perl'],
  emacs: ['elisp'],
  swift: ['swift'],
  vbscript: ['vba', 'vbscript'],
};

const ownOf = (flavor: FlavorId): readonly string[] => ownLanguages[targetFlavor(flavor)] ?? [];

const menuOrders = new Map<FlavorId, readonly string[]>(
  flavorIds.map((flavor) => {
    const own = ownOf(flavor);
    return [flavor, [...own, ...codeLanguages.map((l) => l.id).filter((id) => !own.includes(id))]];
  }),
);

/** The flavor's own languages, then every other one in menu order. */
export function languagesForFlavor(flavor: FlavorId): readonly string[] {
  return menuOrders.get(flavor) ?? codeLanguages.map((l) => l.id);
}

/** Whether the language takes the flavor's patterns (a Pomsky flavor's: its target's) as they are. */
export function isOwnLanguage(flavor: FlavorId, languageId: string): boolean {
  return ownOf(flavor).includes(languageId);
}

export function codeLanguageOf(id: string): CodeLanguage {
  const found = codeLanguages.find((l) => l.id === id);
  if (!found) throw new Error(`No such code language: ${id}`);
  return found;
}

/** What the Code tab generates from. */
export interface CodeRequest {
  /** Absent means `javascript`. */
  flavor?: FlavorId;
  pattern: string;
  flags: string;
  replacement: string;
  replacementEscapes: boolean;
  tests?: TestCases;
  /** The text the code searches (the workbench's test text); absent is empty. */
  text?: string;
}

/** One group as the find operations print it: the user's label, read at its converted number. */
export interface CodeGroup {
  /**
   * The group's name as the user wrote it, or its number: text, written into code only through
   * the language's string writer (`groupHeading`, or a message the writer quotes).
   */
  label: string;
  number: number;
  /** Its name in the written pattern; into code only through `groupRef`. */
  name?: string;
}

/** What a language's generator reads; it may append to `notes`. */
export interface GeneratorContext {
  flavor: FlavorId;
  pattern: string;
  flags: string;
  replacement: string;
  replacementEscapes: boolean;
  parsed: ParseResult;
  groups: CodeGroup[];
  notes: string[];
  global: boolean;
  swiftReplacement?: ReplacementPart[];
}

export interface GeneratedLines {
  imports: string[];
  body: string[];
}

export type Generator = (operation: Exclude<CodeOperation, 'tests'>, context: GeneratorContext) => GeneratedLines;

export interface TemplateInput {
  imports: string[];
  body: string[];
  match: readonly string[];
  noMatch: readonly string[];
  str: (text: string) => string;
  /** The should-match strings that ask more than a match, as far as the writer's `checks` go. */
  details?: readonly DetailCase[];
  /** The `replace` operation, given when a detail asks for a replacement. */
  replace?: ReplaceLines;
}

/** The `replace` operation's imports and body, and the replacement and scope it was written from. */
export interface ReplaceLines extends GeneratedLines {
  replacement: string;
  global: boolean;
}

/** What a test file can check of a should-match string beyond a match. */
export type DetailCheck = 'found' | 'groups' | 'replaced';

/** A should-match string's detail as a test file checks it. */
export interface DetailCase {
  text: string;
  /** Its place among the should-match strings written, from 1. */
  place: number;
  /** Texts the first match must be: the string itself for a whole match, and the text asked. */
  found: string[];
  /** Each group asked for (at its number and name in the written pattern) and the text it must hold. */
  groups: { group: CodeGroup; expected: string }[];
  replaced?: string;
}

export type TestTemplate = (input: TemplateInput) => string[];

/** One language's generator, test template and string-literal writer. */
export interface LanguageWriter {
  generate: Generator;
  template: TestTemplate;
  str: (text: string) => string;
  /** For each check of a string's detail: true where its test file makes it, else why it can't. */
  checks: Readonly<Record<DetailCheck, true | string>>;
}

export interface GeneratedCode {
  imports: string[];
  body: string[];
  code: string;
  notes: string[];
  /** Present only for converted code in a language whose code is checked. */
  check?: { flavor: FlavorId; source: string; flags: string };
}

/** The comment that stands in for test blocks when there are no test strings. */
export const noTestsText = 'No test cases yet: add strings it should and shouldn’t match in the Tests tab.';
