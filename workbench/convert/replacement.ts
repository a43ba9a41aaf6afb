// Replacement templates in conversion: a template is read in its flavor's syntax (the grammar its
// row names) into parts that say only what to insert, and the parts are written again in the
// target's syntax.

import { decodeReplacementEscapes } from '../../flavors/replacement-escapes';
import {
  parseDotnetReplacement, parseEmacsReplacement, parseGoReplacement, parseJavaReplacement, parseJavaScriptReplacement,
  parseLuaReplacement, parsePcre2Replacement, parsePerlReplacement, parsePosixReplacement, parsePythonReplacement,
  parseRe2Replacement, parseRubyReplacement, parseVBScriptReplacement, parseVimReplacement, type ReplacementItem,
} from '../../flavors/replacement';
import { flavorOf, syntaxOf, type FlavorId } from '../../flavors/registry';
import type { TemplateGrammar } from '../../flavors/syntax';
import type { GroupInfo } from '../../flavors/tree';
import type { NoteFn, ReplacementPart } from './records';

type Item = ReplacementItem;
/** What one syntax makes of the items that are not text, group, match, before or after; null: nothing. */
type OtherItems = (item: Item, source: string) => ReplacementPart | null;

const text = (value: string): ReplacementPart => ({ kind: 'text', value });
const other = (item: Item, source: string, what = source): ReplacementPart => ({ kind: 'other', text: source, what });
const valueOf = (item: Item) => ('value' in item ? (item.value as string) : '');

function readers(grammar: Exclude<TemplateGrammar, 'plain-text'>, groups: readonly GroupInfo[], escapes: boolean): [(t: string) => Item[], OtherItems] {
  switch (grammar) {
    case 'ecmascript':
      return [
        (t) => parseJavaScriptReplacement(t, groups, escapes),
        (item) => (item.kind === 'dollar' ? text('$') : item.kind === 'escape' || item.kind === 'literal-ref' ? text(valueOf(item)) : null),
      ];
    case 'pcre2-substitute':
      return [
        (t) => parsePcre2Replacement(t, groups, escapes),
        (item, source) => {
          if (item.kind === 'escape') return text(item.value);
          if (item.kind === 'dollar') return text('$');
          if (item.kind === 'case') return other(item, source, 'case changes like \\U');
          if (item.kind === 'conditional') return other(item, source, 'conditionals like ${1:+…}');
          if (item.kind === 'input' || item.kind === 'highest' || item.kind === 'mark') return other(item, source);
          return null;
        },
      ];
    case 'ruby-sub':
      return [
        (t) => parseRubyReplacement(t, groups),
        (item) =>
          item.kind === 'backslash' ? text('\\') : item.kind === 'last' ? { kind: 'other', text: '', what: 'the last group that matched (\\+)' } : null,
      ];
    case 'emacs-replace':
      return [
        (t) => parseEmacsReplacement(t, groups),
        (item) =>
          item.kind === 'backslash'
            ? text('\\')
            : item.kind === 'query'
              ? { kind: 'other', text: '', what: 'a \\? to edit the replacement for each match' }
              : null,
      ];
    case 'perl-substitution':
      return [
        (t) => parsePerlReplacement(t, groups),
        (item, source) => {
          if (item.kind === 'escape') return text(item.value);
          if (item.kind === 'case') return other(item, source, 'case changes like \\U');
          if (item.kind === 'last') return { kind: 'other', text: '', what: 'the last group that matched ($+)' };
          if (item.kind === 'closed') return { kind: 'other', text: '', what: 'the group that closed last ($^N)' };
          if (item.kind === 'variable') return { kind: 'other', text: '', what: 'Perl’s own variables like ' + item.name };
          return null;
        },
      ];
    case 'vim-substitute':
      return [
        (t) => parseVimReplacement(t, groups),
        (item) => {
          if (item.kind === 'escape') return text(item.value);
          if (item.kind === 'case') return { kind: 'other', text: '', what: 'case changes like \\u and \\U' };
          if (item.kind === 'expression') return { kind: 'other', text: '', what: 'Vim script expressions (\\=)' };
          return null;
        },
      ];
    case 'lua-gsub':
      return [(t) => parseLuaReplacement(t, groups), (item, source) => (item.kind === 'percent' ? text('%') : other(item, source))];
    case 'sed':
      return [(t) => parsePosixReplacement(t, groups), (item) => (item.kind === 'escape' ? text(item.value) : null)];
    case 're2-rewrite':
      return [(t) => parseRe2Replacement(t, groups, escapes), (item, source) => (item.kind === 'escape' ? text(item.value) : other(item, source))];
    case 'go-expand':
      return [
        (t) => parseGoReplacement(t, groups, escapes),
        (item) => (item.kind === 'escape' ? text(item.value) : item.kind === 'dollar' ? text('$') : null),
      ];
    case 'dotnet-substitution':
      return [
        (t) => parseDotnetReplacement(t, groups),
        (item, source) => (item.kind === 'dollar' ? text('$') : item.kind === 'missing' ? text(source) : other(item, source)),
      ];
    case 'vbscript-replace': {
      const highest = groups.reduce<GroupInfo | undefined>((top, g) => (!top || g.number > top.number ? g : top), undefined);
      return [
        (t) => parseVBScriptReplacement(t, groups),
        (item) => {
          if (item.kind === 'dollar') return text('$');
          if (item.kind === 'last') return highest ? { kind: 'group', group: { ...highest } } : { kind: 'match' };
          if (item.kind === 'input') return { kind: 'other', text: '$_', what: '$_ (the whole text)' };
          return null;
        },
      ];
    }
    case 'java-replacement':
      return [(t) => parseJavaReplacement(t, groups), (item, source) => (item.kind === 'escaped' ? text(item.value) : other(item, source))];
    case 'python-sub':
      return [(t) => parsePythonReplacement(t, groups), (item) => (item.kind === 'escape' ? text(item.value) : null)];
  }
}

