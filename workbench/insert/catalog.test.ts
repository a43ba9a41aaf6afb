import { describe, expect, it } from 'vitest';
import { flavorIds, isPomsky, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { isAction, isNote, isSubmenu, isToken, menuTokens, pomskyTokenMenu, tokenMenu, type MenuEntry, type Token } from './catalog';
import { groupNameProblem } from './names';

/** A menu written out one row a line, submenus indented: what the snapshot holds. */
function printMenu(entries: readonly MenuEntry[], depth = 0): string[] {
  const pad = '  '.repeat(depth);
  const lines: string[] = [];
  for (const entry of entries) {
    if (entry === '-') lines.push(`${pad}--`);
    else if (isSubmenu(entry)) lines.push(`${pad}${entry.label} [${entry.badge}] ›`, ...printMenu(entry.submenu(), depth + 1));
    else if (isNote(entry)) lines.push(`${pad}(${entry.label})`);
    else if (isAction(entry)) lines.push(`${pad}${entry.label} [${entry.badge}] action`);
    else {
      const t = entry;
      const extras = [
        t.mode, t.variant, t.unicode ? 'u' : undefined, t.glyph !== undefined ? `glyph ${t.glyph}` : undefined,
        t.empty !== undefined ? `empty ${t.empty}` : undefined, t.form ? `form ${t.form.fields.map((f) => f.id).join(',')}` : undefined,
      ].filter(Boolean);
      lines.push(`${pad}${t.label} [${t.badge}] ${JSON.stringify(t.mode === 'wrap' ? `${t.text}…${t.close}` : t.text)}${extras.length ? ` (${extras.join('; ')})` : ''}`);
    }
  }
  return lines;
}

const someGroups: GroupInfo[] = [{ number: 1 }, { number: 2, name: 'year' }];
const tokensOf = (flavor: FlavorId, groups: GroupInfo[] = someGroups): Token[] =>
  [...menuTokens(tokenMenu(() => groups, () => {}, flavor))].map((item) => item.token);
const texts = (flavor: FlavorId, groups?: GroupInfo[]) => tokensOf(flavor, groups).map((t) => t.text);

describe('the catalog of each flavor', () => {
  it.each(flavorIds.filter((id) => !isPomsky(id)))('%s', (flavor) => {
    expect(printMenu(tokenMenu(() => someGroups, () => {}, flavor)).join('\n')).toMatchSnapshot();
  });

  it('pomsky', () => {
    expect(printMenu(pomskyTokenMenu(() => {})).join('\n')).toMatchSnapshot();
  });

  it.each([
    ['vbscript keeps none of what VBScript reads as letters or refuses', 'vbscript', ['\\p{L}', '\\A', '\\z', '(?>', '(?<=', '(?<!', '(?<name>', '\\k<year>'], ['(?=', '\\1', '\\u00E9']],
    ['swift has no lookbehinds, verbs, control characters or recursion', 'swift', ['(?<=', '(?<!', '(*FAIL)', '\\cA', '(?R)', '\\K', '\\N'], ['(?<name>', '(?=']],
    ['cpp-ecmascript drops properties, named groups and lookbehinds', 'cpp-ecmascript', ['\\p{L}', '\\u{1F600}', '(?<name>', '\\k<year>', '(?<='], ['(?=', '\\1', '\\cA']],
    ['ruby writes recursion as \\g and dot-all as (?m)', 'ruby', ['(?R)', '(?1)', '(?&year)', '(*FAIL)', '(?|', '\\x{1F600}', '\\N'], ['\\g<0>', '\\g<1>', '\\g<year>', '\\u{1F600}']],
    ['go, re2 and rust spell named groups (?P<…>)', 'go', ['(?<name>'], ['(?P<name>']],
    ['python has no property submenu', 'python', ['\\p{L}'], ['(?P<name>', '(?P=year)', '\\U0001F600']],
  ] as const)('%s', (_name, flavor, absent, present) => {
    const list = texts(flavor);
    for (const text of absent) expect(list, text).not.toContain(text);
    for (const text of present) expect(list.some((t) => t.startsWith(text)), text).toBe(true);
  });

  it('ruby keeps the label of dot-all while writing (?m), and relabels \\h', () => {
    const tokens = tokensOf('ruby');
    expect(tokens.find((t) => t.text === '(?m)')?.label).toBe('Dot matches line breaks from here');
    expect(tokens.find((t) => t.text === '\\h')?.label).toBe('Hexadecimal digit');
  });

  it.each([
    ['javascript', 'No capturing groups yet'],
    ['posix-bre', 'No groups yet'],
    ['vim', 'No groups yet'],
    ['emacs', 'No groups yet'],
    ['lua', 'No captures yet'],
  ] as const)('%s without groups notes "%s" under Backreference', (flavor, message) => {
    const backrefs = tokenMenu(() => [], () => {}, flavor).find((e): e is Extract<MenuEntry, { submenu: unknown }> => isSubmenu(e) && e.label === 'Backreference')!;
    expect(backrefs.submenu()).toEqual([{ label: message, disabled: true }]);
  });

  it('lists references to groups 1 to 9 only where a grammar cannot write more', () => {
    const twelve = Array.from({ length: 12 }, (_, i): GroupInfo => ({ number: i + 1 }));
    for (const flavor of ['vim', 'emacs', 'lua', 'posix-bre', 'cpp-basic'] as const) {
      expect(tokensOf(flavor, twelve).filter((t) => t.badge === 'backref').length, flavor).toBe(9);
    }
    expect(tokensOf('pcre2', twelve).filter((t) => t.badge === 'backref' && /^\\[1-9]/.test(t.text)).length).toBe(12);
  });

  it.each([
    ['*?', 'lazy'], ['{2,4}+', 'possessive'], ['+', undefined], ['{3}', undefined], ['??', 'lazy'],
  ])('the quantifier %s is %s', (text, variant) => {
    expect(tokensOf('pcre2').find((t) => t.text === text)?.variant).toBe(variant);
  });
});

describe('the forms', () => {
  const form = (flavor: FlavorId, label: string, groups: GroupInfo[] = someGroups) => {
    const found = tokensOf(flavor, groups).find((t) => t.label === label && t.form);
    if (!found?.form) throw new Error(`no form for ${label} in ${flavor}`);
    return found.form;
  };

  it.each([
    ['javascript', 'Exactly n times', { n: '007' }, { text: '{7}' }],
    ['javascript', 'Exactly n times', { n: ' 12 ' }, { text: '{12}' }],
    ['javascript', 'Exactly n times', { n: '0000000000000000000001234567890123456789012' }, { text: '{1234567890123456789012}' }],
    ['javascript', 'Exactly n times', { n: '000' }, { text: '{0}' }],
    ['javascript', 'Exactly n times', { n: '' }, { error: 'Write the number of times as digits' }],
    ['javascript', 'Exactly n times', { n: '3x' }, { error: 'Write the number of times as digits' }],
    ['javascript', 'Between n and m times', { n: '5', m: '2' }, { error: '“At most” can’t be less than “At least”' }],
    ['javascript', 'Between n and m times', { n: '9', m: '10' }, { text: '{9,10}' }],
    ['javascript', 'Between n and m times', { n: '2', m: 'x' }, { error: 'Write the most times as digits' }],
    ['javascript', 'Between n and m times, lazy', { n: '1', m: '1' }, { text: '{1,1}?' }],
    ['pcre2', 'Between n and m times, possessive', { n: '1', m: '3' }, { text: '{1,3}+' }],
    ['posix-bre', 'At least n times', { n: '2' }, { text: '\\{2,\\}' }],
    ['emacs', 'Between n and m times', { n: '2', m: '4' }, { text: '\\{2,4\\}' }],
    ['vim', 'Exactly n times', { n: '3' }, { text: '\\{3}' }],
    ['javascript', 'Character by hex code', { hex: ' 0xe9 ' }, { text: '\\xE9' }],
    ['javascript', 'Character by hex code', { hex: 'e' }, { error: 'Write exactly 2 hex digits' }],
    ['javascript', 'Unicode character', { hex: 'U+e9' }, { error: 'Write exactly 4 hex digits' }],
    ['javascript', 'Unicode character', { hex: 'U+00e9' }, { text: '\\u00E9' }],
    ['javascript', 'Unicode code point', { hex: '110000' }, { error: 'Write a code point in hex, up to 10FFFF' }],
    ['javascript', 'Unicode code point', { hex: '10ffff' }, { text: '\\u{10FFFF}' }],
    ['python', 'Unicode code point', { hex: '1f600' }, { text: '\\U0001F600' }],
    ['ruby', 'Unicode code point', { hex: 'e9' }, { text: '\\u{E9}' }],
    ['javascript', 'Control character', { letter: 'm' }, { text: '\\cM' }],
    ['javascript', 'Control character', { letter: '1' }, { error: 'Write one letter, A to Z (Ctrl+that letter)' }],
    ['javascript', 'Named capturing group', { name: ' year ' }, { error: 'There is already a group named “year”' }],
    ['dotnet', 'Named capturing group', { name: 'year' }, { text: '(?<year>' }],
    ['python', 'Named capturing group', { name: 'day' }, { text: '(?P<day>' }],
    ['javascript', 'Named capturing group', { name: '' }, { error: 'Give the group a name' }],
    ['pcre2', 'Conditional: if a group matched', { group: 'year' }, { text: '(?(<year>)' }],
    ['python', 'Conditional: if a group matched', { group: 'year' }, { text: '(?(year)' }],
    ['pcre2', 'Conditional: if a group matched', { group: '1' }, { text: '(?(1)' }],
    ['dotnet', '…and capture what lay between', { name: 'inner', group: 'year' }, { text: '(?<inner-year>' }],
    ['dotnet', '…and capture what lay between', { name: '9', group: 'year' }, { error: 'A group name here is a letter or _, then letters, digits or _' }],
    ['dotnet', 'Take the last capture of a group', { group: '1' }, { text: '(?<-1>' }],
  ] as const)('%s “%s” with %j', (flavor, label, values, result) => {
    expect(form(flavor, label).build(values)).toEqual(result);
  });

  it('a group choice lists the groups, the first chosen; with none it is empty and refuses', () => {
    const field = form('pcre2', 'Conditional: if a group matched').fields[0];
    expect(field.options).toEqual([{ value: '1', label: 'Group 1' }, { value: 'year', label: 'year (group 2)' }]);
    expect(field.value).toBe('1');
    const none = form('pcre2', 'Conditional: if a group matched', []);
    expect(none.fields[0].options).toEqual([]);
    expect(none.build({ group: '' })).toEqual({ error: 'The pattern has no capturing groups yet' });
    expect(form('dotnet', '…and capture what lay between', []).build({ name: '', group: '' })).toEqual({ error: 'The pattern has no capturing groups yet' });
  });
});

describe('group names', () => {
  it.each([
    ['', 'posix-ere', 'Give the group a name'],
    ['', 'javascript', 'Give the group a name'],
    ['a'.repeat(32), 'pcre2', null],
    ['a'.repeat(33), 'pcre2', 'A group name here is a letter or _, then up to 31 letters, digits or _'],
    ['2x', 'pcre2', 'A group name here is a letter or _, then up to 31 letters, digits or _'],
    ['$x', 'javascript', null],
    ['$x', 'python', 'A group name here is a letter or _, then letters, digits or _'],
    ['my_name', 'java', 'A group name here is an ASCII letter, then ASCII letters or digits'],
    ['my_name', 'icu', 'A group name here is an ASCII letter, then ASCII letters or digits'],
    ['my_name', 'go', null],
    ['a.b[0]', 'rust', null],
    ['größe', 'ruby', null],
    ['_1', 'perl', null],
    ['1a', 'swift', 'A group name here is letters, digits and _, not starting with a digit'],
    ['name', 'vbscript', 'A group name here is nothing: VBScript has no named groups'],
    ['name', 'cpp-awk', 'A group name here is nothing: std::regex has no named groups'],
    ['name', 'lua', 'A group name here is nothing: Lua has no named captures'],
    ['my_name', 'pomsky-java', 'A group name here is an ASCII letter, then ASCII letters or digits'],
  ] as const)('%j in %s', (name, flavor, problem) => {
    expect(groupNameProblem(name, flavor)).toBe(problem);
  });

  // Each rule with the names it accepts, out of `names`, and its wording; every flavor names its rule.
  const names = ['year', '_1', 'größe', 'x٣', '1a', '$x', 'my_name', 'a.b[0]', 'a'.repeat(32), 'a'.repeat(33)];
  const rules = {
    javascript: [['year', '_1', '$x', 'my_name', 'a'.repeat(32), 'a'.repeat(33)], 'a letter, _ or $, then letters, digits, _ or $'],
    pcre2: [['year', '_1', 'my_name', 'a'.repeat(32)], 'a letter or _, then up to 31 letters, digits or _'],
    ascii: [['year', '_1', 'my_name', 'a'.repeat(32), 'a'.repeat(33)], 'a letter or _, then letters, digits or _'],
    java: [['year', 'a'.repeat(32), 'a'.repeat(33)], 'an ASCII letter, then ASCII letters or digits'],
    rust: [['year', '_1', 'my_name', 'a.b[0]', 'a'.repeat(32), 'a'.repeat(33)], 'a letter or _, then letters, digits, _, . or [ ]'],
    unicode: [['year', '_1', 'größe', 'x٣', 'my_name', 'a'.repeat(32), 'a'.repeat(33)], 'letters, digits and _, not starting with a digit'],
    posix: [[], 'nothing: POSIX has no named groups'],
    cpp: [[], 'nothing: std::regex has no named groups'],
    lua: [[], 'nothing: Lua has no named captures'],
    vim: [[], 'nothing: Vim has no named groups'],
    emacs: [[], 'nothing: Emacs has no named groups'],
    vbscript: [[], 'nothing: VBScript has no named groups'],
  } as const satisfies Record<string, readonly [readonly string[], string]>;
  const ruleOf: Record<string, keyof typeof rules> = {
    javascript: 'javascript', pcre2: 'pcre2', python: 'ascii', go: 'ascii', dotnet: 'ascii', re2: 'ascii', java: 'java', icu: 'java',
    rust: 'rust', ruby: 'unicode', perl: 'unicode', swift: 'unicode', 'posix-ere': 'posix', 'posix-bre': 'posix',
    'cpp-ecmascript': 'cpp', 'cpp-basic': 'cpp', 'cpp-extended': 'cpp', 'cpp-awk': 'cpp', 'cpp-grep': 'cpp', 'cpp-egrep': 'cpp',
    lua: 'lua', vim: 'vim', emacs: 'emacs', vbscript: 'vbscript',
  };

  it('the rule table names each of the flavors that are not Pomsky once', () => {
    expect(Object.keys(ruleOf).sort()).toEqual(flavorIds.filter((id) => !isPomsky(id)).sort());
  });

  it.each(flavorIds)('%s judges every name by its rule, in the Insert menu’s named group too', (flavor) => {
    const [accepted, wording] = rules[ruleOf[targetFlavor(flavor)]];
    const named = tokensOf(flavor, []).find((t) => t.label === 'Named capturing group');
    // Only a flavor with named groups offers them, and then with a form asking the name.
    expect(named !== undefined, 'a named group in the menu').toBe(accepted.length > 0 && flavor !== 'cpp-ecmascript');
    for (const name of names) {
      const problem = (accepted as readonly string[]).includes(name) ? null : `A group name here is ${wording}`;
      expect(groupNameProblem(name, flavor), name).toBe(problem);
      if (named) expect(named.form!.build({ name }), `${name} in the menu`).toEqual(problem === null ? { text: expect.any(String) } : { error: problem });
    }
  });
});
