// Code generation's front door: conversion into the language's flavor, the numbering of groups
// across it, the call of the language's generator, and the assembly of the finished text.

import type { FlavorId } from '../../flavors/registry';
import { parsePattern } from '../../flavors/parse';
import type { PatternNode } from '../../flavors/tree';
import type { TestDetail } from '../../files/records';
import { convertPattern } from '../convert';
import { readReplacementParts } from '../convert/replacement';
import {
  isOwnLanguage, codeLanguageOf, type CodeGroup, type CodeOperation, type CodeRequest, type DetailCase, type DetailCheck, type GeneratedCode,
  type GeneratorContext, type LanguageWriter,
} from './tables';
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

function generateOperation(languageId: string, kind: Exclude<CodeOperation, 'tests'>, request: CodeRequest, definingText: boolean): GeneratedCode {
  return codeOf(languageId, kind, request, definingText).code;
}

/** The code of one operation, and the groups as it numbers them. */
function codeOf(
  languageId: string,
  kind: Exclude<CodeOperation, 'tests'>,
  request: CodeRequest,
  definingText: boolean,
): { code: GeneratedCode; context: GeneratorContext } {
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
  const generated = writer.generate(kind, context);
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
  return { code: result, context };
}

/**
 * What a should-match string's detail asks beyond a match, as the checks a test file makes; a
 * whole match is asked as the string found.
 */
function detailAsks(detail: TestDetail | null | undefined): { check: DetailCheck; words: string }[] {
  if (!detail) return [];
  const asks: { check: DetailCheck; words: string }[] = [];
  if (detail.whole) asks.push({ check: 'found', words: 'that it matches as a whole' });
  if (detail.found !== undefined && detail.found !== '') asks.push({ check: 'found', words: 'the text it finds' });
  if (Object.values(detail.groups ?? {}).some((value) => value !== '')) asks.push({ check: 'groups', words: 'its groups' });
  if (detail.replaced !== undefined) asks.push({ check: 'replaced', words: 'its replacement' });
  return asks;
}

/** The string's detail as the writer's test file checks it; null when it checks none of it. */
function detailCase(text: string, place: number, detail: TestDetail, groups: readonly CodeGroup[], writes: (check: DetailCheck) => boolean): DetailCase | null {
  const found = writes('found') ? [...new Set([...(detail.whole ? [text] : []), ...(detail.found ? [detail.found] : [])])] : [];
  const asked = writes('groups') ? detail.groups ?? {} : {};
  const groupChecks = groups.filter((g) => (asked[g.label] ?? '') !== '').map((group) => ({ group, expected: asked[group.label] }));
  const replaced = writes('replaced') ? detail.replaced : undefined;
  if (found.length === 0 && groupChecks.length === 0 && replaced === undefined) return null;
  return replaced === undefined ? { text, place, found, groups: groupChecks } : { text, place, found, groups: groupChecks, replaced };
}

/**
 * The note naming the Tests tab's checks that the test file leaves out, each with why: those the
 * language's file can't make, and groups the pattern doesn't have. Null when none is left out.
 */
function leftOutNote(writer: LanguageWriter, match: readonly string[], details: readonly (TestDetail | null)[], groups: readonly CodeGroup[]): string | null {
  const labels = new Set(groups.map((g) => g.label));
  const asked: string[] = [];
  match.forEach((text, i) => {
    const detail = details[i];
    const words = detailAsks(detail).flatMap(({ check, words: w }) => {
      const how = writer.checks[check];
      return how === true ? [] : [`${w} (${how})`];
    });
    // A group the pattern doesn't have can't be read: the Tests tab fails it, the file leaves it out.
    if (writer.checks.groups === true) {
      for (const [key, value] of Object.entries(detail?.groups ?? {})) {
        if (value !== '' && !labels.has(key)) words.push(`group ${/^\d+$/.test(key) ? key : `“${key}”`}, which the pattern doesn’t have`);
      }
    }
    if (words.length > 0) asked.push(`“${text}”: ${[...new Set(words)].join(', ')}`);
  });
  return asked.length === 0 ? null : `These tests leave out some of what the Tests tab checks: ${asked.join('; ')}`;
}

/** The Tests tab's cases as a test file in the language's usual framework. */
export function generateUnitTests(languageId: string, request: CodeRequest): GeneratedCode {
  // The template's function takes the text as its parameter.
  const { code: test, context } = codeOf(languageId, 'test', request, false);
  const { groups } = context;
  const writer = codeWriters[languageId];
  const body = test.body.filter((line) => !line.startsWith('// No g: with it'));
  // Every string is a test, the empty one too: the Tests tab hands out no row left unwritten.
  const match = request.tests?.match ?? [];
  const details = match.map((_, i): TestDetail | null => request.tests?.details?.[i] ?? null);
  const writes = (check: DetailCheck) => writer.checks[check] === true;
  const cases: DetailCase[] = [];
  details.forEach((detail, i) => {
    const one = detail ? detailCase(match[i], i + 1, detail, groups, writes) : null;
    if (one) cases.push(one);
  });
  const replacing = cases.some((c) => c.replaced !== undefined);
  const replace = replacing ? codeOf(languageId, 'replace', request, false) : null;
  const lines = writer.template({
    imports: test.imports,
    body,
    match,
    noMatch: request.tests?.noMatch ?? [],
    str: writer.str,
    ...(cases.length > 0 ? { details: cases } : {}),
    ...(replace
      ? { replace: { imports: replace.code.imports, body: replace.code.body, replacement: replace.context.replacement, global: replace.context.global } }
      : {}),
  });
  const notes = [...test.notes, ...(replace?.code.notes ?? [])];
  const note = leftOutNote(writer, match, details, groups);
  return { ...test, imports: [], body: lines, code: lines.join('\n'), notes: [...new Set(note === null ? notes : [...notes, note])] };
}