/** Reads a template in one flavor's replacement syntax into parts. */
export function readReplacementParts(
  template: string,
  groups: readonly GroupInfo[],
  escapes: boolean,
  syntax: FlavorId,
): ReplacementPart[] {
  const grammar = syntaxOf(syntax).template;
  if (grammar === 'plain-text') return template === '' ? [] : [text(escapes ? decodeReplacementEscapes(template) : template)];
  const [parse, rest] = readers(grammar, groups, escapes);
  const parts: ReplacementPart[] = [];
  for (const item of parse(template)) {
    const source = template.slice(item.start, item.end);
    let part: ReplacementPart | null;
    switch (item.kind) {
      case 'text':
        part = text(item.value);
        break;
      case 'group':
        part = { kind: 'group', group: item.group.name === undefined ? { number: item.group.number } : { number: item.group.number, name: item.group.name } };
        break;
      case 'match':
      case 'before':
      case 'after':
        part = { kind: item.kind };
        break;
      default:
        part = rest(item, source);
    }
    if (part) parts.push(part);
  }
  return parts;
}

const controlNames: Readonly<Record<string, string>> = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\f': '\\f', '\v': '\\v', '\0': '\\0' };
const hasControl = (s: string) => /[\0-\x1f]/.test(s);
const controlEscapes = (s: string) =>
  s.replace(/[\0-\x1f]/g, (c) => controlNames[c] ?? '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
const beforeAfter = (part: ReplacementPart) => (part.kind === 'before' ? 'before' : 'after');

/**
 * Writes parts in a flavor's replacement syntax (the grammar its row names); `escapes` true means
 * the text must be read with the escapes switch on. Notes go to `note` with the severity "lost".
 */
export function writeReplacement(
  parts: readonly ReplacementPart[],
  flavor: FlavorId,
  note: NoteFn,
): { replacement: string; escapes: boolean } {
  const label = flavorOf(flavor).label;
  const grammar = syntaxOf(flavor).template;
  if (grammar === 'sed') return { replacement: writeSed(parts, label, note), escapes: false };
  if (grammar === 're2-rewrite') return writeRe2(parts, note);
  const escapes = grammar === 'python-sub' || parts.some((p) => p.kind === 'text' && hasControl(p.value));
  const out: string[] = [];
  parts.forEach((part, i) => {
    const next = parts[i + 1];
    const wordFollows = next?.kind === 'text' && /^[\p{L}\p{N}_]/u.test(next.value);
    switch (part.kind) {
      case 'text': {
        let v = part.value;
        if (grammar === 'python-sub') v = v.replace(/\\/g, '\\\\');
        else if (grammar === 'java-replacement') {
          v = v.replace(/[\\$]/g, '\\$&');
          if (escapes) v = v.replace(/\\/g, '\\\\');
        } else {
          if (escapes) v = v.replace(/\\/g, '\\\\');
          v = v.replace(/\$/g, '$$$$');
        }
        out.push(escapes ? controlEscapes(v) : v);
        break;
      }
      case 'group': {
        const { number, name } = part.group;
        if (name !== undefined) {
          out.push(grammar === 'python-sub' ? `\\g<${name}>` : grammar === 'ecmascript' ? `$<${name}>` : `\${${name}}`);
        } else if (grammar === 'python-sub') {
          out.push(`\\g<${number}>`);
        } else if (grammar === 'ecmascript') {
          out.push(wordFollows && number < 10 ? `$0${number}` : `$${number}`);
        } else if (grammar === 'java-replacement') {
          if (wordFollows) note(`In ${label} a digit right after $1 can be read as part of the group number`);
          out.push(`$${number}`);
        } else {
          out.push(wordFollows ? `\${${number}}` : `$${number}`);
        }
        break;
      }
      case 'match':
        out.push(
          grammar === 'python-sub'
            ? '\\g<0>'
            : grammar === 'ecmascript' || grammar === 'dotnet-substitution'
              ? '$&'
              : grammar === 'go-expand'
                ? '${0}'
                : '$0',
        );
        break;
      case 'before':
      case 'after':
        if (grammar === 'ecmascript' || grammar === 'pcre2-substitute' || grammar === 'dotnet-substitution') out.push(part.kind === 'before' ? '$`' : "$'");
        else note(`${label} replacements can’t insert the text ${beforeAfter(part)} the match`);
        break;
      case 'other':
        note(`${label} replacements have no ${part.what}`);
        out.push(part.text);
        break;
    }
  });
  return { replacement: out.join(''), escapes };
}

function writeSed(parts: readonly ReplacementPart[], label: string, note: NoteFn): string {
  return parts
    .map((part) => {
      switch (part.kind) {
        case 'text':
          return part.value.replace(/[\\&]/g, '\\$&').replace(/\n/g, '\\n').replace(/\t/g, '\\t');
        case 'group':
          if (part.group.number > 9) note(`${label} replacements (sed’s) refer to groups \\1 to \\9 only`);
          return `\\${part.group.number}`;
        case 'match':
          return '&';
        case 'before':
        case 'after':
          note(`${label} replacements can’t insert the text ${beforeAfter(part)} the match`);
          return '';
        case 'other':
          note(`${label} replacements have no ${part.what}`);
          return part.text;
      }
    })
    .join('');
}

function writeRe2(parts: readonly ReplacementPart[], note: NoteFn): { replacement: string; escapes: boolean } {
  const escapes = parts.some((p) => p.kind === 'text' && hasControl(p.value));
  const replacement = parts
    .map((part) => {
      switch (part.kind) {
        case 'text': {
          const v = part.value.replace(/\\/g, '\\\\');
          return escapes ? controlEscapes(v) : v;
        }
        case 'group':
          if (part.group.number > 9) note('RE2 replacements refer to groups \\1 to \\9 only');
          return `\\${part.group.number}`;
        case 'match':
          return '\\0';
        case 'before':
        case 'after':
          note(`RE2 replacements can’t insert the text ${beforeAfter(part)} the match`);
          return '';
        case 'other':
          note(`RE2 replacements have no ${part.what}`);
          return part.text;
      }
    })
    .join('');
  return { replacement, escapes };
}
