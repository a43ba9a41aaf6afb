// Conversion between Perl's regular expressions and every other flavor, through PCRE2. Perl and
// PCRE2 share most of their syntax, so both rewrites are edits on the source text.

import { parsePattern } from '../../../flavors/parse';
import type { FlavorId } from '../../../flavors/registry';
import type { ClassItem, GroupNode, PatternNode } from '../../../flavors/tree';
import { applyEdits, conversionChanged, NoteList, type ConversionInput, type ConversionResult, type Converter, type NoteFn, type ReplacementPart } from '../records';
import { readReplacementParts } from '../replacement';
import {
  caseIgnored, eachClassItem, EditList, firstParseError, hexOf, label, lineBreakStrictTarget, mayFoldIntoTwo, onward, renamed, renamingNote, resultOf,
  stripAsciiOptions, templateToHub, toHub, walkForEdits, zeroLeastCount,
} from './common';
import { hasCapture, javascriptKnows, searchStartAfterText } from '../measures';

const openingEnd = (g: GroupNode) => g.start + 2 + (g.modifiers ?? '').length + 1;
const isLook = (n: PatternNode) => n.type === 'group' && ['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind'].includes(n.kind);

/** Perl's names for properties that PCRE2 knows by another name. */
const perlPropertyNames: Readonly<Record<string, string>> = { Cntrl: 'Cc', XPosixCntrl: 'Cc', Alpha: 'Alphabetic', XPosixAlpha: 'Alphabetic' };

/**
 * Whether PCRE2 10.42 knows a property: its own names, a category or a script, or a Unicode name
 * JavaScript's regular expressions also know (binary properties, scripts by either name).
 */
function pcre2Knows(body: string): boolean {
  if (/^(?:Xan|Xps|Xsp|Xwd|Xuc|L&|L_|Any)$/.test(body) || /^(?:sc|Script|scx|Script_Extensions|bc|Bidi_Class)[=:]/i.test(body)) return true;
  if (/^[CLMNPSZ][a-z&]?$/.test(body)) return true;
  return javascriptKnows(body) || javascriptKnows(`Script=${body}`);
}

/** Perl's inline options as PCRE2 reads them: i m n s x a kept once each, xx kept, the rest dropped. */
function perlOptions(text: string, note: NoteFn): string {
  const caret = text.startsWith('^') ? '^' : '';
  const rest = caret ? text.slice(1) : text;
  const dash = rest.indexOf('-');
  const on = dash < 0 ? rest : rest.slice(0, dash);
  const off = dash < 0 ? '' : rest.slice(dash + 1);
  if (/aa/.test(on)) {
    note('Perl’s (?aa) also keeps ASCII letters from matching others when ignoring case (K and the Kelvin sign); PCRE2’s (?a) doesn’t', 'differs');
  }
  if (on.includes('l')) note('Perl’s (?l) follows the locale; PCRE2 has nothing like it', 'differs');
  const side = (s: string) => {
    let out = '';
    for (const l of s) if ('imnsxa'.includes(l) && !out.includes(l)) out += l;
    if ([...s].filter((l) => l === 'x').length === 2) out = out.replace('x', 'xx');
    return out;
  };
  const keptOff = side(off);
  return caret + side(on) + (keptOff !== '' ? '-' + keptOff : '');
}

