import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import type { RunSuccess } from '../../engines/contract';
import { MatchList } from '../../engines/packed-matches';
import { pageStateOf } from '../workspace/page-state';
import { createPageStore } from './store';
import { createCommandTable, type PageCommands } from './commands';
import { isPomskyInEditor, noPendingEdits, nothingShown, update, type PageEffect, type PageEvent, type PageModel, type PatternEdit } from './update';

const page = () => pageStateOf({ flavor: 'python', patternFlavor: 'javascript', pattern: 'a', flags: 'g' });
const model = (over: Partial<PageModel> = {}): PageModel => ({ page: page(), edits: noPendingEdits, shown: nothingShown, groups: [], ...over });
const edit = (over: Partial<PatternEdit> = {}): PatternEdit => ({
  typing: true, userEdit: true, previous: '', replacedWhole: false, codeRegexes: null, byUser: true, ...over,
});
const file = { name: 'a.txt', size: 3 };
const cases = { match: ['a'], noMatch: ['b'] };
const success = { ok: true } as unknown as RunSuccess;
const text = Text.of(['one', 'two']);
const steps = [{ kind: 'replace', pattern: 'a', flags: 'g', replacement: 'b' }] as never[];

/** The commands the state's effects name. */
const effectKinds = [
  'settle', 'run', 'analyze', 'markTyping', 'historyEdited', 'closeConvertBar', 'showPastedCode', 'showFileLabel', 'markMatches', 'listMatches',
  'showTestGroups', 'markLint', 'save', 'redrawExplanation', 'showCodeLanguage', 'showChainSteps', 'showTestCases',
] as const satisfies readonly Exclude<PageEffect['kind'], 'read'>[];

/** A command table that carries out each effect by recording its kind, then `carry`. */
function recordingTable(ran: string[], carry: (kind: string) => void = () => {}) {
  const commands = createCommandTable<PageCommands>();
  for (const kind of effectKinds) {
    commands.add(kind, (() => {
      ran.push(kind);
      carry(kind);
    }) as never);
  }
  return commands;
}

