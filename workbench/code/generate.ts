// Code generation's front door: conversion into the language's flavor, the numbering of groups
// across it, the call of the language's generator, and the assembly of the finished text.

import type { FlavorId } from '../../flavors/registry';
import { parsePattern } from '../../flavors/parse';
import type { PatternNode } from '../../flavors/tree';
import type { TestDetail } from '../../files/records';
import { convertPattern } from '../convert';
import { readReplacementParts } from '../convert/replacement';
import { isOwnLanguage, codeLanguageOf, type CodeGroup, type CodeOperation, type CodeRequest, type GeneratedCode, type GeneratorContext, type LanguageWriter } from './tables';
import { dynamicWriters } from './dynamic';
import { managedWriters } from './managed';
import { compiledWriters } from './compiled';
import { toolWriters } from './tools';
import { goImports } from './imports';
import { subjectCutNote, subjectText, withSubject } from './subject';

/** Each language's generator, test template and string-literal writer. */
export const codeWriters: Readonly<Record<string, LanguageWriter>> = {
  ...dynamicWriters,
  ...managedWriters,
  ...compiledWriters,
  ...toolWriters,
};

const swiftClosureNote =
  'Swift’s replacing(_:with:) puts its text in as it is: no groups or the match (the Code tab writes a closure for those)';

/** The walk of group mapping: sequences, alternatives, quantified targets and group bodies. */
function walkGroups(root: PatternNode, visit: (node: PatternNode) => void): void {
  const stack: PatternNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    visit(node);
    let children: readonly PatternNode[] = [];
    if (node.type === 'sequence') children = node.items;
    else if (node.type === 'alternation') children = node.alternatives;
    else if (node.type === 'quantified') children = [node.target];
    else if (node.type === 'group') children = [node.body];
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
}

function distinctGroups(root: PatternNode): { number: number; name?: string }[] {
  const seen = new Set<number>();
  const out: { number: number; name?: string }[] = [];
  walkGroups(root, (node) => {
    if (node.type !== 'group' || node.number === undefined || seen.has(node.number)) return;
    seen.add(node.number);
    out.push(node.name === undefined ? { number: node.number } : { number: node.number, name: node.name });
  });
  return out;
}

const isPosixFlavor = (flavor: FlavorId): boolean => flavor === 'posix-ere' || flavor === 'posix-bre';
const posixCapturing = new Set(['capture', 'named', 'noncapture', 'modifiers']);

/** The user's groups, each under its own label, at the number it has in the converted pattern. */
export function mapGroups(source: FlavorId, target: FlavorId, request: CodeRequest, converted: PatternNode): CodeGroup[] {
  const own = parsePattern(request.pattern, request.flags, source);
  const label = (group: { number: number; name?: string }): string => group.name ?? String(group.number);
  if (isPosixFlavor(target) && !isPosixFlavor(source)) {
    const mapped = new Map<number, number>();
    let count = 0;
    walkGroups(own.root, (node) => {
      if (node.type !== 'group' || !posixCapturing.has(node.kind)) return;
      count++;
      if (node.number !== undefined && !mapped.has(node.number)) mapped.set(node.number, count);
    });
    return own.groups.map((g) => ({ label: label(g), number: mapped.get(g.number) ?? g.number }));
  }
  const before = distinctGroups(own.root);
  const after = distinctGroups(converted);
  return own.groups.map((g) => {
    const position = before.findIndex((b) => b.number === g.number);
    const to = position >= 0 ? after[position] : undefined;
    const at = to ?? g;
    return at.name === undefined ? { label: label(g), number: at.number } : { label: label(g), number: at.number, name: at.name };
  });
}

/**
 * The code of one language and operation for a request; never throws for any pattern. The test,
 * find and replace code first defines the text it searches, from the request's text.
 */
export function generateCode(languageId: string, operation: CodeOperation, request: CodeRequest): GeneratedCode {
  if (operation === 'tests') return generateUnitTests(languageId, request);
  return generateOperation(languageId, operation, request, true);
}

