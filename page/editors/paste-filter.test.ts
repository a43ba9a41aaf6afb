import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { joinPastedLines } from '../../workbench/insert/paste';
import { pasteFilter, wholeText, type PasteFilterHooks } from './paste-filter';

function harness(editor: 'pattern' | 'replacement', doc: string, over: Partial<PasteFilterHooks> = {}) {
  const toasts: string[] = [];
  let found: unknown[] | undefined;
  const hooks: PasteFilterHooks = {
    patternMaySpanLines: (p) => /^\(\?x\)/.test(p),
    joinPastedLines: (piece, before) => joinPastedLines(piece, 'javascript', before),
    flavorHasX: () => false,
    toast: (m) => toasts.push(m),
    codeRegexesFound: (f) => (found = f),
    ...over,
  };
  // As in the pattern editor, only a line feed breaks a line, so a pasted CR LF reaches the filter whole.
  const state = EditorState.create({ doc, extensions: [EditorState.lineSeparator.of('\n'), pasteFilter(editor, hooks)] });
  const insert = (text: string, at = doc.length, userEvent?: string) => {
    const tr = state.update({ changes: { from: at, insert: text }, userEvent });
    return tr.state;
  };
  return { state, toasts, insert, found: () => found };
}

describe('pattern editor', () => {
  it('joins a pasted multi-line text with escapes and says so', () => {
    const h = harness('pattern', 'x');
    const after = h.insert('a\nb\r\nc', 1, 'input.paste');
    expect(after.doc.toString()).toBe('xa\\nb\\r\\nc');
    expect(after.selection.main.head).toBe(after.doc.length);
    expect(h.toasts).toEqual(['Pasted on one line: line breaks became \\n.']);
  });

  it.each([
    ['raw', 'xa\nb', []],
    ['refuse', 'x', ['Not pasted: this grammar reads a line break as “or”, and has no escape for one.']],
  ] as const)('with line breaks taken %s, a paste gives %j', (rule, doc, toasts) => {
    const h = harness('pattern', 'x', { pastedLineBreaks: () => rule });
    expect(h.insert('a\nb', 1, 'input.paste').doc.toString()).toBe(doc);
    expect(h.toasts).toEqual(toasts);
  });

  it('adds the note on x for a flavor that has it', () => {
    const h = harness('pattern', '', { flavorHasX: () => true });
    h.insert('a\nb', 0, 'input.paste');
    expect(h.toasts).toEqual(['Pasted on one line: line breaks became \\n. With x on, lines stay lines.']);
  });

  it('lets a pattern that may span lines keep its lines', () => {
    const h = harness('pattern', '(?x)a');
    expect(h.insert('\nb', 5, 'input.paste').doc.lines).toBe(2);
    expect(h.insert('\n', 5, 'input.type').doc.lines).toBe(2);
    expect(h.toasts).toEqual([]);
  });

  it.each([
    ['a megabyte pasted into the pattern', 'pattern', '', '(a|b)*'.repeat(170_000), 'input.paste', 200_000],
    ['a paste of lines, joined first', 'pattern', 'x', 'ab\n'.repeat(80_000), 'input.paste', 200_000],
    ['a character typed at the limit', 'pattern', 'a'.repeat(200_000), 'b', 'input.type', 200_000],
    ['a surrogate pair across the limit', 'replacement', 'a'.repeat(199_999), '😀', 'input.paste', 199_999],
  ] as const)('cuts %s to the limit before the editor takes it, with its toast', (_name, editor, doc, text, userEvent, length) => {
    const h = harness(editor, doc);
    const after = h.insert(text, doc.length, userEvent);
    expect(after.doc.length).toBe(length);
    expect(after.doc.toString()).toBe((doc + (editor === 'pattern' && text.includes('\n') ? text.replaceAll('\n', '\\n') : text)).slice(0, length));
    expect(h.toasts.at(-1)).toBe(`The ${editor} can be at most 200,000 characters, so the rest was cut off.`);
  });

  it('refuses a typed line break in a one-line pattern', () => {
    const h = harness('pattern', 'ab');
    expect(h.insert('\n', 1, 'input.type').doc.toString()).toBe('ab');
  });

  it('lets the page replace the whole text with several lines', () => {
    const h = harness('pattern', 'ab');
    const tr = h.state.update({ changes: { from: 0, to: 2, insert: 'a\nb' }, annotations: wholeText.of(true) });
    expect(tr.state.doc.toString()).toBe('a\nb');
  });

  it('looks for code regexes only when the paste is the whole pattern, and then does not toast', () => {
    const seen: string[] = [];
    const finder = (text: string) => (seen.push(text), [{ pattern: 'x' }]);
    const whole = harness('pattern', '', { findRegexesInCode: finder });
    whole.insert('re.compile(\n"x")', 0, 'input.paste');
    expect(seen).toEqual(['re.compile(\n"x")']);
    expect(whole.found()).toEqual([{ pattern: 'x' }]);
    expect(whole.toasts).toEqual([]);
    const part = harness('pattern', 'ab', { findRegexesInCode: finder });
    part.insert('c\nd', 1, 'input.paste');
    expect(seen).toHaveLength(1);
    expect(part.found()).toEqual([]);
  });
});

describe('replacement editor', () => {
  it('refuses a pasted line break with the one-line note, and a typed one silently', () => {
    const h = harness('replacement', '$1');
    expect(h.insert('a\nb', 2, 'input.paste').doc.toString()).toBe('$1');
    expect(h.toasts).toEqual(['The replacement is one line: write a line break as \\n, with the \\n switch on.']);
    expect(h.insert('\n', 2, 'input.type').doc.toString()).toBe('$1');
    expect(h.toasts).toHaveLength(1);
  });
});
