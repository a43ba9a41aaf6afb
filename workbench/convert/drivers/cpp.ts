// Conversion between the six C++ std::regex grammars and every other flavor. Each grammar stands
// for the flavor whose syntax it shares (ECMAScript for JavaScript, basic and grep for POSIX BRE,
// extended, awk and egrep for POSIX ERE); the general converter converts between those, and the
// result is then written in the grammar's own spelling with notes on how std::regex behaves.

import { parseStdRegex, type StdRegexGrammar } from '../../../flavors/cpp-posix/parse';
import { parsePattern } from '../../../flavors/parse';
import { cppGrammar, isCpp, type FlavorId } from '../../../flavors/registry';
import type { CharNode, ClassItem, PatternNode } from '../../../flavors/tree';
import { convertGeneral } from '../general';
import { canMatchEmpty, someThrough } from '../measures';
import { applyEdits, conversionChanged, NoteList, renameLabel, type ConversionInput, type ConversionNote, type ConversionResult, type NoteFn } from '../records';
import { eachClassItem, EditList, firstParseError, groupNumbers, label, walkForEdits, withoutNames } from './common';

/** The flavor whose syntax a C++ grammar shares; any other flavor stands for itself. */
export function substituteOf(flavor: FlavorId): FlavorId {
  if (flavor === 'cpp-ecmascript') return 'javascript';
  if (flavor === 'cpp-basic' || flavor === 'cpp-grep') return 'posix-bre';
  if (isCpp(flavor)) return 'posix-ere';
  return flavor;
}

const isLook = (n: PatternNode) => n.type === 'group' && ['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind'].includes(n.kind);

