// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { createEditors, documentText, lineChange, loadPrepared, loadText, prepareLatin1Text, prepareText, replaceWholeText, takeLatin1, type EditorHooks, type PatternChange } from './editors';
import { joinPastedLines } from '../../workbench/insert/paste';
import { nextTask } from '../../engines/next-task';
import { marksIn, marksStopText, setMatchMarks } from './marks';

function setup(initial = { pattern: 'a', replacement: '', text: 'one\r\ntwo\r\n' }, maySpan = false) {
  const host = document.createElement('div');
  document.body.append(host);
  const parts = { pattern: host, replacement: host, text: host, result: host };
  const log = { steps: [] as number[], pattern: [] as PatternChange[], text: [] as boolean[], replacement: 0, input: 0 };
  const hooks: EditorHooks = {
    patternMaySpanLines: () => maySpan,
    joinPastedLines: (piece, before) => joinPastedLines(piece, 'javascript', before),
    flavorHasX: () => false,
    toast: () => {},
    patternChanged: (c) => log.pattern.push(c),
    replacementChanged: () => log.replacement++,
    textChanged: (fileLoad) => log.text.push(fileLoad),
    userInput: () => log.input++,
    stepMatch: (d) => log.steps.push(d),
  };
  const editors = createEditors(parts, initial, hooks);
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { editors, log, flush };
}

