/**
 * Completions while typing a pattern or a replacement: the flavor's tokens that begin with what was
 * just typed after a backslash, a parenthesis, a bracket or a brace; the references to the match
 * and its groups in the flavor's replacement syntax; on request, a search of the tokens by word.
 * The flavor, the groups and the setting are read at every request, so a change applies at once.
 */
import { acceptCompletion, snippet, type Completion, type CompletionContext, type CompletionResult, type CompletionSource } from '@codemirror/autocomplete';
import { Prec } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { isPomsky, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { isSubmenu, isToken, pomskyTokenMenu, tokenMenu, tokenShown, type MenuEntry, type Token } from '../../workbench/insert/catalog';

/** One proposal. */
export interface CompletionItem {
  shown: string;
  label: string;
  section: string;
  template: string;
}

const sectionOrder = [
  'Shorthand character class', 'Anchor', 'Basics', 'Character class', 'Quantifier', 'Lookaround', 'Unicode property', 'Character', 'Non-printable character',
];
const sectionRank = (section: string): number => {
  const rank = sectionOrder.indexOf(section);
  return rank < 0 ? 4.5 : rank;
};

const escapeBraces = (text: string): string => text.replace(/[{}]/g, (brace) => `\\${brace}`);

/** A token's snippet: its form's initial values as fields, a wrap token's inside as one more. */
export function tokenTemplate(token: Token): string {
  let rest = token.text;
  let out = '';
  let field = 0;
  for (const { value } of token.form?.fields ?? []) {
    if (value === '') continue;
    const at = rest.indexOf(value);
    if (at < 0) continue;
    out += `${escapeBraces(rest.slice(0, at))}\${${++field}:${escapeBraces(value)}}`;
    rest = rest.slice(at + value.length);
  }
  out += escapeBraces(rest);
  if (token.mode === 'wrap') out += `\${${++field}:${escapeBraces(token.empty ?? '')}}${escapeBraces(token.close ?? '')}`;
  if (field > 0) out += '${0}';
  return out;
}

function collect(entries: readonly MenuEntry[], section: string, into: CompletionItem[]): void {
  for (const entry of entries) {
    if (isSubmenu(entry)) collect(entry.submenu(), entry.label, into);
    else if (isToken(entry)) into.push({ shown: tokenShown(entry), label: entry.label, section, template: tokenTemplate(entry) });
  }
}

/** The pattern's items for a flavor and its groups, in section order (a Pomsky flavor's own catalog for it). */
export function patternItems(flavor: FlavorId, groups: readonly GroupInfo[]): CompletionItem[] {
  const items: CompletionItem[] = [];
  collect(isPomsky(flavor) ? pomskyTokenMenu(() => {}) : tokenMenu(() => groups, () => {}, flavor), 'Basics', items);
  return items.map((item, index) => ({ item, index })).sort((a, b) => sectionRank(a.item.section) - sectionRank(b.item.section) || a.index - b.index).map(({ item }) => item);
}

const reference = (shown: string, label: string): CompletionItem => ({ shown, label, section: 'References', template: escapeBraces(shown) });
const character = (shown: string, label: string): CompletionItem => ({ shown, label, section: 'Characters', template: escapeBraces(shown) });

/** The replacement's items for a flavor (a Pomsky flavor's target) and the pattern's groups. */
export function replacementItems(flavor: FlavorId, groups: readonly GroupInfo[]): CompletionItem[] {
  const f = targetFlavor(flavor);
  const numberLabel = (g: GroupInfo) => (g.name !== undefined ? `Group ${g.number} (“${g.name}”)` : `Group ${g.number}`);
  const numbered = (write: (n: number) => string, list: readonly GroupInfo[] = groups) => list.map((g) => reference(write(g.number), numberLabel(g)));
  const named = (write: (name: string) => string) =>
    groups.filter((g) => g.name !== undefined).map((g) => reference(write(g.name!), `Group “${g.name}”`));
  const whole = (text: string) => reference(text, 'The whole match');
  const before = (text: string) => reference(text, 'The text before the match');
  const after = (text: string) => reference(text, 'The text after the match');
  const firstNine = groups.filter((g) => g.number <= 9);
  switch (f) {
    case 'javascript':
      return [whole('$&'), ...numbered((n) => `$${n}`), ...named((n) => `$<${n}>`), before('$`'), after("$'"), character('$$', 'A dollar sign')];
    case 'pcre2':
      return [whole('$0'), ...numbered((n) => `$${n}`), ...named((n) => `\${${n}}`), character('$$', 'A dollar sign')];
    case 'go':
    case 'rust':
      return [whole('${0}'), ...numbered((n) => `\${${n}}`), ...named((n) => `\${${n}}`), character('$$', 'A dollar sign')];
    case 're2':
      return [whole('\\0'), ...numbered((n) => `\\${n}`, firstNine), character('\\\\', 'A backslash')];
    case 'dotnet':
      return [
        whole('$&'), ...numbered((n) => `$${n}`), ...named((n) => `\${${n}}`), before('$`'), after("$'"),
        reference('$+', 'The last group'), reference('$_', 'The whole text'), character('$$', 'A dollar sign'),
      ];
    case 'vbscript':
      return [whole('$&'), ...numbered((n) => `$${n}`), before('$`'), after("$'"), reference('$+', 'The last group'), reference('$_', 'The whole text'), character('$$', 'A dollar sign')];
    case 'java':
    case 'icu':
      return [whole('$0'), ...numbered((n) => `$${n}`), ...named((n) => `\${${n}}`), character('\\$', 'A dollar sign')];
    case 'python':
      return [whole('\\g<0>'), ...numbered((n) => `\\g<${n}>`), ...named((n) => `\\g<${n}>`), character('\\\\', 'A backslash')];
    case 'ruby': {
      const refs = groups.some((g) => g.name !== undefined) ? named((n) => `\\k<${n}>`) : numbered((n) => `\\${n}`, firstNine);
      return [whole('\\0'), ...refs, before('\\`'), after("\\'"), character('\\\\', 'A backslash')];
    }
    case 'perl':
      return [whole('$&'), ...numbered((n) => `$${n}`), ...named((n) => `$+{${n}}`), before('$`'), after("$'")];
    case 'lua':
      return [whole('%0'), ...numbered((n) => `%${n}`, firstNine), character('%%', 'A percent sign')];
    case 'vim':
    case 'posix-ere':
    case 'posix-bre':
      return [whole('&'), ...numbered((n) => `\\${n}`, firstNine), character('\\&', 'An ampersand')];
    case 'emacs':
      return [whole('\\&'), ...numbered((n) => `\\${n}`, firstNine), character('\\\\', 'A backslash')];
    case 'swift':
      return [];
    default:
      // The six std::regex grammars: JavaScript's references without names.
      return [whole('$&'), ...numbered((n) => `$${n}`), before('$`'), after("$'"), character('$$', 'A dollar sign')];
  }
}

const patternTrigger = /(?:\\[\w{}<>=:'-]*|\(\*?\??[<>=!:#|&'P-]*[\w]*|\[\[?:?\w*|\{[\d,]*)$/;
const replacementTrigger = /(?:\$[\w{}<>+&`'$-]*|\\[\w<>&`'\\]*|%[\d%]?|&)$/;
const wordTrigger = /(?<![\\\w])[A-Za-z]{2,}$/;

function answer(context: CompletionContext, items: CompletionItem[], trigger: RegExp, words: boolean): CompletionResult | null {
  const before = context.state.sliceDoc(Math.max(0, context.pos - 40), context.pos);
  const typed = trigger.exec(before)?.[0];
  const word = typed === undefined && words && context.explicit ? wordTrigger.exec(before)?.[0] : undefined;
  if (typed === undefined && word === undefined && !context.explicit) return null;
  const text = typed ?? word ?? '';
  let chosen: CompletionItem[];
  if (word !== undefined) {
    const lower = word.toLowerCase();
    chosen = items.filter((item) => item.label.toLowerCase().includes(lower) || item.section.toLowerCase().includes(lower));
  } else {
    const starting = items.filter((item) => item.shown.startsWith(text));
    chosen = starting.some((item) => item.shown !== text) ? starting.filter((item) => item.shown !== text) : [];
  }
  if (chosen.length === 0) {
    if (!context.explicit) return null;
    return { from: context.pos, options: [{ label: 'No suggestions here', apply: () => {} }], filter: false };
  }
  const ranks = new Map<string, number>();
  for (const item of chosen) if (!ranks.has(item.section)) ranks.set(item.section, ranks.size);
  const options: Completion[] = chosen.map((item) => ({
    label: item.shown,
    detail: item.label,
    section: { name: item.section, rank: ranks.get(item.section)! },
    apply: snippet(item.template),
  }));
  return { from: context.pos - text.length, options, filter: false };
}

/** The pattern editor's source: the flavor's tokens. */
export function patternCompletions(flavor: () => FlavorId, groups: () => readonly GroupInfo[], enabled: () => boolean): CompletionSource {
  return (context) => {
    if (!enabled() && !context.explicit) return null;
    return answer(context, patternItems(flavor(), groups()), patternTrigger, true);
  };
}

/** The replacement editor's source: the references of the flavor's replacement syntax. */
export function replacementCompletions(flavor: () => FlavorId, groups: () => readonly GroupInfo[], enabled: () => boolean): CompletionSource {
  return (context) => {
    if (!enabled() && !context.explicit) return null;
    return answer(context, replacementItems(flavor(), groups()), replacementTrigger, false);
  };
}

/** Tab accepts the selected item while the list is open; otherwise Tab keeps its meaning. */
export const tabAcceptsCompletion = Prec.highest(keymap.of([{ key: 'Tab', run: acceptCompletion }]));

/** The list's look, in the page's theme colours. */
export const completionTheme = EditorView.theme({
  '.cm-tooltip.cm-tooltip-autocomplete': {
    background: 'var(--surface)', color: 'var(--text)', border: '1px solid var(--border)', borderRadius: '8px',
    boxShadow: '0 8px 28px rgba(0, 0, 0, 0.22)', padding: '4px', overflow: 'hidden',
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul': { fontFamily: 'var(--sans)', maxHeight: '18em', minWidth: '320px' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li': {
    display: 'flex', alignItems: 'baseline', gap: '12px', padding: '4px 8px', borderRadius: '5px', lineHeight: '1.4',
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]': { background: 'var(--selection)', color: 'var(--text)' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > completion-section': {
    display: 'block', padding: '6px 8px 2px', border: 'none', color: 'var(--muted)', fontSize: '11px', fontWeight: '650',
    textTransform: 'uppercase', letterSpacing: '0.04em', opacity: '1',
  },
  '.cm-completionLabel': { fontFamily: 'var(--mono)', color: 'var(--rx-group)', whiteSpace: 'nowrap' },
  '.cm-completionDetail': {
    fontStyle: 'normal', color: 'var(--muted)', marginLeft: 'auto', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis',
  },
  '.cm-completionMatchedText': { fontWeight: '700', textDecoration: 'none' },
});