describe('the page state', () => {
  // Each row: the state before, the event, then what of the state changed and the effects, in order.
  const rows: [string, PageModel, PageEvent, Partial<PageModel['page']>, Partial<PageModel['edits']>, PageEffect[]][] = [
    ['the pattern as its editor changed it is kept, and sets off nothing before its edit is told',
      model(), { type: 'patternChanged', pattern: 'a+' }, { pattern: 'a+' }, {}, []],
    ['the replacement as its editor changed it is kept', model(), { type: 'replacementChanged', replacement: '<$&>' }, { replacement: '<$&>' }, {}, []],
    ['the test text is kept as its editor’s document', model(), { type: 'textChanged', text }, { text }, {}, []],
    ['the Replace mode chosen is kept', model(), { type: 'replaceModeChosen', replacing: true }, { replace: true }, {}, []],
    ['the Find mode chosen is kept', model({ page: { ...page(), replace: true } }), { type: 'replaceModeChosen', replacing: false }, { replace: false }, {}, []],
    ['the escapes switch turned is kept', model(), { type: 'escapesChosen', escapes: true }, { replacementEscapes: true }, {}, []],
    ['a typed pattern is of the flavor now, waits for its drawing to run and be analyzed in the typing grace',
      model(), { type: 'patternEdited', change: edit() }, { patternFlavor: 'python' }, { analyze: true, typing: true },
      [{ kind: 'historyEdited', change: edit() }, { kind: 'closeConvertBar' }, { kind: 'settle', afterDraw: true }]],
    ['the page’s own change of the pattern keeps its flavor and settles soon, not after a drawing',
      model(), { type: 'patternEdited', change: edit({ userEdit: false, typing: false, byUser: false }) }, {}, { analyze: true, typing: false },
      [{ kind: 'historyEdited', change: edit({ userEdit: false, typing: false, byUser: false }) }, { kind: 'closeConvertBar' }, { kind: 'settle', afterDraw: false }]],
    ['code pasted as the pattern offers its regular expressions',
      model(), { type: 'patternEdited', change: edit({ codeRegexes: ['r'] }) }, { patternFlavor: 'python' }, { analyze: true, typing: true },
      [{ kind: 'historyEdited', change: edit({ codeRegexes: ['r'] }) }, { kind: 'closeConvertBar' }, { kind: 'showPastedCode', regexes: ['r'] as never }, { kind: 'settle', afterDraw: true }]],
    ['a replacement edit is analyzed once settled, leaving the pattern’s typing as it was',
      model({ edits: { analyze: false, typing: true } }), { type: 'replacementEdited', byUser: false }, {}, { analyze: true, typing: true },
      [{ kind: 'settle', afterDraw: false }]],
    ['settling runs first, then analyzes and marks the typing, and forgets the edits',
      model({ edits: { analyze: true, typing: false } }), { type: 'editsSettled' }, {}, noPendingEdits,
      [{ kind: 'run' }, { kind: 'analyze' }, { kind: 'markTyping', typing: false }]],
    ['settling after a text edit alone only runs',
      model(), { type: 'editsSettled' }, {}, noPendingEdits, [{ kind: 'run' }]],
    ['a text edit over an opened file marks it edited and shows its label',
      model({ page: { ...page(), file } }), { type: 'textEdited', fileLoad: false, byUser: true }, { file: { ...file, edited: true } }, {},
      [{ kind: 'showFileLabel' }, { kind: 'settle', afterDraw: true }]],
    ['a file loading into the text is no edit of it',
      model({ page: { ...page(), file } }), { type: 'textEdited', fileLoad: true, byUser: false }, {}, {}, [{ kind: 'settle', afterDraw: false }]],
    ['a text edit with no file opened only settles',
      model(), { type: 'textEdited', fileLoad: false, byUser: true }, {}, {}, [{ kind: 'settle', afterDraw: true }]],
    ['a chosen match view is kept', model(), { type: 'matchViewChosen', view: 'groups' }, { matchView: 'groups' }, {}, [{ kind: 'save' }]],
    ['a chosen explanation view is kept and drawn', model(), { type: 'explainViewChosen', view: 'diagram' }, { explainAs: 'diagram' }, {},
      [{ kind: 'save' }, { kind: 'redrawExplanation' }]],
    ['a chosen language and operation of the Code tab are kept', model(), { type: 'codeChosen', language: 'go', operation: 'replace' },
      { codeLanguage: 'go', codeOperation: 'replace' }, {}, [{ kind: 'save' }]],
    ['edited tests are kept and run', model(), { type: 'testsEdited', cases }, { tests: cases }, {}, [{ kind: 'run' }]],
    ['tests the page sets are kept and shown, not run', model(), { type: 'testsSet', cases }, { tests: cases }, {}, [{ kind: 'showTestCases' }]],
    ['the flavor chosen is kept', model(), { type: 'flavorSet', flavor: 'go' }, { flavor: 'go' }, {}, []],
    ['the pattern’s flavor is kept', model(), { type: 'patternFlavorSet', flavor: 'go' }, { patternFlavor: 'go' }, {}, []],
    ['flags set as a whole replace those on', model(), { type: 'flagsSet', flags: 'im' }, { flagSet: new Set(['i', 'm']) }, {}, []],
    ['the Code tab’s language set is kept and shown, not saved', model(), { type: 'codeLanguageSet', language: 'rust' }, { codeLanguage: 'rust' }, {},
      [{ kind: 'showCodeLanguage', language: 'rust' }]],
    ['the chain’s steps set are kept and shown, not saved', model(), { type: 'chainSet', steps }, { chain: steps }, {}, [{ kind: 'showChainSteps' }]],
    ['a tab shown is kept', model(), { type: 'tabShown', tab: 'code' }, { tab: 'code' }, {}, []],
    ['the side panel folded is kept', model(), { type: 'sidePanelShown', shown: false }, { side: false }, {}, []],
    ['the files mode chosen is kept', model(), { type: 'textModeChosen', mode: 'files' }, { textMode: 'files' }, {}, []],
    ['a folder opened is kept and saved', model(), { type: 'folderChanged', folder: '/f' }, { folder: '/f' }, {}, [{ kind: 'save' }]],
    ['a file opened is kept', model(), { type: 'fileChanged', file }, { file }, {}, []],
    ['a project left is forgotten', model({ page: { ...page(), project: { name: 'p' } } }), { type: 'projectChanged', project: null }, { project: null }, {}, []],
    ['an edited chain is kept', model(), { type: 'chainEdited', steps: [] }, { chain: [] }, {}, [{ kind: 'save' }]],
  ];

  it.each(rows)('%s', (_, before, event, pageChanges, editChanges, effects) => {
    const { model: after, effects: answered } = update(before, event);
    expect(after.page).toEqual({ ...before.page, ...pageChanges });
    expect(after.edits).toEqual({ ...before.edits, ...editChanges });
    expect(answered).toEqual(effects);
  });

  it('never changes the state it is given, and answers the same state when nothing of it changes', () => {
    const before = model({ page: { ...page(), file } });
    const copy = structuredClone(before);
    update(before, { type: 'textEdited', fileLoad: false, byUser: true });
    update(before, { type: 'patternEdited', change: edit() });
    update(before, { type: 'patternChanged', pattern: 'b' });
    update(before, { type: 'replacementChanged', replacement: 'c' });
    update(before, { type: 'textChanged', text });
    update(before, { type: 'replaceModeChosen', replacing: true });
    update(before, { type: 'escapesChosen', escapes: true });
    update(before, { type: 'tabShown', tab: 'code' });
    update(before, { type: 'sidePanelShown', shown: false });
    expect(before).toEqual(copy);
    const edited = { ...before, page: { ...before.page, file: { ...file, edited: true } } };
    expect(update(edited, { type: 'textEdited', fileLoad: false, byUser: true }).model.page).toBe(edited.page);
    expect(update(edited, { type: 'textEdited', fileLoad: true, byUser: false }).model).toBe(edited);
  });

  it('keeps what the runs show, for the editors’ marks, by reference, ', () => {
    const list = MatchList.of([{ start: 0, end: 1, groups: [] }]);
    const findings = [{ start: 0, end: 1, message: 'm', severity: 'warning' as const, unfinished: false }];
    const before = model();
    const copy = structuredClone(before);
    const matches = update(before, { type: 'matchesShown', list, truncated: true, error: null });
    expect(matches.model.shown.matches.list).toBe(list);
    expect(matches.model.shown.matches.truncated).toBe(true);
    expect(matches.model.shown.findings).toBe(before.shown.findings);
    expect(matches.effects).toEqual([{ kind: 'markMatches' }, { kind: 'listMatches', error: null }]);
    const lint = update(matches.model, { type: 'lintShown', findings });
    expect(lint.model.shown).toEqual({ matches: { list, truncated: true }, findings });
    expect(lint.effects).toEqual([{ kind: 'markLint' }]);
    expect(before).toEqual(copy);
  });

  it('keeps the groups of the pattern’s last reading for the views that offer them', () => {
    const groups = [{ index: 1, name: 'year' }] as never[];
    const before = model();
    const copy = structuredClone(before);
    const read = update(before, { type: 'groupsRead', groups });
    expect(read.model.groups).toBe(groups);
    expect(read.model.page).toBe(before.page);
    expect(read.effects).toEqual([{ kind: 'showTestGroups' }]);
    const store = createPageStore(page(), { run() {} });
    store.send({ type: 'groupsRead', groups });
    expect(store.model.groups).toBe(groups);
    expect(before).toEqual(copy);
  });

  it.each([
    ['the expression in the editor, under its flavor, is compiled', 'pomsky-pcre2', 'pomsky-pcre2', '\'a\'', 'pomsky-pcre2', true],
    ['another expression is not', 'pomsky-pcre2', 'pomsky-pcre2', '\'b\'', 'pomsky-pcre2', false],
    ['nor the expression in the editor under another flavor', 'pomsky-pcre2', 'pomsky-pcre2', '\'a\'', 'pomsky-rust', false],
    // Switching away from a Pomsky flavor converts the regex compiled for the flavor it was written for.
    ['the expression written for a Pomsky flavor is, once another flavor is chosen', 'javascript', 'pomsky-pcre2', '\'a\'', 'pomsky-pcre2', true],
    ['but not for a Pomsky flavor it was not written for', 'javascript', 'pomsky-pcre2', '\'a\'', 'pomsky-rust', false],
  ] as const)('%s', (_, shown, written, expression, flavor, compiled) => {
    expect(isPomskyInEditor({ ...page(), flavor: shown, patternFlavor: written, pattern: '\'a\'' }, expression, flavor)).toBe(compiled);
  });

  it('holds the test text by reference: the document the editor made is the one the state answers', () => {
    const large = Text.of(Array.from({ length: 1_000 }, (_, i) => `line ${i}`));
    const after = update(model(), { type: 'textChanged', text: large }).model;
    expect(after.page.text).toBe(large);
    const store = createPageStore(page(), { run() {} });
    store.send({ type: 'textChanged', text: large });
    expect(store.state.text).toBe(large);
  });
});

