import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import type { RunSuccess } from '../../engines/contract';
import { MatchList } from '../../engines/packed-matches';
import { pageStateOf } from '../workspace/page-state';
import { createPageStore } from './store';
import { noPendingEdits, nothingRead, nothingShown, update, type PageEffect, type PageEvent, type PageModel, type PatternEdit } from './update';

const page = () => pageStateOf({ flavor: 'python', patternFlavor: 'javascript', pattern: 'a', flags: 'g' });
const model = (over: Partial<PageModel> = {}): PageModel => ({ page: page(), edits: noPendingEdits, shown: nothingShown, groups: [], readings: nothingRead, ...over });
const edit = (over: Partial<PatternEdit> = {}): PatternEdit => ({
  typing: true, userEdit: true, previous: '', replacedWhole: false, codeRegexes: null, byUser: true, ...over,
});
const file = { name: 'a.txt', size: 3 };
const cases = { match: ['a'], noMatch: ['b'] };
const success = { ok: true } as unknown as RunSuccess;
const text = Text.of(['one', 'two']);
const steps = [{ kind: 'replace', pattern: 'a', flags: 'g', replacement: 'b' }] as never[];
const notes = [{ severity: 'differs', message: 'n' }] as never[];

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
    ['the pattern left ends the typing grace and closes the history’s entry',
      model(), { type: 'patternBlurred' }, {}, {}, [{ kind: 'endTyping' }, { kind: 'historyBlurred' }]],
    ['the up key steps to an older pattern', model(), { type: 'historyKey', direction: -1 }, {}, {}, [{ kind: 'historyStep', step: 1 }]],
    ['the down key steps to a newer pattern', model(), { type: 'historyKey', direction: 1 }, {}, {}, [{ kind: 'historyStep', step: -1 }]],
    ['a flag button pressed turns its flag on', model(), { type: 'flagPressed', letter: 'i' }, {}, {}, [{ kind: 'setFlag', letter: 'i', on: true }]],
    ['a flag button pressed turns its flag off', model(), { type: 'flagPressed', letter: 'g' }, {}, {}, [{ kind: 'setFlag', letter: 'g', on: false }]],
    ['the Find or Replace mode shown reads the replacement anew', model(), { type: 'replaceModeShown' }, {}, {}, [{ kind: 'analyze' }]],
    ['a chosen match view is kept', model(), { type: 'matchViewChosen', view: 'groups' }, { matchView: 'groups' }, {}, [{ kind: 'save' }]],
    ['a chosen explanation view is kept and drawn', model(), { type: 'explainViewChosen', view: 'diagram' }, { explainAs: 'diagram' }, {},
      [{ kind: 'save' }, { kind: 'redrawExplanation' }]],
    ['a chosen language and operation of the Code tab are kept', model(), { type: 'codeChosen', language: 'go', operation: 'replace' },
      { codeLanguage: 'go', codeOperation: 'replace' }, {}, [{ kind: 'save' }]],
    ['edited tests are kept and run', model(), { type: 'testsEdited', cases }, { tests: cases }, {}, [{ kind: 'run' }]],
    ['tests the page sets are kept, not run', model(), { type: 'testsSet', cases }, { tests: cases }, {}, []],
    ['the flavor chosen is kept', model(), { type: 'flavorSet', flavor: 'go' }, { flavor: 'go' }, {}, []],
    ['the pattern’s flavor is kept', model(), { type: 'patternFlavorSet', flavor: 'go' }, { patternFlavor: 'go' }, {}, []],
    ['flags set as a whole replace those on', model(), { type: 'flagsSet', flags: 'im' }, { flagSet: new Set(['i', 'm']) }, {}, []],
    ['the Code tab’s language set is kept and shown, not saved', model(), { type: 'codeLanguageSet', language: 'rust' }, { codeLanguage: 'rust' }, {},
      [{ kind: 'showCodeLanguage', language: 'rust' }]],
    ['the chain’s steps set are kept and shown, not saved', model(), { type: 'pipelineSet', steps }, { pipeline: steps }, {}, [{ kind: 'showChainSteps', steps }]],
    ['the Explain tab shown draws its explanation where it is out of date', model(), { type: 'explainShown' }, {}, {}, [{ kind: 'drawExplanation' }]],
    ['a tab asked for is shown, and kept only once the side panel shows it', model(), { type: 'tabAsked', tab: 'library' }, {}, {}, [{ kind: 'showTab', tab: 'library' }]],
    ['the side panel asked for is unfolded, and kept only once it is', model({ page: { ...page(), side: false } }), { type: 'sidePanelAsked', shown: true }, {}, {},
      [{ kind: 'showSidePanel', shown: true }]],
    ['a tab shown is kept', model(), { type: 'tabShown', tab: 'code' }, { tab: 'code' }, {}, []],
    ['the side panel folded is kept', model(), { type: 'sidePanelShown', shown: false }, { side: false }, {}, []],
    ['the files mode chosen is kept', model(), { type: 'textModeChosen', mode: 'files' }, { textMode: 'files' }, {}, []],
    ['a folder opened is kept and saved', model(), { type: 'folderChanged', folder: '/f' }, { folder: '/f' }, {}, [{ kind: 'save' }]],
    ['a file opened is kept', model(), { type: 'fileChanged', file }, { file }, {}, []],
    ['a project left is forgotten', model({ page: { ...page(), project: { name: 'p' } } }), { type: 'projectChanged', project: null }, { project: null }, {}, []],
    ['an edited chain is kept', model(), { type: 'pipelineEdited', steps: [] }, { pipeline: [] }, {}, [{ kind: 'save' }]],
    ['a run sent tells the tools that follow its inputs', model(), { type: 'runSent' }, {}, {}, [{ kind: 'toolsInputsChanged' }]],
    ['a run shown tells the tools that check against it', model(), { type: 'runSucceeded', result: success }, {}, {},
      [{ kind: 'toolsSucceeded', result: success }]],
    // What the views ask of the editors, the analysis and the run loop, which they no longer hold.
    ['a flavor shown is coloured, gets its flag buttons and its compiler, then is read before it runs', model(), { type: 'flavorShown', flavor: 'pomsky-pcre2' }, {}, {},
      [{ kind: 'recolour' }, { kind: 'showFlagButtons' }, { kind: 'flavorChosen', flavor: 'pomsky-pcre2' }, { kind: 'analyze' }, { kind: 'run' }]],
    ['the user’s change of flavor is read, run and saved, and hands the pattern the focus', model(), { type: 'flavorChanged' }, {}, {},
      [{ kind: 'analyze' }, { kind: 'run' }, { kind: 'save' }, { kind: 'focusPattern' }]],
    ['a conversion applied shows its flags and colouring before it is read, run and saved', model(), { type: 'conversionApplied' }, {}, {},
      [{ kind: 'showFlagButtons' }, { kind: 'recolour' }, { kind: 'analyze' }, { kind: 'run' }, { kind: 'save' }, { kind: 'focusPattern' }]],
    ['a pattern the page sets goes to its editor, and is kept only once the editor tells it', model(), { type: 'patternSet', pattern: 'b+' }, {}, {},
      [{ kind: 'writePattern', pattern: 'b+' }]],
    ['a replacement the page sets goes to its editor', model(), { type: 'replacementSet', replacement: '$1' }, {}, {}, [{ kind: 'writeReplacement', replacement: '$1' }]],
    ['the Chain’s output used as the text goes to the text editor', model(), { type: 'textSet', text: 'out' }, {}, {}, [{ kind: 'writeText', text: 'out' }]],
    ['an example appended goes to the end of the text', model(), { type: 'textAppended', text: '\nx' }, {}, {}, [{ kind: 'appendText', text: '\nx' }]],
    ['a file’s text is loaded with the span to select', model(), { type: 'textLoaded', load: { text: 'abc', at: { start: 1, end: 2 } } }, {}, {},
      [{ kind: 'loadText', load: { text: 'abc', at: { start: 1, end: 2 } } }]],
    ['the Replace mode the page sets is set as its button sets it, and kept only once it is', model(), { type: 'replaceModeSet', replacing: true }, {}, {},
      [{ kind: 'setReplaceMode', replacing: true }]],
    ['the escapes the page sets are set as their switch sets them', model(), { type: 'escapesSet', escapes: true }, {}, {}, [{ kind: 'setEscapes', escapes: true }]],
    ['the text mode shown shows the Find or Replace mode again', model(), { type: 'textModeShown' }, {}, {}, [{ kind: 'showReplaceMode' }]],
    ['the pattern asked to take the focus takes it', model(), { type: 'patternFocusAsked' }, {}, {}, [{ kind: 'focusPattern' }]],
    ['the pattern’s message asked again is shown over the runs', model(), { type: 'patternStateAsked' }, {}, {}, [{ kind: 'showPatternState' }]],
    ['the x flag turned colours the pattern anew', model(), { type: 'colouringOutdated' }, {}, {}, [{ kind: 'recolour' }]],
    ['the Debugger’s step marks its span in the pattern', model(), { type: 'debugMarked', mark: { start: 0, end: 1, kind: 'fail' } }, {}, {},
      [{ kind: 'markDebug', mark: { start: 0, end: 1, kind: 'fail' } }]],
    ['the Debugger’s mark taken away', model(), { type: 'debugMarked', mark: null }, {}, {}, [{ kind: 'markDebug', mark: null }]],
    ['the pattern area moved has its editors measure again', model(), { type: 'patternAreaMoved' }, {}, {}, [{ kind: 'measurePatternEditors' }]],
    ['the editor focused is the one Undo and Redo act on', model(), { type: 'editorFocused', editor: 'replacement' }, {}, {},
      [{ kind: 'undoFollows', editor: 'replacement' }]],
    ['Redo asked of the text redoes there', model(), { type: 'editorStepAsked', editor: 'text', step: 'redo' }, {}, {},
      [{ kind: 'stepEditor', editor: 'text', step: 'redo' }]],
    ['the convert bar asked to close closes', model(), { type: 'convertBarCloseAsked' }, {}, {}, [{ kind: 'closeConvertBar' }]],
    ['a conversion’s notes asked for are shown under their heading', model(), { type: 'conversionNotesAsked', title: 'Converted', notes }, {}, {},
      [{ kind: 'showConversionNotes', title: 'Converted', notes }]],
    ['the pattern asked to be recorded goes to the history', model(), { type: 'historyRecordAsked' }, {}, {}, [{ kind: 'recordHistory' }]],
    ['a flavor a workspace brings is selected, and kept only once it is', model(), { type: 'flavorSelectAsked', flavor: 'ruby' }, {}, {},
      [{ kind: 'selectFlavor', flavor: 'ruby' }]],
    ['Compare’s flavor button switches to its flavor with the pattern converted', model(), { type: 'flavorUseAsked', flavor: 'rust', mode: 'converted' }, {}, {},
      [{ kind: 'useFlavor', flavor: 'rust', mode: 'converted' }]],
    ['tests a workspace brings are set through the Tests tab, which cuts them to the limit before they are kept', model(), { type: 'testsGiven', cases }, {}, {},
      [{ kind: 'setTests', cases }]],
    ['a library entry about to load has the workspace kept for Undo under its name', model(), { type: 'undoKeepAsked', name: 'Dates' }, {}, {},
      [{ kind: 'keepForUndo', name: 'Dates' }]],
    ['the baseline New kept is given back to the documents', model(), { type: 'baselineSet', baseline: 'kept' }, {}, {}, [{ kind: 'setBaseline', baseline: 'kept' }]],
    ['the open folder is closed when New asks', model(), { type: 'folderCloseAsked' }, {}, {}, [{ kind: 'closeFolder' }]],
    ['the folder New closed is opened again by its Undo', model(), { type: 'folderReopenAsked', folder: 'f' }, {}, {}, [{ kind: 'reopenFolder', folder: 'f' }]],
    ['whether the project may be left, asked for, is read', model(), { type: 'readingAsked', ask: { reading: 'leave' } }, {}, {}, [{ kind: 'read', ask: { reading: 'leave' } }]],
    ['a run’s replaced text goes to the result pane', model(), { type: 'replacedShown', replaced: null }, {}, {}, [{ kind: 'showReplaced', replaced: null }]],
    ['a run’s test outcomes go to the Tests tab', model(), { type: 'testsRan', outcomes: null }, {}, {}, [{ kind: 'showTestOutcomes', outcomes: null }]],
    ['a selection in the replacement is marked in its explanation', model(), { type: 'explainedSpanSelected', editor: 'replacement', from: 1, to: 2 }, {}, {},
      [{ kind: 'markExplained', editor: 'replacement', from: 1, to: 2 }]],
    ['the flavor’s flag buttons are made anew when the analysis asks', model(), { type: 'flagButtonsOutdated', flavor: 'go' }, {}, {}, [{ kind: 'makeFlagButtons', flavor: 'go' }]],
    ['a span the diagram picks is selected in the pattern, which keeps the focus where it was', model(),
      { type: 'spanPicked', editor: 'pattern', span: { start: 1, end: 3 }, focus: false }, {}, {},
      [{ kind: 'selectSpan', editor: 'pattern', span: { start: 1, end: 3 }, focus: false }]],
    ['a token picked is inserted in the pattern', model(), { type: 'tokenInsertAsked', token: { label: 'Digit', badge: 'class', text: '\\d' } as never }, {}, {},
      [{ kind: 'insertToken', token: { label: 'Digit', badge: 'class', text: '\\d' } }]],
    ['the safer form asked for is put in place of the text it was offered for', model(), { type: 'saferFormAsked', span: { start: 0, end: 4 }, text: '(a+)+', safer: 'a+' }, {}, {},
      [{ kind: 'useSaferForm', span: { start: 0, end: 4 }, text: '(a+)+', safer: 'a+' }]],
    ['a recent item the menu asks for is opened by the documents', model(), { type: 'documentsAsked', ask: { command: 'openRecent', item: 'r' } }, {}, {},
      [{ kind: 'runDocuments', ask: { command: 'openRecent', item: 'r' } }]],
    ['the menu’s Undo acts where the focus is', model(), { type: 'editStepAsked', step: 'undo' }, {}, {}, [{ kind: 'editFocused', step: 'undo' }]],
    ['what runs, asked for, is read', model(), { type: 'readingAsked', ask: { reading: 'query' } }, {}, {}, [{ kind: 'read', ask: { reading: 'query' } }]],
    ['the expression in the editor, under its flavor, is compiled when asked for', model({ page: { ...page(), flavor: 'pomsky-pcre2', pattern: ':(\'a\')' } }),
      { type: 'readingAsked', ask: { reading: 'pomsky', expression: ':(\'a\')', flavor: 'pomsky-pcre2' } }, {}, {},
      [{ kind: 'read', ask: { reading: 'pomsky', expression: ':(\'a\')', flavor: 'pomsky-pcre2' } }]],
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
    update(before, { type: 'explainShown' });
    update(before, { type: 'tabAsked', tab: 'code' });
    update(before, { type: 'sidePanelAsked', shown: false });
    expect(before).toEqual(copy);
    const edited = { ...before, page: { ...before.page, file: { ...file, edited: true } } };
    expect(update(edited, { type: 'textEdited', fileLoad: false, byUser: true }).model.page).toBe(edited.page);
    expect(update(edited, { type: 'patternBlurred' }).model).toBe(edited);
  });

  it('keeps what the runs show, for the editors’ marks, by reference, and picks or steps the match the views ask for', () => {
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
    expect(update(before, { type: 'matchPicked', match: { start: 2, end: 3 } })).toEqual({ model: before, effects: [{ kind: 'selectMatch', match: { start: 2, end: 3 } }] });
    expect(update(before, { type: 'matchStepped', direction: -1 })).toEqual({ model: before, effects: [{ kind: 'stepMatch', direction: -1 }] });
    expect(before).toEqual(copy);
  });

  it('keeps the groups of the pattern’s last reading for the views that offer them, and hands Collect the matches it was asked over', () => {
    const groups = [{ index: 1, name: 'year' }] as never[];
    const before = model();
    const copy = structuredClone(before);
    const read = update(before, { type: 'groupsRead', groups });
    expect(read.model.groups).toBe(groups);
    expect(read.model.page).toBe(before.page);
    expect(read.effects).toEqual([{ kind: 'showTestGroups' }]);
    const live = page();
    const store = createPageStore(live);
    store.send({ type: 'groupsRead', groups });
    expect(store.model.groups).toBe(groups);
    const matches = { matches: [], truncated: false, groups };
    const asked = update(before, { type: 'collectAsked', matches });
    expect(asked.model).toBe(before);
    expect(asked.effects).toEqual([{ kind: 'openCollect', matches }]);
    expect((asked.effects[0] as { matches: unknown }).matches).toBe(matches);
    expect(before).toEqual(copy);
  });

  it('reads no Pomsky expression but the one in the editor under the flavor chosen, and keeps each reading apart', () => {
    const pomsky = model({ page: { ...page(), flavor: 'pomsky-pcre2', pattern: '\'a\'' }, readings: { ...nothingRead, pomsky: 'a' } });
    const copy = structuredClone(pomsky);
    for (const ask of [
      { reading: 'pomsky' as const, expression: '\'b\'', flavor: 'pomsky-pcre2' as const },
      { reading: 'pomsky' as const, expression: '\'a\'', flavor: 'pomsky-rust' as const },
    ]) {
      const { model: after, effects } = update(pomsky, { type: 'readingAsked', ask });
      expect(effects).toEqual([]);
      expect(after.readings).toEqual({ ...nothingRead, pomsky: null });
    }
    const query = { ok: true as const, flavor: 'pcre2' as const, source: 'a', flags: 'u' };
    const read = update(pomsky, { type: 'readingsRead', readings: { query } });
    expect(read.model.readings).toEqual({ ...nothingRead, query, pomsky: 'a' });
    expect(read.model.page).toBe(pomsky.page);
    expect(read.effects).toEqual([]);
    expect(pomsky).toEqual(copy);
  });

  it('holds the test text by reference: the document the editor made is the one the state answers', () => {
    const large = Text.of(Array.from({ length: 1_000 }, (_, i) => `line ${i}`));
    const after = update(model(), { type: 'textChanged', text: large }).model;
    expect(after.page.text).toBe(large);
    const live = page();
    createPageStore(live).send({ type: 'textChanged', text: large });
    expect(live.text).toBe(large);
  });
});