/** A JavaScript pattern rewritten for std::regex's ECMAScript grammar. */
export function javaScriptToCppEcmascript(pattern: string, flags: string, parsed: { root: PatternNode; groups: readonly { number: number; name?: string }[] }, note: NoteFn): string {
  const edits = new EditList();
  const numbers = new Map<string, number>();
  for (const g of parsed.groups) if (g.name !== undefined && !numbers.has(g.name)) numbers.set(g.name, g.number);
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  const dotAll = flags.includes('s');
  const charEdit = (n: { start: number; end: number; value: string }, inClass = false) => {
    // libc++ refuses \$ in ECMAScript: the dollar is written as a class of its own instead.
    if (src(n) === '\\$') edits.replace(n.start, n.end, inClass ? '$' : '[$]');
    if (!/^\\u\{/.test(src(n))) return;
    let out = '';
    for (let i = 0; i < n.value.length; i++) out += '\\u' + n.value.charCodeAt(i).toString(16).padStart(4, '0');
    if (n.value.length > 1) note('std::regex works on bytes, so a character beyond U+FFFF won’t match as one');
    edits.replace(n.start, n.end, out);
  };
  const propertyNote = () => note('std::regex has no \\p{…}, so this pattern won’t compile in C++');
  const classItems = (items: readonly ClassItem[]) =>
    eachClassItem(items, (c) => charEdit(c, true), (item) => {
      if (item.type === 'property') propertyNote();
    });
  const groupNotes = {
    lookbehind: () => note('std::regex has no lookbehind, so this pattern won’t compile in C++'),
    modifiers: () => note('std::regex has no inline flags like (?i:…), so this pattern won’t compile in C++'),
  };
  walkForEdits(parsed.root, (n) => {
    switch (n.type) {
      case 'char':
        charEdit(n);
        return;
      case 'literal': {
        const text = src(n);
        if (text.includes('\\$')) edits.replace(n.start, n.end, text.replace(/\\[^]/g, (pair) => (pair === '\\$' ? '[$]' : pair)));
        return;
      }
      case 'dot':
        if (dotAll) edits.replace(n.start, n.end, '[\\s\\S]');
        return;
      case 'class':
        classItems(n.items);
        return;
      case 'property':
        propertyNote();
        return;
      case 'group':
      case 'backref':
        withoutNames(n, edits, numbers, groupNotes);
        return;
    }
  });
  if (parsed.groups.some((g) => g.name !== undefined)) note('std::regex has no named groups, so they are numbered here');
  if (/[^\0-\x7f]/.test(pattern) || flags.includes('u')) note('std::regex works on bytes: a non-ASCII character is several of them, so . and classes don’t see it as one');
  if (flags.includes('v')) note('std::regex has no v flag; its class syntax won’t carry over');
  if (flags.includes('y')) note('std::regex has no sticky (y) flag; matches may start anywhere');
  return applyEdits(pattern, edits.edits);
}

const shorthandSpellings: Readonly<Record<string, string>> = {
  d: '[[:digit:]]', D: '[^[:digit:]]', w: '[_[:alnum:]]', W: '[^_[:alnum:]]', s: '[[:space:]]', S: '[^[:space:]]',
};
const escapeValues: Readonly<Record<string, string>> = { n: '\n', r: '\r', t: '\t', f: '\f', a: '\x07', e: '\x1b' };

/** A POSIX pattern rewritten for one of std::regex's five POSIX grammars. */
export function posixToStdRegex(pattern: string, parsed: { root: PatternNode }, grammar: StdRegexGrammar, note: NoteFn): string {
  const edits = new EditList();
  const basic = grammar === 'basic' || grammar === 'grep';
  const lineSeparated = grammar === 'grep' || grammar === 'egrep';
  const name = 'std::regex::' + grammar;
  const root = parsed.root;
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);

  if (grammar === 'grep' && root.type === 'alternation') {
    for (const a of root.alternatives.slice(0, -1)) edits.replace(a.end, a.end + 2, '\n');
  }
  const escapes = (n: { start: number; end: number }) => {
    const text = src(n);
    if (!text.includes('\\')) return;
    let out = '';
    for (let i = 0; i < text.length; i++) {
      if (text[i] !== '\\') {
        out += text[i];
        continue;
      }
      const rest = text.slice(i + 1);
      const hex = /^x([0-9A-Fa-f]{1,2})/.exec(rest);
      const letter = escapeValues[rest[0]];
      if (!hex && letter === undefined) {
        out += text[i] + (rest[0] ?? '');
        i++;
        continue;
      }
      const value = hex ? String.fromCharCode(parseInt(hex[1], 16)) : letter;
      i += hex ? hex[0].length : 1;
      if (grammar === 'awk') out += '\\' + value.charCodeAt(0).toString(8).padStart(3, '0');
      else if (lineSeparated && value === '\n') {
        note(`${name} reads a line break as the start of another alternative, so it can’t match one`);
        out += '\\n';
      } else out += value;
    }
    if (out !== text) edits.replace(n.start, n.end, out);
  };
  const classChar = (c: CharNode) => {
    if (grammar === 'awk' && src(c) === '\\') edits.replace(c.start, c.end, '\\\\');
    else escapes(c);
  };
  const anchorPlace = (n: PatternNode) => {
    if (n.type !== 'anchor' || !basic || (n.kind !== 'start' && n.kind !== 'end')) return;
    const atEdge =
      n.kind === 'start'
        ? n.start === 0 || (grammar === 'grep' && pattern[n.start - 1] === '\n')
        : n.end === pattern.length || (grammar === 'grep' && pattern[n.end] === '\n');
    if (!atEdge) note(`${name} reads ^ as an anchor only at the very start, and $ only at the very end; elsewhere they are characters`);
  };
  walkForEdits(root, (n, isRoot) => {
    switch (n.type) {
      case 'sequence':
        return { mode: false };
      case 'alternation':
        if (grammar === 'basic') note('std::regex::basic has no alternation; grep takes a line break between alternatives');
        else if (grammar === 'grep' && !isRoot) note('std::regex::grep separates alternatives only by line breaks, so not inside a group');
        return { mode: false };
      case 'shorthand':
        if (shorthandSpellings[n.letter] !== undefined) edits.replace(n.start, n.end, shorthandSpellings[n.letter]);
        return;
      case 'anchor':
        if (['boundary', 'nonBoundary', 'wordStart', 'wordEnd'].includes(n.kind)) {
          note(`${name} has no ${src(n)} (word boundaries are GNU’s)`);
        }
        anchorPlace(n);
        return;
      case 'char':
      case 'literal':
        escapes(n);
        // POSIX's BRE reads a ^ or $ inside a sequence as the character; std::regex's basic grammars too.
        if (basic && /(?<!\\)[$^]/.test(src(n))) {
          for (let at = n.start; at < n.end; at++) {
            if (pattern[at] === '\\') at++;
            else if (pattern[at] === '^' || pattern[at] === '$') anchorPlace({ type: 'anchor', start: at, end: at + 1, kind: pattern[at] === '^' ? 'start' : 'end' });
          }
        }
        return;
      case 'class':
        eachClassItem(n.items, classChar);
        return;
      case 'quantified': {
        const q = src({ start: n.quantifier.start, end: n.quantifier.end });
        const spelled = basic && q === '\\+' ? '\\{1,\\}' : basic && q === '\\?' ? '\\{0,1\\}' : undefined;
        return { mode: false, after: spelled === undefined ? undefined : () => edits.replace(n.quantifier.start, n.quantifier.end, spelled) };
      }
      case 'group':
        return { mode: false };
    }
  }, true);
  return applyEdits(pattern, edits.edits);
}