describe('the page store', () => {
  it('keeps the next state in place of the one it was given, which stays as it was, and holds the effects until the command table opens, then runs them in order', () => {
    const first = page();
    const ran: string[] = [];
    const commands = recordingTable(ran);
    const store = createPageStore(first, commands);
    store.send({ type: 'matchViewChosen', view: 'lines' });
    store.send({ type: 'patternEdited', change: edit({ byUser: false }) });
    expect(store.state).toMatchObject({ matchView: 'lines', patternFlavor: 'python' });
    expect(store.model.page).toBe(store.state);
    expect(first).toEqual(page());
    expect(store.model.edits).toEqual({ analyze: true, typing: true });
    expect(ran).toEqual([]);
    commands.open();
    expect(ran).toEqual(['save', 'historyEdited', 'closeConvertBar', 'settle']);
    store.send({ type: 'editsSettled' });
    expect(ran.slice(4)).toEqual(['run', 'analyze', 'markTyping']);
    expect(store.model.edits).toEqual(noPendingEdits);
    expect(() => commands.open()).toThrow();
  });

  it('answers an event sent by an effect over the state the first event left', () => {
    const seen: boolean[] = [];
    const commands = recordingTable([], (kind) => {
      // The run an edit sets off sees the edits already forgotten; a new edit then waits again.
      if (kind === 'run') {
        seen.push(store.model.edits.analyze);
        store.send({ type: 'replacementEdited', byUser: true });
      }
    });
    commands.open();
    const store = createPageStore(page(), commands);
    store.send({ type: 'patternEdited', change: edit() });
    store.send({ type: 'editsSettled' });
    expect(seen).toEqual([false]);
    expect(store.model.edits).toEqual({ analyze: true, typing: null });
  });

  it('answers a query at once, while the page is being put together too, and holds the other effects till then', () => {
    const ran: string[] = [];
    const commands = recordingTable(ran);
    const store = createPageStore(page(), commands);
    let runs = 0;
    commands.add('query', () => ({ ok: true, flavor: store.state.flavor, source: store.state.pattern, flags: `${++runs}` }));
    commands.add('result', () => `result ${++runs}`);
    expect(commands.ask('query')).toEqual({ ok: true, flavor: 'python', source: 'a', flags: '1' });
    store.send({ type: 'patternChanged', pattern: 'b' });
    store.send({ type: 'matchViewChosen', view: 'lines' });
    // Each query reads again: the pattern changed meanwhile.
    expect(commands.ask('query')).toEqual({ ok: true, flavor: 'python', source: 'b', flags: '2' });
    expect(commands.ask('result')).toBe('result 3');
    expect(ran).toEqual([]);
    commands.open();
    expect(ran).toEqual(['save']);
    expect(() => commands.add('query', () => ({ ok: false, error: '' }))).toThrow();
  });

});

describe('the command table', () => {
  it('holds the commands asked until it opens, then runs them in order, and each at once after', () => {
    const commands = createCommandTable<{ show(what: string): void; count(n: number, of: string): void }>();
    const ran: string[] = [];
    commands.run('show', 'early');
    commands.add('count', (n, of) => ran.push(`${n} ${of}`));
    commands.run('count', 2, 'waiting');
    // A command carried out while the table opens may ask for another: it runs then, as asked.
    commands.add('show', (what) => {
      ran.push(what);
      if (what === 'early') commands.run('count', 1, 'asked while opening');
    });
    expect(ran).toEqual([]);
    commands.open();
    expect(ran).toEqual(['early', '1 asked while opening', '2 waiting']);
    commands.run('show', 'late');
    expect(ran.at(-1)).toBe('late');
  });

  it('refuses a command carried out twice, one no part carries out, and a second opening', () => {
    const commands = createCommandTable<{ show(): void; hide(): void }>();
    commands.add('show', () => {});
    expect(() => commands.add('show', () => {})).toThrow(/show/);
    commands.open();
    expect(() => commands.run('hide')).toThrow(/hide/);
    expect(() => commands.open()).toThrow();
  });
});
