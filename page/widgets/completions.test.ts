import { CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { patternCompletions, patternItems, replacementCompletions, tokenTemplate } from './completions';
import { menuTokens, tokenMenu } from '../../workbench/insert/catalog';

function ask(source: ReturnType<typeof patternCompletions>, text: string, explicit = false): CompletionResult | null {
  const state = EditorState.create({ doc: text });
  return source(new CompletionContext(state, text.length, explicit)) as CompletionResult | null;
}
const labels = (result: CompletionResult | null) => result?.options.map((o) => o.label) ?? null;

const pattern = (flavor: FlavorId, groups: GroupInfo[] = [], enabled = true) => patternCompletions(() => flavor, () => groups, () => enabled);
const replacement = (flavor: FlavorId, groups: GroupInfo[] = [], enabled = true) => replacementCompletions(() => flavor, () => groups, () => enabled);

describe('pattern completions', () => {
  it('after \\p lists the properties, not the negated ones; a token typed in full closes the list', () => {
    const after = labels(ask(pattern('javascript'), 'a\\p'))!;
    expect(after).toContain('\\p{L}');
    expect(after).toContain('\\p{Lu}');
    expect(after.some((l) => l.startsWith('\\P'))).toBe(false);
    expect(ask(pattern('javascript'), '\\d')).toBeNull();
    expect(ask(pattern('javascript'), '\\p')!.from).toBe(0);
  });

  it('after (? lists the group-like tokens of the flavor', () => {
    expect(labels(ask(pattern('javascript'), '(?'))).toEqual(expect.arrayContaining(['(?:…)', '(?=…)', '(?<name>…)']));
    expect(labels(ask(pattern('python'), '(?'))).toContain('(?P<name>…)');
  });

  it('on request, a word searches labels and sections; nothing found says so', () => {
    expect(labels(ask(pattern('javascript'), 'look', true))).toEqual(['(?=…)', '(?!…)', '(?<=…)', '(?<!…)']);
    expect(labels(ask(pattern('javascript'), 'xyz', true))).toEqual(['No suggestions here']);
    expect(ask(pattern('javascript'), 'look')).toBeNull();
    expect(labels(ask(pattern('javascript'), '', true))!.length).toBe(patternItems('javascript', []).length);
  });

  it('with suggestions off nothing opens while typing, but an explicit request still answers', () => {
    expect(ask(pattern('javascript', [], false), '\\p')).toBeNull();
    expect(labels(ask(pattern('javascript', [], false), '\\p', true))).toContain('\\p{L}');
  });

  it('orders sections by rank, keeping the catalog’s order within one', () => {
    const sections = patternItems('pcre2', []).map((i) => i.section);
    expect([...new Set(sections)]).toEqual([
      'Shorthand character class', 'Anchor', 'Basics', 'Character class', 'Quantifier', 'Recursion', 'Mode modifier',
      'Backtracking control', 'Lookaround', 'Unicode property', 'Character', 'Non-printable character',
    ]);
    // Each section's items stay together.
    expect(sections.filter((s, i) => i > 0 && s !== sections[i - 1]).length).toBe(11);
  });

  it.each([
    ['Exactly n times', '\\{${1:3}\\}${0}'],
    ['Named capturing group', '(?<${1:name}>${2:})${0}'],
    ['Any of these characters', '[${1:abc}]${0}'],
    ['Digit', '\\d'],
    ['Unicode code point', '\\u\\{${1:1F600}\\}${0}'],
    ['Between n and m times, lazy', '\\{${1:2},${2:4}\\}?${0}'],
  ])('the template of “%s” is %s', (label, template) => {
    const token = [...menuTokens(tokenMenu(() => [], () => {}, 'javascript'))].find((t) => t.token.label === label)!.token;
    expect(tokenTemplate(token)).toBe(template);
  });
});

describe('replacement completions', () => {
  const groups: GroupInfo[] = [{ number: 1 }, { number: 2, name: 'year' }];
  it.each([
    ['pcre2', groups, '$', ['$0', '$1', '$2', '${year}', '$$']],
    ['go', groups, '$', ['${0}', '${1}', '${2}', '${year}', '$$']],
    ['javascript', groups, '$', ['$&', '$1', '$2', '$<year>', '$`', "$'", '$$']],
    ['re2', Array.from({ length: 12 }, (_, i) => ({ number: i + 1 })), '\\', ['\\0', '\\1', '\\2', '\\3', '\\4', '\\5', '\\6', '\\7', '\\8', '\\9', '\\\\']],
    ['pomsky-python', [{ number: 1 }], '\\', ['\\g<0>', '\\g<1>', '\\\\']],
    ['swift', groups, '$', null],
    ['lua', [{ number: 1 }], '%', ['%0', '%1', '%%']],
    ['vim', [{ number: 1 }], '&', null],
  ] as const)('%s after %j', (flavor, list, typed, expected) => {
    expect(labels(ask(replacement(flavor, [...list]), typed))).toEqual(expected);
  });

  it('labels a numbered reference to a named group with its name', () => {
    expect(ask(replacement('pcre2', groups), '$2')).toBeNull();
    expect(ask(replacement('pcre2', groups), '$')!.options.find((o) => o.label === '$2')?.detail).toBe('Group 2 (“year”)');
  });
});
