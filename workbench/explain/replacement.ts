/**
 * The replacement explanation: what a template inserts for each match, piece by piece, in the
 * template syntax of the flavor. Every item of the flavor's template parser becomes one row.
 * Where the escapes switch decodes the template before it is read (VBScript, Swift), the rows
 * are made from the decoded text and their spans mapped back onto the editor's text. DOM-free.
 */
import { badgeGlyphLimit } from './badge';
import { readReplacementEscape } from '../../flavors/replacement-escapes';
import { replacementParserFor, templateDecodedFirst, type ReplacementItem } from '../../flavors/replacement';
import { syntaxOf, type FlavorId } from '../../flavors/registry';
import type { TemplateGrammar } from '../../flavors/syntax';
import type { GroupInfo } from '../../flavors/tree';
import type { ExplainRow } from './rows';

/** The text with its replacement escapes decoded, and where each decoded unit came from. */
export function decodeWithPositions(text: string): { decoded: string; positions: number[] } {
  let decoded = '';
  const positions: number[] = [];
  let i = 0;
  while (i < text.length) {
    const escape = text.charCodeAt(i) === 0x5c ? readReplacementEscape(text, i) : null;
    if (escape) {
      decoded += escape.value;
      for (let k = 0; k < escape.value.length; k++) positions.push(i);
      i += escape.length;
    } else {
      decoded += text[i];
      positions.push(i);
      i++;
    }
  }
  positions.push(text.length);
  return { decoded, positions };
}

const visible = (value: string) => /^[\p{L}\p{M}\p{N}\p{P}\p{S}]$/u.test(value);

/** "Insert a space", "Insert 3 spaces", or the text quoted. */
function textWording(value: string): string {
  if (value !== '' && value.trim() === '') return value.length === 1 ? 'Insert a space' : `Insert ${value.length} spaces`;
  return `Insert “${value}” literally`;
}

const groupWords = (g: GroupInfo) => (g.name !== undefined ? `group “${g.name}” (group ${g.number})` : `group ${g.number}`);
const groupLabel = (g: GroupInfo) => `Insert the text captured by ${groupWords(g)}`;

/** The row's fields for one item: badge, label, and a glyph when it differs from the item's text. */
type Words = Pick<ExplainRow, 'badge' | 'label'> & { glyph?: string; noGlyph?: boolean };

const whole: Words = { badge: 'backref', label: 'Insert the whole match' };
const before: Words = { badge: 'backref', label: 'Insert all text before the match' };
const after: Words = { badge: 'backref', label: 'Insert all text after the match' };
const dollar: Words = { badge: 'char', label: 'Insert a dollar sign' };
const error = (label: string): Words => ({ badge: 'error', label });

function escapeWords(item: Extract<ReplacementItem, { kind: 'escape' }>, named: boolean): Words {
  if (visible(item.value)) return { badge: 'char', label: named ? `Insert “${item.value}” (${item.name})` : `Insert “${item.value}”` };
  return { badge: 'char', label: `Insert a ${item.name}` };
}

const caseWords: Record<string, string> = {
  upper: 'Upper-case what is inserted from here on, until \\E',
  lower: 'Lower-case what is inserted from here on, until \\E',
  upperNext: 'Upper-case the next inserted letter',
  lowerNext: 'Lower-case the next inserted letter',
  end: 'Stop changing case',
};