/** A Perl pattern rewritten as PCRE2. */
export function perlToPcre2(pattern: string, flags: string, note: NoteFn): { pattern: string; flags: string } {
  const parse = parsePattern(pattern, flags, 'perl');
  const edits = new EditList();
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);

  const charEdit = (n: { start: number; end: number; value: string }, inClass: boolean) => {
    const text = src(n);
    if (/^\\[xoN]\{/.test(text)) {
      if (n.value === '\ufffd' && /^\\[xo]/.test(text)) note('PCRE2 has no characters beyond Unicode, like ' + text);
      else edits.replace(n.start, n.end, '\\x{' + hexOf(n.value) + '}');
    } else if (/^\\[A-Za-z]$/.test(text) && text[1] === n.value) {
      edits.replace(n.start, n.end, n.value);
    } else if (text === '{' && !inClass) {
      edits.replace(n.start, n.end, '\\{');
    }
  };
  const property = (n: { start: number; end: number; negated: boolean; body: string }) => {
    const body = perlPropertyNames[n.body] ?? n.body;
    if (!pcre2Knows(body)) note(`PCRE2 doesn’t know the property ${n.body}, so ${src(n)} is left as it is`);
    if (/\s/.test(src(n)) || body !== n.body) edits.replace(n.start, n.end, (n.negated ? '\\P{' : '\\p{') + body + '}');
  };
  const classItems = (items: readonly ClassItem[]) =>
    eachClassItem(items, (c) => charEdit(c, true), (item) => {
      if (item.type === 'property') property(item);
    });
  const optionsEdit = (start: number, end: number, text: string, wrap: (t: string) => string) => {
    const rewritten = perlOptions(text, note);
    if (rewritten !== text) edits.replace(start, end, wrap(rewritten));
  };

  walkForEdits(parse.root, (n) => {
    switch (n.type) {
      case 'flags':
        edits.replaceOptions(n, (m) => perlOptions(m, note));
        return;
      case 'char':
        charEdit(n, false);
        return;
      case 'literal': {
        const text = src(n);
        if (/\\[A-Za-z]|\{/.test(text)) {
          edits.replace(n.start, n.end, text.replace(/\\([A-Za-z])|\\[^]|\{/g, (piece, letter) => letter ?? (piece === '{' ? '\\{' : piece)));
        }
        return;
      }
      case 'class':
        if (src(n).startsWith('(?[')) note('Not converted: PCRE2 has no extended bracketed class like ' + src(n) + ', with its set operations');
        else classItems(n.items);
        return;
      case 'property':
        property(n);
        return;
      case 'anchor':
        if (n.bound === 'wb') {
          edits.replace(n.start, n.end, n.kind === 'nonBoundary' ? '\\B' : '\\b');
          note('PCRE2 has no \\b{wb}, Unicode’s word boundaries (which keep words like don’t whole): \\b instead', 'differs');
        } else if (n.bound !== undefined) {
          const what = n.bound === 'gcb' ? 'grapheme cluster' : n.bound === 'sb' ? 'sentence' : 'line break';
          note('PCRE2 has no ' + src(n) + ' (Unicode’s ' + what + ' boundaries)');
        }
        return;
      case 'quantified': {
        const t = n.target;
        zeroLeastCount(n, pattern, edits);
        if (n.max !== null && n.max < n.min) {
          edits.insert(t.start, '(?!)(?:');
          return { after: () => edits.replace(n.quantifier.start, n.quantifier.end, ')') };
        }
        if (t.type === 'anchor' || t.type === 'verb' || isLook(t)) {
          edits.insert(t.start, '(?:');
          return { after: () => edits.replace(n.quantifier.start, n.quantifier.end, n.min > 0 ? ')' : ')?' + (n.lazy ? '?' : n.possessive ? '+' : '')) };
        }
        return;
      }
      case 'group':
        if (n.kind === 'modifiers' && n.modifiers !== undefined) {
          optionsEdit(n.start, openingEnd(n), n.modifiers, (t) => (t === '' ? '(?:' : '(?' + t + ':'));
        }
        return;
    }
  });

  if (caseIgnored(pattern, flags) && mayFoldIntoTwo(pattern)) {
    note('Ignoring case, Perl lets ß match ss and the like (one letter for two); PCRE2 doesn’t', 'differs');
  }
  const names = parse.groups.filter((g) => g.name !== undefined).map((g) => g.name!);
  let out = (flags.includes('g') ? 'g' : '') + 'u';
  for (const l of 'imsxn') if (flags.includes(l)) out += l;
  if (new Set(names).size < names.length) out += 'J';
  return { pattern: applyEdits(pattern, edits.edits), flags: out };
}

/** The quoted runs \Q…\E spelled out with escapes, and the markers gone. */
function expandQuoted(pattern: string): string {
  let out = '';
  let quoting = false;
  for (let i = 0; i < pattern.length; i++) {
    const ch = pattern[i];
    if (quoting) {
      if (ch === '\\' && pattern[i + 1] === 'E') {
        quoting = false;
        i++;
      } else {
        out += /[A-Za-z0-9_]/.test(ch) || ch.charCodeAt(0) > 0x7f ? ch : '\\' + ch;
      }
    } else if (ch === '\\') {
      if (pattern[i + 1] === 'Q') quoting = true;
      else if (pattern[i + 1] === 'E') {
        // A stray \E ends nothing.
      } else out += ch + (pattern[i + 1] ?? '');
      i++;
    } else {
      out += ch;
    }
  }
  return out;
}

const startOptions = /^\(\*(?:UTF|UCP|NOTEMPTY|NO_|CR|LF|ANY|NUL|BSR_|LIMIT_|CASELESS|TURKISH)/;

/** Whether a node is a class that matches nothing, such as [^\s\S]: a negated one that holds a shorthand and its opposite. */
function matchesNothing(n: PatternNode): boolean {
  if (n.type !== 'class' || !n.negated) return false;
  const letters = n.items.flatMap((item) => (item.type === 'shorthand' ? [item.letter] : []));
  return letters.some((l) => l !== l.toUpperCase() && letters.includes(l.toUpperCase()));
}

/** A PCRE2 pattern rewritten as Perl. */
export function pcre2ToPerl(pattern: string, flags: string, note: NoteFn): { pattern: string; flags: string } {
  const text = pattern.includes('\\Q') ? expandQuoted(pattern) : pattern;
  const parse = parsePattern(text, flags, 'pcre2');
  const edits = new EditList();
  const unicode = flags.includes('u');
  let asciiBound = false;
  const src = (n: { start: number; end: number }) => text.slice(n.start, n.end);

  const options = (letters: string): string => {
    let out = letters.replace(/J/g, '');
    if (out.includes('U')) {
      note('Perl has no inline U (lazy quantifiers by default)');
      out = out.replace(/U/g, '');
    }
    return out.endsWith('-') ? out.slice(0, -1) : out;
  };
  const bodyOf = (n: { body: string }) => n.body;
  const classItem = (item: ClassItem) => {
    switch (item.type) {
      case 'class':
        item.items.forEach(classItem);
        break;
      case 'shorthand':
        if (item.letter === 'C') note('Perl has no \\C (one code unit)');
        if (!unicode && 'dDwWsS'.includes(item.letter)) asciiBound = true;
        break;
      case 'posix':
        if (!unicode) asciiBound = true;
        break;
      case 'property':
        if (['Xan', 'Xps', 'Xsp', 'Xwd', 'Xuc'].includes(bodyOf(item))) note('Perl has no \\p{' + item.body + '}, PCRE2’s own');
        break;
    }
  };

  walkForEdits(parse.root, (n) => {
    switch (n.type) {
      case 'flags': {
        const rewritten = options(n.modifiers);
        if (rewritten !== n.modifiers) edits.replace(n.start, n.end, rewritten === '' ? '' : rewritten === '^' ? '(?^)' : '(?' + rewritten + ')');
        return;
      }
      case 'char':
        if (src(n) === '{') edits.replace(n.start, n.end, '\\{');
        return;
      case 'literal': {
        const s = src(n);
        if (/(?<!\\)\{/.test(s)) edits.replace(n.start, n.end, s.replace(/\\[^]|\{/g, (piece) => (piece === '{' ? '\\{' : piece)));
        return;
      }
      case 'class':
        n.items.forEach(classItem);
        return;
      case 'quantified':
        // Perl takes a character or class repeated {0} once where the text has a character beyond
        // ASCII (a{0}[éü] matches "aé"); what a zero repeat means, no text at all, is written out.
        if (n.max === 0) {
          edits.replace(n.start, n.end, hasCapture(n.target) ? '(?:(?!)' + src(n.target) + ')?' : '(?:)');
          return { skip: true };
        }
        // Perl compiles a class that matches nothing to a failing node, which its repeats can't
        // take (it panics at run time); (?!) fails alike and can be repeated.
        if (!matchesNothing(n.target)) return;
        edits.replace(n.target.start, n.target.end, '(?!)');
        return { skip: true };
      case 'shorthand':
      case 'property':
      case 'posix':
        classItem(n as ClassItem);
        return;
      case 'anchor':
        if (!unicode && (n.kind === 'boundary' || n.kind === 'nonBoundary')) asciiBound = true;
        return;
      case 'recursion': {
        const s = src(n);
        if (s.startsWith('\\g')) edits.replace(n.start, n.end, n.number !== undefined && n.name === undefined ? '(?' + n.number + ')' : '(?&' + n.name + ')');
        return;
      }
      case 'callout':
        edits.replace(n.start, n.end, '');
        note('Perl has no callouts like (?C1)');
        return;
      case 'verb': {
        const s = src(n);
        if (startOptions.test(s)) {
          edits.replace(n.start, n.end, '');
          note('Perl has no ' + s);
        }
        return;
      }
      case 'group': {
        const s = src(n);
        if (n.kind === 'modifiers' && n.modifiers !== undefined) {
          const rewritten = options(n.modifiers);
          if (rewritten !== n.modifiers) edits.replace(n.start, n.start + 3 + n.modifiers.length, rewritten === '' ? '(?:' : '(?' + rewritten + ':');
        }
        if (/^\(\?\*|^\(\*napla:|^\(\*non_atomic_positive_lookahead:/.test(s)) note('Perl has no non-atomic lookahead like (?*…)', 'differs');
        if (/^\(\?<\*|^\(\*naplb:|^\(\*non_atomic_positive_lookbehind:/.test(s)) note('Perl has no non-atomic lookbehind like (?<*…)', 'differs');
        const c = n.condition;
        if (c) {
          const cs = text.slice(c.start, c.end);
          if (c.kind === 'version') note('Perl has no (?(VERSION…)…) condition');
          else if (c.kind === 'group' && c.name !== undefined && /^\([A-Za-z_]\w*\)$/.test(cs)) edits.replace(c.start, c.end, '(<' + c.name + '>)');
          else if (c.kind === 'group' && /^\([+-]\d+\)$/.test(cs) && c.number !== undefined) edits.replace(c.start, c.end, '(' + c.number + ')');
        }
        return;
      }
    }
  });
  let out = applyEdits(text, edits.edits);
  if (asciiBound) out = '(?a)' + out;
  if (flags.includes('U')) note('Perl has no U option (lazy quantifiers by default)');
  if (caseIgnored(text, flags) && mayFoldIntoTwo(text)) {
    note('Ignoring case, Perl lets ß match ss and the like (one letter for two); PCRE2 doesn’t', 'differs');
  }
  return { pattern: out, flags: [...'gimsxn'].filter((l) => flags.includes(l)).join('') };
}

/** The notes on Perl's own matching, read from a Perl pattern. */
export function notePerlBehaviour(pattern: string, flags: string, note: NoteFn): void {
  const root = parsePattern(pattern, flags, 'perl').root;
  if (flags.includes('g') && searchStartAfterText(root)) {
    note('Perl takes \\G fully only at the start of the pattern: after something that takes characters, as in a\\G, a match can start before where the last one ended, and the same match be found again', 'differs');
  }
  const closed = new Set<number>();
  const beginsOptional = (n: PatternNode): boolean => {
    for (let x: PatternNode | undefined = n; x; ) {
      if (x.type === 'alternation') return x.alternatives.some(beginsOptional);
      if (x.type === 'sequence') x = x.items[0];
      else return x.type === 'quantified' && x.min === 0;
    }
    return false;
  };
  const holdsCapture = (n: PatternNode): boolean => {
    const stack = [n];
    while (stack.length > 0) {
      const x = stack.pop()!;
      if (x.type === 'group' && (x.kind === 'capture' || x.kind === 'named')) return true;
      if (x.type === 'sequence') stack.push(...x.items);
      else if (x.type === 'alternation') stack.push(...x.alternatives);
      else if (x.type === 'group') stack.push(x.body);
      else if (x.type === 'quantified') stack.push(x.target);
    }
    return false;
  };
  // The negative lookaround a node is inside, if any: Perl keeps its groups' captures.
  walkForEdits<'' | 'lookahead' | 'lookbehind'>(root, (n, negative) => {
    switch (n.type) {
      case 'quantified':
        if ((n.max === null || n.max > 1) && holdsCapture(n.target)) {
          note('What a group inside a repeated group captured, from one repetition to the next, is Perl’s own: it may differ', 'differs');
        }
        if ((n.target.type === 'anchor' && n.target.kind === 'keep') || n.target.type === 'verb') {
          note('Perl repeats \\K and verbs like (*SKIP) its own way', 'differs');
        }
        return;
      case 'group':
        if (n.kind === 'lookahead' && beginsOptional(n.body)) {
          note('Perl misses matches here: a lookahead that begins with something optional, like (?=a?), has its optimizer look only where that something is (a bug in Perl)', 'differs');
        }
        if ((n.kind === 'capture' || n.kind === 'named') && negative) {
          note(`Perl keeps what a group in a negative ${negative} captured, though the ${negative} failed; the others don’t`, 'differs');
        }
        const inner = negative || (n.kind === 'negLookahead' ? 'lookahead' : n.kind === 'negLookbehind' ? 'lookbehind' : '');
        return {
          modes: n.condition?.assertion ? [negative, inner] : [inner],
          after: () => {
            if (n.number !== undefined) closed.add(n.number);
          },
        };
      case 'backref':
        if (n.number !== undefined && !closed.has(n.number)) note('A backreference comes before its group closes, which Perl allows and others don’t');
        return;
    }
  }, '');
}

/** Parts of a template written as the right side of a Perl substitution. */
export function writePerlReplacement(parts: readonly ReplacementPart[], note: NoteFn): string {
  let out = '';
  for (const part of parts) {
    switch (part.kind) {
      case 'text':
        for (const ch of part.value) {
          if (ch === '\\' || ch === '$' || ch === '@') out += '\\' + ch;
          else if (ch === '\n') out += '\\n';
          else if (ch === '\r') out += '\\r';
          else if (ch === '\t') out += '\\t';
          else if (/[\0-\x1f\x7f]/.test(ch)) out += '\\x{' + hexOf(ch) + '}';
          else out += ch;
        }
        break;
      case 'group':
        out += part.group.name !== undefined ? '$+{' + part.group.name + '}' : '${' + part.group.number + '}';
        break;
      case 'match':
        out += '$&';
        break;
      case 'before':
        out += '$`';
        break;
      case 'after':
        out += "$'";
        break;
      default:
        if (/^\\[ULulE]$/.test(part.text)) out += part.text;
        else note('Perl’s replacements have no ' + part.what);
    }
  }
  return out;
}

/**
 * Perl's \w takes letters, marks and decimal digits; PCRE2's with u and Python's take every number
 * (² and ½ too), and \b follows them. Notes it when the pattern reads words and `other`'s \w is
 * that wider one.
 */
function noteWordNumbers(pattern: string, other: FlavorId, otherFlags: string, note: NoteFn): void {
  const wide = (other === 'pcre2' && otherFlags.includes('u')) || (other === 'python' && !otherFlags.includes('a'));
  if (!wide || !/\\[wWbB]|\[:\^?(?:word|alnum):\]/.test(pattern)) return;
  note(`Perl’s \\w takes letters, marks and decimal digits; ${label(other)}’s also takes the other numbers, like ² and ½`, 'differs');
}

/** The dispatch entry for every pair with Perl on one side (and not Vim or Ruby). */
export function convertPerl(input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  if (from === 'perl') {
    const pcre2 = perlToPcre2(input.pattern, input.flags, renamingNote(note, 'PCRE2', label(to)));
    notePerlBehaviour(input.pattern, input.flags, note);
    const groups = parsePattern(input.pattern, input.flags, 'perl').groups;
    const template = templateToHub(input.replacement, groups, input.replacementEscapes === true, 'perl', 'pcre2', renamingNote(note, 'PCRE2', label(to)));
    const result = onward(resultOf(pcre2.pattern, pcre2.flags, [], template.replacement, template.escapes), 'pcre2', to, notes, convert, ['PCRE2', 'Perl']);
    if (lineBreakStrictTarget(to, result.flags) && /\[\^|\\[PWDSHV]|\\p\{\^/.test(input.pattern)) {
      note('Perl’s [^…] and \\W take line breaks; there, with m, they don’t', 'differs');
    }
    noteWordNumbers(input.pattern, to, result.flags, note);
    return { ...result, changed: conversionChanged(input, result) };
  }
  const hub = stripAsciiOptions(toHub(input, from, 'pcre2', convert), 'perl');
  notes.addAll(renamed(hub.notes, 'PCRE2', 'Perl'));
  noteWordNumbers(input.pattern, from, input.flags, note);
  const perl = pcre2ToPerl(hub.pattern, hub.flags, note);
  notePerlBehaviour(perl.pattern, perl.flags, note);
  const fault = firstParseError(parsePattern(perl.pattern, perl.flags, 'perl').root);
  if (fault !== null) note('Not converted: ' + fault);
  let replacement: string | undefined;
  if (hub.replacement !== undefined) {
    const groups = parsePattern(hub.pattern, hub.flags, 'pcre2').groups;
    const parts = readReplacementParts(hub.replacement, groups, hub.replacementEscapes === true, 'pcre2');
    replacement = writePerlReplacement(parts, note);
  }
  const result = resultOf(perl.pattern, perl.flags, notes.notes, replacement);
  return { ...result, changed: conversionChanged(input, result) };
}
