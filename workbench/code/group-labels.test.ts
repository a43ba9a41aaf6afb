import { describe, expect, it } from 'vitest';
import { codeWriters } from './generate';
import { findWithGroups, hostileLabels } from './label-cases';
import { groupHeading } from './literals';
import { codeLanguages, type CodeGroup } from './tables';

// A group's label (and name) is the user's text: whatever it holds, it goes into the code only as
// the language's string literal.

describe('a group label in generated code', () => {
  it.each(codeLanguages.map((l) => l.id))('%s writes every label and name through its string writer', (language) => {
    const { str } = codeWriters[language];
    const groups = hostileLabels.map((label, i): CodeGroup => ({ label, number: i + 1, name: label }));
    const code = findWithGroups(language, groups).body.join('\n');
    // What is left once the writer's literals of the labels and names are taken out holds none of their text.
    let rest = code;
    for (const g of groups) rest = rest.split(groupHeading(g, str)).join('').split(str(g.name!)).join('');
    expect(rest).not.toContain('PWN');
  });

  it.each(codeLanguages.map((l) => l.id).filter((id) => !codeWriters[id].str('\u0001').includes('\u0001')))(
    '%s writes a label in its test file’s messages through its string writer',
    (language) => {
      const writer = codeWriters[language];
      // A control character, which each of these writers escapes, stands for the label's text.
      const group: CodeGroup = { label: 'PWN\u0001', number: 1, name: 'PWN\u0001' };
      const lines = writer.template({
        imports: [], body: [], match: ['cat'], noMatch: [], str: writer.str,
        details: [{ text: 'cat', place: 1, found: [], groups: [{ group, expected: 'c' }] }],
      });
      expect(lines.join('\n')).not.toContain('\u0001');
    },
  );
});