function wordsFor(item: ReplacementItem, grammar: TemplateGrammar, src: string, groups: readonly GroupInfo[]): Words {
  const hasGroups = groups.length > 0;
  switch (item.kind) {
    case 'text':
      return { badge: 'literal', label: textWording(item.value), noGlyph: true };
    case 'match':
      if (grammar === 'ecmascript') return { ...whole, glyph: '$&' };
      if (grammar === 'lua-gsub' && src === '%1') return { ...whole, label: 'Insert the whole match (the pattern has no captures, so %1 is all of it)' };
      return whole;
    case 'before':
      if (grammar === 'ecmascript') return { ...before, glyph: '$`' };
      if (grammar === 'dotnet-substitution' || grammar === 'vbscript-replace') return { ...before, label: 'Insert the text before the match' };
      return before;
    case 'after':
      if (grammar === 'ecmascript') return { ...after, glyph: "$'" };
      if (grammar === 'dotnet-substitution' || grammar === 'vbscript-replace') return { ...after, label: 'Insert the text after the match' };
      return after;
    case 'dollar':
      return grammar === 'dotnet-substitution' || grammar === 'vbscript-replace' ? dollar : { ...dollar, glyph: '$$' };
    case 'input':
      return { badge: 'backref', label: grammar === 'pcre2-substitute' ? 'Insert the whole text' : 'Insert the whole text searched' };
    case 'highest':
      return { badge: 'backref', label: 'Insert the highest-numbered group that matched' };
    case 'mark':
      return { badge: 'backref', glyph: '$*', label: 'Insert the name of the last (*MARK) or other named verb passed' };
    case 'last':
      if (grammar === 'ruby-sub') return { badge: 'backref', label: 'Insert what the last group that matched captured' };
      if (grammar === 'perl-substitution') return { badge: 'backref', label: 'Insert what the highest-numbered group that took part in the match captured' };
      if (grammar === 'vbscript-replace' && !hasGroups) return { badge: 'backref', label: 'Insert the whole match (the last group, with none)' };
      return { badge: 'backref', label: 'Insert the text captured by the last group' };
    case 'closed':
      return { badge: 'backref', label: 'Insert what the group that closed last captured' };
    case 'percent':
      return { badge: 'char', label: 'Insert a percent sign' };
    case 'backslash':
      return { badge: 'char', label: 'Insert a backslash' };
    case 'tilde':
      return { badge: 'backref', label: 'Insert the previous replacement (in a fresh Vim there is none, so nothing)' };
    case 'query':
      return error('M-x replace-regexp asks you to edit the replacement here, for each match; Emacs* can’t ask');
    case 'expression':
      return { ...error('A Vim script expression: Glimmet doesn’t run Vim script, so this inserts nothing'), glyph: '\\=' };
    case 'escaped':
      return { badge: 'char', label: `Insert “${item.value}” as it is` };
    case 'escape':
      if (grammar === 'vim-substitute') {
        if (visible(item.value)) return { badge: 'char', label: `Insert “${item.value}”` };
        if (item.name === 'line break') return { badge: 'char', label: 'Break the line here' };
        if (item.name === 'NUL character') return { badge: 'char', label: 'Insert a NUL character (\\n in a :s replacement; \\r breaks the line)' };
        return { badge: 'char', label: `Insert a ${item.name}` };
      }
      return escapeWords(item, grammar === 'ecmascript' || grammar === 'pcre2-substitute' || grammar === 'go-expand' || grammar === 'python-sub');
    case 'case':
      if (grammar === 'vim-substitute') {
        const which = item.which ?? '';
        const vim: Record<string, string> = {
          u: 'Upper-case the next inserted letter',
          U: 'Upper-case what is inserted from here on, until \\e',
          l: 'Lower-case the next inserted letter',
          L: 'Lower-case what is inserted from here on, until \\e',
        };
        return { badge: 'char', label: vim[which] ?? 'Stop changing case' };
      }
      if (grammar === 'perl-substitution') {
        const perl: Record<string, string> = {
          ...caseWords,
          fold: 'Fold the case of what is inserted from here on, until \\E',
          quote: 'Put a backslash before every character from here on that isn’t a letter, digit or _, until \\E',
          end: 'Stop changing case (or quoting)',
        };
        return { badge: 'char', label: perl[item.mode ?? 'end'] };
      }
      {
        const glyphs: Record<string, string> = { upper: '\\U', lower: '\\L', upperNext: '\\u', lowerNext: '\\l', end: '\\E' };
        const mode = item.mode ?? 'end';
        return { badge: 'char', glyph: glyphs[mode], label: caseWords[mode] ?? caseWords.end };
      }
    case 'conditional': {
      const said = (x: string) => (x === '' ? 'nothing' : `“${x}”`);
      const label =
        item.set === null
          ? `Insert the text captured by ${groupWords(item.group)}, or ${said(item.unset)} if it didn’t take part in the match`
          : `If ${groupWords(item.group)} took part in the match insert ${said(item.set)}, otherwise ${said(item.unset)}`;
      return { badge: 'backref', glyph: '${:}', label };
    }
    case 'group':
      return groupWordsFor(item, grammar, src);
    case 'missing':
      return missingWords(item.ref, grammar);
    case 'missing-name':
      if (grammar === 'ruby-sub') return { ...error(`There is no group named “${item.name}”: Ruby raises an IndexError`), glyph: '\\k<>' };
      return { ...error(`There is no group named “${item.name}”, so this inserts nothing`), glyph: '$<>' };
    case 'unknown':
      return error(
        /^[0-9]+$/.test(item.ref)
          ? `There is no group ${item.ref}: PCRE2 reports an error`
          : `There is no group named “${item.ref}”: PCRE2 reports an error`,
      );
    case 'numbered-ignored':
      return error(
        groups.some((g) => g.name !== undefined)
          ? `Inserts nothing: with named groups, Ruby’s plain groups don’t capture, so \\${item.ref} has nothing (use \\k<name>)`
          : `There is no group ${item.ref}, so this inserts nothing`,
      );
    case 'literal-ref':
      if (item.reason === 'no-group') {
        return { ...error(`There is no group ${item.value.replace(/^\$/, '')}, so this inserts “${item.value}” literally`), glyph: item.value };
      }
      if (item.reason === 'unclosed') return { ...error('No closing “>”, so “$<” is inserted literally'), glyph: '$<' };
      return { ...error(`The pattern has no named groups, so “${item.value}” is inserted literally`), glyph: '$<>' };
    case 'variable':
      return error(
        `Perl’s variable ${item.name.replace(/^\$\s+/, '$')}, filled in here: its value has nothing to do with the match ` +
          '(write \\$ for a dollar sign, \\@ for an at sign)',
      );
    case 'invalid':
      return invalidWords(item, grammar);
  }
}

