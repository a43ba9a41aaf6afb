// @vitest-environment happy-dom
import { undo, history } from '@codemirror/commands';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import type { FlavorId } from '../../flavors/registry';
import { pasteFilter } from '../editors/paste-filter';
import { menuTokens, pomskyTokenMenu, tokenMenu, type Token } from '../../workbench/insert/catalog';
import { canQuantify, dropOwnSpan, insertToken, isSingleAtom, moveSpan, quantifierSpot, trackOwnDrags } from './insertion';

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

/** A one-line pattern editor with the text, the selection marked by « and » (or a caret ‸). */
function editor(marked: string, flavor: FlavorId = 'pcre2', flags = '') {
  const from = marked.includes('‸') ? marked.indexOf('‸') : marked.indexOf('«');
  const text = marked.replace(/[«»‸]/g, '');
  const to = marked.includes('‸') ? from : marked.indexOf('»') - 1;
  const setFlags: string[] = [];
  const view = new EditorView({
    state: EditorState.create({
      doc: text,
      selection: EditorSelection.single(from, to),
      extensions: [history(), pasteFilter('pattern', { patternMaySpanLines: () => false, joinPastedLines: (t) => t, flavorHasX: () => false, toast() {} })],
    }),
    parent: document.body,
  });
  views.push(view);
  const context = { flavor: () => flavor, flags: () => flags, setFlag: (letter: string, on: boolean) => void setFlags.push(`${letter}${on}`) };
  /** The text with the selection marked again. */
  const shown = () => {
    const { from: f, to: t } = view.state.selection.main;
    const doc = view.state.doc.toString();
    return f === t ? `${doc.slice(0, f)}‸${doc.slice(f)}` : `${doc.slice(0, f)}«${doc.slice(f, t)}»${doc.slice(t)}`;
  };
  return { view, context, shown, setFlags, insert: (token: Token) => insertToken(view, token, context) };
}

const find = (flavor: FlavorId, text: string): Token => {
  const found = [...menuTokens(flavor.startsWith('pomsky') ? pomskyTokenMenu(() => {}) : tokenMenu(() => [], () => {}, flavor))].find((t) => t.token.text === text);
  if (!found) throw new Error(`no token ${text} in ${flavor}`);
  return found.token;
};

describe('insertToken', () => {
  it.each([
    ['lazy plus around a selection that is not one atom', 'pcre2', 'x«abc»y', '+?', 'x(?:abc)+?‸y'],
    ['lazy plus after one atom, no group', 'pcre2', 'x«\\d»y', '+?', 'x\\d+?‸y'],
    ['a quantifier replaces the one already there', 'pcre2', 'a*‸b', '+', 'a+‸b'],
    ['a quantifier after a lazy one replaces it whole', 'pcre2', 'a*?‸b', '{2,4}', 'a{2,4}‸b'],
    ['inside an escape it goes after the escape', 'pcre2', '\\‸db', '*', '\\d*‸b'],
    ['inside a class it goes after the class', 'pcre2', '[a‸b]c', '?', '[ab]?‸c'],
    ['a plain token replaces the selection', 'javascript', 'a«bc»d', '\\d', 'a\\d‸d'],
    ['a wrap token encloses the selection', 'javascript', 'a«bc»d', '(?:', 'a(?:bc)‸d'],
    ['a wrap token without selection selects its placeholder', 'javascript', 'a‸', '[', 'a[«abc»]'],
    ['a wrap token without placeholder leaves the caret inside', 'javascript', '‸', '(', '(‸)'],
    ['pomsky: a suffix groups the selection', 'pomsky-pcre2', "['a'-'z'] «'x'»", '+', "['a'-'z'] ('x')+‸"],
  ] as const)('%s', (_name, flavor, marked, text, expected) => {
    const e = editor(marked, flavor);
    e.insert(find(flavor, text));
    expect(e.shown()).toBe(expected);
  });

  it('one undo takes an insertion back whole', () => {
    const e = editor('x«abc»y');
    e.insert(find('pcre2', '+?'));
    expect(e.view.state.doc.toString()).toBe('x(?:abc)+?y');
    e.view.contentDOM.blur();
    undo(e.view);
    expect(e.view.state.doc.toString()).toBe('xabcy');
  });

  it('a JavaScript token that needs u turns u on, unless u or v is on', () => {
    const off = editor('‸', 'javascript', '');
    off.insert(find('javascript', '\\p{L}'));
    expect(off.setFlags).toEqual(['utrue']);
    const on = editor('‸', 'javascript', 'v');
    on.insert(find('javascript', '\\p{L}'));
    expect(on.setFlags).toEqual([]);
  });

  it('a token holding a raw line feed passes the one-line filter', () => {
    const e = editor('‸', 'emacs');
    e.insert(find('emacs', '\\(?:.\\|\n\\)'));
    expect(e.view.state.doc.toString()).toBe('\\(?:.\\|\n\\)');
  });
});