describe('the page store', () => {
  it('writes the next state into the live page state and holds the effects until it is connected, then runs them in order', () => {
    const live = page();
    const store = createPageStore(live);
    store.send({ type: 'matchViewChosen', view: 'lines' });
    store.send({ type: 'patternEdited', change: edit({ byUser: false }) });
    expect(live.matchView).toBe('lines');
    expect(live.patternFlavor).toBe('python');
    expect(store.model.edits).toEqual({ analyze: true, typing: true });
    const ran: string[] = [];
    store.connect((effect) => ran.push(effect.kind));
    expect(ran).toEqual(['save', 'historyEdited', 'closeConvertBar', 'settle']);
    store.send({ type: 'editsSettled' });
    expect(ran.slice(4)).toEqual(['run', 'analyze', 'markTyping']);
    expect(store.model.edits).toEqual(noPendingEdits);
    expect(() => store.connect(() => {})).toThrow();
  });

  it('answers an event sent by an effect over the state the first event left', () => {
    const live = page();
    const store = createPageStore(live);
    const seen: boolean[] = [];
    store.connect((effect) => {
      // The run an edit sets off sees the edits already forgotten; a new edit then waits again.
      if (effect.kind === 'run') {
        seen.push(store.model.edits.analyze);
        store.send({ type: 'replacementEdited', byUser: true });
      }
    });
    store.send({ type: 'patternEdited', change: edit() });
    store.send({ type: 'editsSettled' });
    expect(seen).toEqual([false]);
    expect(store.model.edits).toEqual({ analyze: true, typing: null });
  });

  it('answers a read at once by its reader, while the page is being put together too, and holds the other effects till then', () => {
    const live = page();
    const store = createPageStore(live);
    let runs = 0;
    const asked: string[] = [];
    store.answerReads((ask) => {
      asked.push(ask.reading);
      runs++;
      if (ask.reading === 'query') return { query: { ok: true, flavor: live.flavor, source: live.pattern, flags: `${runs}` } };
      if (ask.reading === 'result') return { result: `result ${runs}` };
      return {};
    });
    expect(store.read({ reading: 'query' })).toEqual({ ok: true, flavor: 'python', source: 'a', flags: '1' });
    store.send({ type: 'patternChanged', pattern: 'b' });
    store.send({ type: 'patternFocusAsked' });
    // Each read reads again: the pattern changed meanwhile.
    expect(store.read({ reading: 'query' })).toEqual({ ok: true, flavor: 'python', source: 'b', flags: '2' });
    expect(store.read({ reading: 'result' })).toBe('result 3');
    // A Pomsky expression not in the editor is not compiled: the reader is not asked.
    expect(store.read({ reading: 'pomsky', expression: 'b', flavor: 'pomsky-pcre2' })).toBeNull();
    expect(asked).toEqual(['query', 'query', 'result']);
    const ran: string[] = [];
    store.connect((effect) => ran.push(effect.kind));
    expect(ran).toEqual(['focusPattern']);
    expect(() => store.answerReads(() => ({}))).toThrow();
  });
});