function groupWordsFor(item: Extract<ReplacementItem, { kind: 'group' }>, grammar: TemplateGrammar, src: string): Words {
  const label = groupLabel(item.group);
  switch (grammar) {
    case 'ecmascript':
      return { badge: 'backref', label, glyph: item.byName ? '$<>' : src };
    case 'lua-gsub':
      return { badge: 'backref', label: `Insert what capture ${item.group.number} captured (for a position capture, the position)` };
    case 'ruby-sub':
      return { badge: 'backref', label, glyph: src.startsWith('\\k') ? '\\k<>' : src };
    case 'perl-substitution': {
      const glyph = src.startsWith('$+{') ? '$+{}' : src.startsWith('${') ? '${}' : src;
      let words =
        item.others && item.others.length > 0 && item.group.name !== undefined
          ? `Insert the text captured by the first group named “${item.group.name}” that took part in the match`
          : label;
      if (src.startsWith('\\')) words += ` (\\1 is $1 in s///; better written as $1)`;
      return { badge: 'backref', label: words, glyph };
    }
    default:
      return { badge: 'backref', label, glyph: shortReference(src) };
  }
}

/**
 * A reference as its badge shows it: as written, or, when it is longer than a badge holds, its
 * brackets without the name or number inside (`${}`, `\g<>`), not the kind's own glyph.
 */
function shortReference(src: string): string {
  if (src.length <= badgeGlyphLimit) return src;
  const bracketed = /^(.*?[{<])[^{}<>]*([}>])$/.exec(src);
  return bracketed ? bracketed[1] + bracketed[2] : src;
}

function missingWords(ref: string, grammar: TemplateGrammar): Words {
  switch (grammar) {
    case 'go-expand': {
      const split = /^([0-9]+)(.+)$/.exec(ref);
      const more = split ? `; write \${${split[1]}}${split[2]} for group ${split[1]} followed by “${split[2]}”` : '';
      return error(`There is no group “${ref}”, so this inserts nothing${more}`);
    }
    case 're2-rewrite':
      return error(`There is no group ${ref}: RE2 refuses this replacement`);
    case 'sed':
      return error(`There is no group ${ref}: sed refuses this, and here it inserts nothing`);
    case 'perl-substitution':
      return error(/^[0-9]+$/.test(ref) ? `There is no group ${ref}, so this inserts nothing` : `There is no group named “${ref}”, so this inserts nothing`);
    case 'dotnet-substitution':
    case 'vbscript-replace':
      return error(`There is no such group, so .NET inserts “${ref}” as it is`);
    default:
      return error(`There is no group ${ref}, so this inserts nothing`);
  }
}

function invalidWords(item: Extract<ReplacementItem, { kind: 'invalid' }>, grammar: TemplateGrammar): Words {
  switch (grammar) {
    case 're2-rewrite':
      return error('RE2 reads only \\0 to \\9 and \\\\ after a backslash: it refuses this replacement (turn on \\n for \\n and the like)');
    case 'lua-gsub':
      return error(
        /[1-9]/.test(item.ref ?? '')
          ? `There is no capture ${item.ref}: Lua refuses this (invalid capture index)`
          : 'Lua refuses a % here: only %0 to %9 and %% (write %% for a percent sign)',
      );
    case 'emacs-replace':
      return error(`${item.message ?? ''}: only \\&, \\1 to \\9 and \\\\ take a backslash`);
    default:
      return error(item.message ?? item.text ?? '');
  }
}

/**
 * The rows of a replacement template, one per item in template order, none with children. An
 * empty template gives the one row "Insert nothing: each match is deleted". Pomsky flavors are
 * passed as their target flavor by the caller.
 */
export function explainReplacement(template: string, groups: readonly GroupInfo[], escapes = false, flavor: FlavorId = 'javascript'): ExplainRow[] {
  if (template === '') return [{ start: 0, end: 0, children: [], badge: 'literal', glyph: '∅', label: 'Insert nothing: each match is deleted' }];
  const grammar = syntaxOf(flavor).template;
  const decodes = escapes && templateDecodedFirst(flavor);
  const { decoded, positions } = decodes ? decodeWithPositions(template) : { decoded: template, positions: null };
  if (grammar === 'plain-text') {
    return [
      {
        start: 0, end: template.length, children: [], badge: 'literal',
        label: `${textWording(decoded)}: Swift reads nothing in it (no groups, nor the match)`,
      },
    ];
  }
  const parser = replacementParserFor(flavor);
  const items = parser ? parser(decoded, groups, escapes) : [];
  return items.map((item) => {
    const src = decoded.slice(item.start, item.end);
    const words = wordsFor(item, grammar, src, groups);
    const row: ExplainRow = {
      start: positions ? positions[item.start] : item.start,
      end: positions ? positions[item.end] : item.end,
      children: [],
      badge: words.badge,
      label: words.label,
    };
    if (!words.noGlyph) row.glyph = words.glyph ?? src;
    if (words.badge === 'error') row.warn = true;
    return row;
  });
}