function generateOperation(languageId: string, operation: Exclude<CodeOperation, 'tests'>, request: CodeRequest, definingText: boolean): GeneratedCode {
  const language = codeLanguageOf(languageId);
  const writer = codeWriters[languageId];
  const source = request.flavor ?? 'javascript';
  const target = isOwnLanguage(source, languageId) ? source : language.writesFor;
  const converting = source !== target;
  let pattern = request.pattern;
  let flags = request.flags;
  let replacement = request.replacement;
  let replacementEscapes = request.replacementEscapes;
  let notes: string[] = [];
  if (converting) {
    const converted = convertPattern(
      { pattern, flags, replacement: request.replacement, replacementEscapes: request.replacementEscapes },
      source,
      target,
    );
    pattern = converted.pattern;
    flags = converted.flags;
    replacement = converted.replacement ?? '';
    replacementEscapes = converted.replacementEscapes ?? false;
    notes = converted.notes.map((n) => n.message);
  }
  const parsed = parsePattern(pattern, flags, target);
  const context: GeneratorContext = {
    flavor: target,
    pattern,
    flags,
    replacement,
    replacementEscapes,
    parsed,
    groups: mapGroups(source, target, request, parsed.root),
    notes,
    global: flags.includes('g'),
  };
  if (languageId === 'swift' && source !== 'swift') {
    const groups = parsePattern(request.pattern, request.flags, source).groups;
    context.swiftReplacement = readReplacementParts(request.replacement, groups, request.replacementEscapes, source);
    context.notes = context.notes.filter((n) => n !== swiftClosureNote);
  }
  const generated = writer.generate(operation, context);
  const { imports } = generated;
  let body = generated.body;
  if (definingText) {
    const subject = subjectText(request.text ?? '');
    if (subject.cut) context.notes.push(subjectCutNote);
    body = withSubject(languageId, writer.str(subject.text), body);
  }
  const head: string[] = languageId === 'php' ? ['<?php', ''] : [];
  const importLines = languageId === 'go' ? goImports(imports) : imports;
  const lines = [...head, ...importLines, ...(importLines.length > 0 ? [''] : []), ...body];
  const result: GeneratedCode = { imports, body, code: lines.join('\n'), notes: [...new Set(context.notes)] };
  if (converting && language.check) result.check = { flavor: target, source: pattern, flags };
  return result;
}

/** What a should-match string's detail asks beyond a match, in words; none for a plain row. */
function detailChecks(detail: TestDetail | null | undefined): string[] {
  if (!detail) return [];
  const checks: string[] = [];
  if (detail.whole) checks.push('that it matches as a whole');
  if (detail.found !== undefined && detail.found !== '') checks.push('the text it finds');
  if (Object.values(detail.groups ?? {}).some((value) => value !== '')) checks.push('its groups');
  if (detail.replaced !== undefined) checks.push('its replacement');
  return checks;
}

/**
 * The note naming the Tests tab's checks beyond a match that the test file leaves out: each test
 * asks only whether its string matches. Null when no string asks more.
 */
function leftOutNote(match: readonly string[], details: readonly (TestDetail | null)[]): string | null {
  const asked: string[] = [];
  match.forEach((text, i) => {
    const checks = detailChecks(details[i]);
    if (checks.length > 0) asked.push(`“${text}”: ${checks.join(', ')}`);
  });
  if (asked.length === 0) return null;
  return `These tests check only whether each string matches; the Tests tab also checks ${asked.join('; ')}`;
}

/** The Tests tab's cases as a test file in the language's usual framework. */
export function generateUnitTests(languageId: string, request: CodeRequest): GeneratedCode {
  // The template's function takes the text as its parameter.
  const test = generateOperation(languageId, 'test', request, false);
  const writer = codeWriters[languageId];
  const body = test.body.filter((line) => !line.startsWith('// No g: with it'));
  // The Tests tab's empty row is a string not written yet: it asks nothing, so it makes no test.
  const allDetails = request.tests?.details ?? [];
  const match: string[] = [];
  const details: (TestDetail | null)[] = [];
  (request.tests?.match ?? []).forEach((text, i) => {
    if (text === '') return;
    match.push(text);
    details.push(allDetails[i] ?? null);
  });
  const lines = writer.template({
    imports: test.imports,
    body,
    match,
    noMatch: (request.tests?.noMatch ?? []).filter((text) => text !== ''),
    str: writer.str,
  });
  const note = leftOutNote(match, details);
  return { ...test, imports: [], body: lines, code: lines.join('\n'), notes: note === null ? test.notes : [...test.notes, note] };
}