/** Whether a backreference lies anywhere inside a lookahead. */
function backrefInLookahead(root: PatternNode): boolean {
  const stack: { n: PatternNode; inside: boolean }[] = [{ n: root, inside: false }];
  while (stack.length > 0) {
    const { n, inside } = stack.pop()!;
    if (n.type === 'backref' && inside) return true;
    const deeper = inside || (n.type === 'group' && (n.kind === 'lookahead' || n.kind === 'negLookahead'));
    if (n.type === 'sequence') n.items.forEach((x) => stack.push({ n: x, inside: deeper }));
    else if (n.type === 'alternation') n.alternatives.forEach((x) => stack.push({ n: x, inside: deeper }));
    else if (n.type === 'group') stack.push({ n: n.body, inside: deeper });
    else if (n.type === 'quantified') stack.push({ n: n.target, inside: deeper });
  }
  return false;
}

/** The ^ and $ anchors of a tree: whether there are any, and whether one lies inside a lookahead. */
function lineAnchors(root: PatternNode): { any: boolean; inLookahead: boolean } {
  const found = { any: false, inLookahead: false };
  const stack: { n: PatternNode; inside: boolean }[] = [{ n: root, inside: false }];
  while (stack.length > 0) {
    const { n, inside } = stack.pop()!;
    if (n.type === 'anchor' && (n.kind === 'start' || n.kind === 'end')) {
      found.any = true;
      if (inside) found.inLookahead = true;
    }
    const deeper = inside || (n.type === 'group' && (n.kind === 'lookahead' || n.kind === 'negLookahead'));
    if (n.type === 'sequence') n.items.forEach((x) => stack.push({ n: x, inside: deeper }));
    else if (n.type === 'alternation') n.alternatives.forEach((x) => stack.push({ n: x, inside: deeper }));
    else if (n.type === 'group') stack.push({ n: n.body, inside: deeper });
    else if (n.type === 'quantified') stack.push({ n: n.target, inside: deeper });
  }
  return found;
}

const emptyAtEndNote =
  'std::regex looks at the very end of the text only when a search starts there (after a match that ends there, or in an empty text), so an empty match at the end, as $ finds in “ab”, may be missed';

const byteNoteText = 'std::regex reads the text as bytes (UTF-8, as a std::string holds it): é is two, so ., [^…] and the like can match half of one, and é itself or \\u00e9 may not match';

/** Whether a text holds an unescaped "." outside brackets. */
function bareDot(text: string): boolean {
  let inBracket = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '\\') {
      i++;
      continue;
    }
    if (inBracket) {
      if (ch === ']') inBracket = false;
    } else if (ch === '[') {
      inBracket = true;
      if (text[i + 1] === '^') i++;
      if (text[i + 1] === ']') i++;
    } else if (ch === '.') return true;
  }
  return false;
}