describe('editors', () => {
  it('the test text keeps carriage returns, and matches are marked on it as sent', () => {
    const { editors } = setup();
    const text = editors.text.state.doc;
    expect(text.toString()).toBe('one\r\ntwo\r\n');
    expect(text.lines).toBe(3);
    setMatchMarks(editors.text, [{ start: 5, end: 8, groups: [] }]);
    const marks = marksIn(editors.text.state, 'matches');
    const it = marks.iter();
    expect([it.from, it.to, editors.text.state.sliceDoc(it.from, it.to)]).toEqual([5, 8, 'two']);
  });

  it('match marks follow edits made before the next list arrives, and a new list replaces them', () => {
    const { editors } = setup();
    const spans = () => {
      const out: string[] = [];
      for (const it = marksIn(editors.text.state, 'matches').iter(); it.value; it.next()) out.push(editors.text.state.sliceDoc(it.from, it.to));
      return out;
    };
    setMatchMarks(editors.text, [{ start: 0, end: 3, groups: [] }, { start: 5, end: 8, groups: [] }]);
    editors.text.dispatch({ changes: { from: 0, insert: 'zero ' } });
    editors.text.dispatch({ changes: { from: 11, insert: 'X' } });
    expect(editors.text.state.doc.toString()).toBe('zero one\r\ntXwo\r\n');
    expect(spans()).toEqual(['one', 'tXwo']);
    expect(editors.text.contentDOM.querySelectorAll('.m').length).toBe(2);
    setMatchMarks(editors.text, [{ start: 0, end: 4, groups: [] }]);
    expect(spans()).toEqual(['zero']);
    expect(editors.text.contentDOM.querySelectorAll('.m').length).toBe(1);
  });

  it('a list the engine cut at the match limit says in the text, after its furthest match, that the marks stop there', () => {
    const { editors } = setup();
    setMatchMarks(editors.text, [{ start: 0, end: 3, groups: [] }, { start: 5, end: 8, groups: [] }], true);
    const note = editors.text.contentDOM.querySelector('.marks-stop')!;
    expect(note.textContent).toBe(marksStopText(2));
    expect(note.textContent).toBe('Marks stop here: the engine stopped at 2 matches, and the text after this isn’t searched.');
    const it = marksIn(editors.text.state, 'stop').iter();
    expect(it.from).toBe(8);
    // Typed before it, the note moves with its place; a whole list found clears it.
    editors.text.dispatch({ changes: { from: 0, insert: 'ab' } });
    expect(marksIn(editors.text.state, 'stop').iter().from).toBe(10);
    setMatchMarks(editors.text, [{ start: 0, end: 3, groups: [] }]);
    expect(editors.text.contentDOM.querySelector('.marks-stop')).toBeNull();
  });

  it('the result keeps carriage returns and shows the replaced spans', () => {
    const { editors } = setup();
    editors.setResult({ text: 'x\r\ny', spans: [{ start: 0, end: 1 }], count: 1 });
    expect(editors.result.state.doc.toString()).toBe('x\r\ny');
    expect(marksIn(editors.result.state, 'replaced').size).toBe(1);
    editors.setResult(null);
    expect(editors.result.state.doc.toString()).toBe('');
  });

  it('a new result changes only the lines of the text shown that differ', () => {
    const cases: [string, string, { from: number; to: number; insert: string } | null][] = [
      ['same', 'same', null],
      ['', 'new', { from: 0, to: 0, insert: 'new' }],
      ['old', '', { from: 0, to: 3, insert: '' }],
      ['status a\nstatus b\n', 'status a\n#define b\n', { from: 9, to: 17, insert: '#define b' }],
      ['a\nb', 'a\nX\nb', { from: 2, to: 3, insert: 'X\nb' }],
      ['a\nX\nb', 'a\nb', { from: 2, to: 5, insert: 'b' }],
      ['a\nb\nb', 'a\nb', { from: 2, to: 5, insert: 'b' }],
      ['x\r\ny', 'x\r\nz\r\ny', { from: 3, to: 4, insert: 'z\r\ny' }],
      ['x\u{1F600}y', 'x\u{1F601}y', { from: 0, to: 4, insert: 'x\u{1F601}y' }],
    ];
    for (const [before, after, change] of cases) {
      const made = lineChange(Text.of(before.split('\n')), before.split('\n'), after.split('\n'));
      expect(Array.isArray(made) ? null : { ...made, insert: made.insert.toString() }, `${before} → ${after}`).toEqual(change);
      if (change) expect(before.slice(0, change.from) + change.insert + before.slice(change.to)).toBe(after);
    }
    const { editors } = setup();
    const long = 'status kept\n'.repeat(5_000);
    editors.setResult({ text: long, spans: [], count: 0 });
    editors.setResult({ text: long.replace('kept', 'new'), spans: [], count: 0 });
    expect(editors.result.state.doc.toString()).toBe(long.replace('kept', 'new'));
    // A text made from its lines shows them, and a text whole after it shows that.
    editors.setResult({ text: 'unread', lines: ['status', '#define b', ''], spans: [{ start: 7, end: 14 }], count: 1 });
    expect(editors.result.state.doc.toString()).toBe('status\n#define b\n');
    editors.setResult({ text: 'status\nb', spans: [], count: 0 });
    expect(editors.result.state.doc.toString()).toBe('status\nb');
  });

  it('a file load is tagged, a typed edit is user input; both queue a run', async () => {
    const { editors, log, flush } = setup();
    loadText(editors.text, 'loaded');
    editors.text.dispatch({ changes: { from: 0, insert: 'x' }, userEvent: 'input.type' });
    await flush();
    expect(log.text).toEqual([true, false]);
    expect(log.input).toBe(1);
  });

  it('a large text is made into lines a slice a task, loads as the same text with its carriage returns, and a run takes the string it came from', async () => {
    const { editors, log, flush } = setup();
    // Lines of every length around the slices' ends, a CR LF and a lone CR among them, no line
    // feed at the end; and a text that ends with one.
    let long = '';
    const slice = 1_000;
    for (let i = 0; long.length < slice * 7.5; i++) long += `${'x'.repeat(i % 97)}${i % 5 === 0 ? '\r\n' : i % 7 === 0 ? '\r' : '\n'}`;
    for (const text of [`${long}end`, `${long}\n`]) {
      let ticks = 0;
      const ticking = setInterval(() => ticks++, 0);
      await prepareText(text, slice);
      clearInterval(ticking);
      expect(ticks).toBeGreaterThan(0);
      loadText(editors.text, text);
      const doc = editors.text.state.doc;
      expect(doc.length).toBe(text.length);
      expect(doc.lines).toBe(text.split('\n').length);
      expect(doc.toString() === text).toBe(true);
      expect(documentText(doc)).toBe(text);
      await flush();
    }
    expect(log.text.every((fileLoad) => fileLoad)).toBe(true);
    // An edit makes a new document, whose text is joined from its lines again; a text that wasn't
    // prepared loads as itself.
    editors.text.dispatch({ changes: { from: 0, insert: 'y' } });
    expect(documentText(editors.text.state.doc)).toBe(`y${long}\n`);
    await prepareText(`${long}a`, slice);
    loadText(editors.text, 'small\r\ntext');
    expect(documentText(editors.text.state.doc)).toBe('small\r\ntext');
  });

  it('a large text given as Latin-1 bytes is decoded and made into lines a slice a task, and its bytes go once to the run', async () => {
    const { editors, log, flush } = setup();
    let long = '';
    const slice = 1_000;
    for (let i = 0; long.length < slice * 7.5; i++) long += `${'é'.repeat(i % 97)}ÿ${i % 5 === 0 ? '\r\n' : '\n'}`;
    for (const text of [`${long}end`, `${long}\n`, '']) {
      const bytes = Uint8Array.from(text, (character) => character.charCodeAt(0));
      // Other work gets turns between the slices: a task that queues itself again, as the slices
      // do, runs while the text is made (a timer could come after them all on a fast machine).
      let turns = 0;
      let making = true;
      void (async () => {
        while (making) {
          await nextTask();
          turns++;
        }
      })();
      const ready = await prepareLatin1Text(bytes, slice);
      making = false;
      if (text !== '') expect(turns).toBeGreaterThan(0);
      loadPrepared(editors.text, ready);
      const doc = editors.text.state.doc;
      expect(doc.lines).toBe(text.split('\n').length);
      expect(doc.toString() === text).toBe(true);
      expect(documentText(doc) === text).toBe(true);
      expect(takeLatin1(doc)).toBe(bytes);
      expect(takeLatin1(doc)).toBeNull();
      await flush();
    }
    expect(log.text.every((fileLoad) => fileLoad)).toBe(true);
    // A text that was loaded otherwise has no bytes to give.
    loadText(editors.text, 'small');
    expect(takeLatin1(editors.text.state.doc)).toBeNull();
  });

  it('a typed pattern edit reports typing; a whole-text replacement passes with several lines', async () => {
    const { editors, log, flush } = setup();
    editors.pattern.dispatch({ changes: { from: 1, insert: 'b' }, userEvent: 'input.type' });
    replaceWholeText(editors.pattern, 'x\ny');
    await flush();
    expect(log.pattern).toEqual([
      { typing: true, userEdit: true, previous: 'a', replacedWhole: false, codeRegexes: null, byUser: true },
      { typing: false, userEdit: false, previous: 'ab', replacedWhole: false, codeRegexes: null, byUser: false },
    ]);
    expect(editors.pattern.state.doc.toString()).toBe('x\ny');
  });

  it('Enter in a one-line pattern steps to the next match; in the replacement it changes nothing', () => {
    const { editors, log } = setup();
    const press = (view: typeof editors.pattern, key: string, shiftKey = false) =>
      view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }));
    press(editors.pattern, 'Enter');
    press(editors.pattern, 'Enter', true);
    expect(log.steps).toEqual([1, -1]);
    expect(editors.pattern.state.doc.toString()).toBe('a');
    editors.replacement.dispatch({ changes: { from: 0, insert: '\n' }, userEvent: 'input.type' });
    expect(editors.replacement.state.doc.toString()).toBe('');
  });

  it('Enter in a pattern that may span lines inserts a line break', () => {
    const { editors, log } = setup({ pattern: '(?x)a', replacement: '', text: '' }, true);
    editors.pattern.dispatch({ selection: { anchor: 5 } });
    editors.pattern.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(editors.pattern.state.doc.toString()).toBe('(?x)a\n');
    expect(log.steps).toEqual([]);
  });

  it('typed text goes in at once, over the selection, as typing; composition and other input are left to the web view', async () => {
    const { editors, log, flush } = setup({ pattern: 'abc', replacement: '', text: '' });
    const view = editors.pattern;
    const input = (init: InputEventInit) => {
      const event = new InputEvent('beforeinput', { bubbles: true, cancelable: true, ...init });
      view.contentDOM.dispatchEvent(event);
      return event.defaultPrevented;
    };
    view.dispatch({ selection: { anchor: 1, head: 2 } });
    expect(input({ inputType: 'insertText', data: 'X' })).toBe(true);
    expect(input({ inputType: 'insertText', data: '\u00e9' })).toBe(true);
    expect(view.state.doc.toString()).toBe('aX\u00e9c');
    expect(view.state.selection.main.head).toBe(3);
    const cases: InputEventInit[] = [
      { inputType: 'insertText', data: 'y', isComposing: true },
      { inputType: 'insertCompositionText', data: 'y' },
      { inputType: 'insertReplacementText', data: 'y' },
      { inputType: 'insertFromPaste', data: 'y' },
      { inputType: 'deleteContentBackward' },
      { inputType: 'insertText', data: '' },
    ];
    for (const init of cases) expect(input(init), JSON.stringify(init)).toBe(false);
    expect(view.state.doc.toString()).toBe('aX\u00e9c');
    await flush();
    expect(log.pattern.map((change) => [change.typing, change.userEdit, change.previous])).toEqual([
      [true, true, 'abc'],
      [true, true, 'aXc'],
    ]);
  });
});