describe('quantifier spots', () => {
  it.each([
    ['ab', 2, true],
    ['^', 1, false],
    ['a|', 2, false],
    ['(a)', 3, true],
    ['', 0, false],
  ] as const)('canQuantify(%j, %i) is %s', (pattern, position, expected) => {
    expect(canQuantify(parsePattern(pattern, '', 'pcre2').root, position)).toBe(expected);
  });

  it.each([
    ['a{2,4}b', 3, { from: 1, to: 6 }],
    ['\\p{L}x', 2, { from: 5, to: 5 }],
    ['ab', 1, { from: 1, to: 1 }],
  ] as const)('quantifierSpot(%j, %i)', (pattern, position, spot) => {
    expect(quantifierSpot(parsePattern(pattern, '', 'pcre2').root, position)).toEqual(spot);
  });

  it.each([
    ['\\d', true], ['[ab]', true], ['(ab)', true], ['ab', false], ['a*', false], ['^', false], ['a|b', false],
  ] as const)('isSingleAtom(%j) is %s', (text, expected) => {
    expect(isSingleAtom(text, '', 'pcre2')).toBe(expected);
  });
});

describe('moveSpan', () => {
  it.each([
    ['a group moved to the end', '(ab)cd', { start: 0, end: 4, quantifier: false }, 6, false, 'cd«(ab)»'],
    ['a group moved to the start', 'cd(ab)', { start: 2, end: 6, quantifier: false }, 0, false, '«(ab)»cd'],
    ['a group copied with Alt', '(ab)cd', { start: 0, end: 4, quantifier: false }, 5, true, '(ab)c«(ab)»d'],
    ['a group onto its own middle', '(ab)cd', { start: 0, end: 4, quantifier: false }, 2, false, '‸(ab)cd'],
    ['a group onto its own edge', '(ab)cd', { start: 0, end: 4, quantifier: false }, 4, false, '‸(ab)cd'],
    ['a group copied into its own inside', '(ab)cd', { start: 0, end: 4, quantifier: false }, 2, true, '‸(ab)cd'],
    ['a quantifier onto another quantifier', 'a+b*', { start: 1, end: 2, quantifier: true }, 3, false, 'ab«+»'],
    ['a quantifier after an anchor', 'a+^', { start: 1, end: 2, quantifier: true }, 3, false, '‸a+^'],
    ['a quantifier onto its own place', 'a+b', { start: 1, end: 2, quantifier: true }, 1, false, '‸a+b'],
    ['a span past the end of an older text', 'ab', { start: 1, end: 9, quantifier: false }, 0, false, '‸ab'],
  ] as const)('%s', (_name, text, span, position, copy, expected) => {
    const e = editor(`‸${text}`);
    moveSpan(e.view, span, position, copy, e.context);
    expect(e.shown()).toBe(expected);
  });

  it('one undo takes a move back', () => {
    const e = editor('‸(ab)cd');
    moveSpan(e.view, { start: 0, end: 4, quantifier: false }, 6, false, e.context);
    e.view.contentDOM.blur();
    undo(e.view);
    expect(e.view.state.doc.toString()).toBe('(ab)cd');
  });

  it('a dropped span is acted on only during the page’s own drag of that span', () => {
    const type = 'application/x-test-span';
    trackOwnDrags(type);
    const e = editor('‸(ab)cd');
    const data = JSON.stringify({ start: 0, end: 4, quantifier: false });
    const carrying = (json: string) => {
      const dt = { getData: (t: string) => (t === type ? json : '') } as unknown as DataTransfer;
      const event = new Event('drop', { cancelable: true }) as DragEvent;
      Object.defineProperties(event, { dataTransfer: { value: dt }, clientX: { value: 0 }, clientY: { value: 0 }, altKey: { value: false } });
      return event;
    };
    expect(dropOwnSpan(carrying(data), e.view, type, e.context)).toBe(false);
    const start = new Event('dragstart') as DragEvent;
    Object.defineProperty(start, 'dataTransfer', { value: { getData: (t: string) => (t === type ? data : '') } });
    document.dispatchEvent(start);
    expect(dropOwnSpan(carrying(JSON.stringify({ start: 0, end: 2, quantifier: false })), e.view, type, e.context)).toBe(false);
    expect(dropOwnSpan(carrying(data), e.view, type, e.context)).toBe(true);
    document.dispatchEvent(new Event('dragend'));
    expect(dropOwnSpan(carrying(data), e.view, type, e.context)).toBe(false);
  });
});