/** Renames a label in notes; where a note names it twice, only the last (or the first) mention. */
function renameCppSide(notes: readonly ConversionNote[], name: string, cppName: string, last: boolean): ConversionNote[] {
  const renamedAll = renameLabel(notes, name, cppName);
  return notes.map((n, i) => {
    const first = n.message.indexOf(name);
    const final = n.message.lastIndexOf(name);
    if (first < 0 || first === final) return renamedAll[i];
    const at = last ? final : first;
    return { ...n, message: n.message.slice(0, at) + cppName + n.message.slice(at + name.length) };
  });
}

/** The dispatch entry for every pair with a C++ grammar on one side (and none of the drivers' flavors). */
export function convertCpp(input: ConversionInput, from: FlavorId, to: FlavorId): ConversionResult {
  const subFrom = substituteOf(from);
  const subTo = substituteOf(to);
  const general = convertGeneral(input, subFrom, subTo, {
    parseAs: from,
    realTo: to,
    replacementFrom: isCpp(from) ? 'javascript' : subFrom,
    replacementTo: isCpp(to) ? 'javascript' : subTo,
  });
  const notes = new NoteList();
  notes.addAll(general.notes);
  const note = notes.note;
  let pattern = general.pattern;
  let flags = general.flags;
  let replacement = general.replacement;

  if (to === 'cpp-ecmascript') {
    const parsed = parsePattern(pattern, flags, 'javascript');
    pattern = javaScriptToCppEcmascript(pattern, flags, parsed, note);
    if (backrefInLookahead(parsed.root)) note('std::regex can’t refer to a group from inside a lookahead');
    if (flags.includes('s')) note('std::regex has no s flag: . is written [\\s\\S] there', 'differs');
    flags = [...flags].filter((l) => !'suvy'.includes(l)).join('');
    if (replacement !== undefined) {
      const numbers = groupNumbers(parsed);
      replacement = replacement.replace(/\$<([^>]*)>/g, (whole, name: string) => (numbers.has(name) ? '$' + numbers.get(name) : whole));
    }
  } else if (isCpp(to)) {
    const grammar = cppGrammar(to) as StdRegexGrammar;
    const original = pattern;
    pattern = posixToStdRegex(pattern, parsePattern(pattern, '', subTo), grammar, note);
    if (flags.includes('m')) {
      note(`std::regex::${grammar} has no multiline mode: ^ and $ are the text’s start and end there, and . and [^…] match line breaks`, 'differs');
      flags = flags.replace('m', '');
    }
    const asciiClasses = /\\[wWsSbB<>]|\[:/;
    if (asciiClasses.test(input.pattern) || asciiClasses.test(pattern) || asciiClasses.test(original)) {
      note('std::regex’s classes know only ASCII (the C locale)', 'differs');
    }
    const fault = firstParseError(parseStdRegex(pattern, grammar).root);
    if (fault !== null) note('Not converted: ' + fault);
  }

  if (isCpp(from) && isCpp(to) && input.flags.includes('w') && !flags.includes('w')) flags += 'w';
  const cppFlags = isCpp(to) ? flags : input.flags;
  const wide = cppFlags.includes('w');
  const beyondOrEscape = (text: string) => /[^\0-\x7f]|\\u|\\x[89a-fA-F]/.test(text);
  if (from === 'cpp-ecmascript' && isCpp(to) && to !== 'cpp-ecmascript' && !wide && beyondOrEscape(input.pattern)) {
    note('std::regex’s ECMAScript reads \\u00e9 as one byte, and é as the two of its UTF-8; the other grammars can only write the bytes as they are', 'differs');
  }
  if (from === 'cpp-ecmascript' || to === 'cpp-ecmascript') {
    const side = to === 'cpp-ecmascript' ? parsePattern(pattern, flags, 'cpp-ecmascript') : parsePattern(input.pattern, input.flags, from);
    const anchors = lineAnchors(side.root);
    if (anchors.inLookahead) note('std::regex reads ^ and $ inside a lookahead differently from the others', 'differs');
    if (anchors.any && (input.flags.includes('m') || flags.includes('m'))) {
      note('std::regex::multiline puts ^ and $ at line breaks a little differently from the others', 'differs');
    }
  }
  // std::wregex reads a character beyond U+FFFF whole; the JavaScript it stands for here, without u, doesn't.
  let halvesNote: string | undefined;
  if (from === 'cpp-ecmascript' && input.flags.includes('w') && (to === 'dotnet' || (to === 'javascript' && !/[uv]/.test(flags)))) {
    const root = parsePattern(input.pattern, input.flags, from).root;
    if (someThrough(root, (n) => n.type === 'dot' || n.type === 'class' || (n.type === 'shorthand' && /^[WDS]$/.test(n.letter)))) {
      halvesNote =
        to === 'dotnet'
          ? '.NET reads a character beyond U+FFFF as two halves, so ., classes, \\w and \\p{…} can match half of one or miss it; C++ ECMAScript reads it whole'
          : 'JavaScript without u reads a character beyond U+FFFF as two halves, so . and [^…] can match half of one; C++ ECMAScript reads it whole';
    }
  }
  if (isCpp(from) !== isCpp(to)) {
    // libc++'s search tries every start but the end of the text, where only a search that
    // starts there looks: after a match that ends there, or in an empty text.
    const other = isCpp(to) ? { pattern: input.pattern, flags: input.flags, flavor: from } : { pattern, flags, flavor: to };
    const multiline = other.flags.includes('m') || /\(\?[a-zA-Z]*m/.test(other.pattern);
    if (canMatchEmpty(parsePattern(other.pattern, other.flags, other.flavor).root, { multiline })) note(emptyAtEndNote, 'differs');
    const text = isCpp(to) ? pattern : input.pattern;
    if (cppFlags.includes('i') && /(?![\0-\x7f])\p{Lu}|(?![\0-\x7f])\p{Ll}|\\u|\\x[89a-fA-F]/u.test(text)) {
      note('With i, std::regex matches a letter beyond ASCII only in the case written (é doesn’t match É)', 'differs');
    }
    if (/\\[bB]/.test(text)) note('std::regex sees no word boundary at the very end of the text, after a word character', 'differs');
    if (!wide && (beyondOrEscape(text) || bareDot(text) || text.includes('[^') || /\\[WSDbB]/.test(text))) note(byteNoteText, 'differs');
  }

  let final = notes.notes;
  if (isCpp(from) !== isCpp(to) && label(subFrom) === label(subTo)) {
    // Both sides read as one flavor (JavaScript and C++ ECMAScript): a note that names it twice
    // speaks of the source first, so only the C++ side's mention is renamed.
    final = renameCppSide(final, label(subFrom), isCpp(to) ? label(to) : label(from), isCpp(to));
  } else {
    if (isCpp(to) && subTo !== to) final = renameLabel(final, label(subTo), label(to));
    if (isCpp(from) && subFrom !== from) final = renameLabel(final, label(subFrom), label(from));
  }
  // std::regex's own note on ^ and $ in its basic grammars stands in for POSIX BRE's.
  if (final.some((n) => n.message.includes('reads ^ as an anchor only at the very start, and $ only at the very end'))) {
    final = final.filter((n) => !/ reads [$^] as an anchor only at the (?:start|end) of the pattern, a group or an alternative$/.test(n.message));
  }
  if (halvesNote !== undefined) final = [...final, { message: halvesNote, severity: 'differs' }];
  const result: Omit<ConversionResult, 'changed'> = { pattern, flags, notes: final };
  if (replacement !== undefined) result.replacement = replacement;
  if (general.replacementEscapes !== undefined) result.replacementEscapes = general.replacementEscapes;
  return { ...result, changed: conversionChanged(input, result) };
}
