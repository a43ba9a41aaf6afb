// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pageBody, quietWorker } from './test-page';
import { replaceWholeText } from './editors/editors';
import { frameBackstop } from './editors/after-draw';
import { getSettings, reloadSettingsForTests, updateSettings } from './host/settings';
import { createFakeShell } from '../files/shell';
import { emacsNoticeText, installedEmacsVersion } from './host/installed-emacs';
import { startWorkbench } from './workbench';
import { createPatternAnalysis } from './analysis';
import { saveFailedMessage } from './workspace/saving';
import { byId } from './widgets/element';
import { awaitFirstFrame } from './host/first-frame';
import { isShareModulesMessage } from '../engines/shared-modules';

const body = pageBody;
const stored = () => JSON.parse(localStorage.getItem('glimmet:v1')!);

function start(shell = createFakeShell({}, { isDesktop: false })) {
  document.body.innerHTML = body;
  const bench = startWorkbench(shell, { makeWorker: quietWorker });
  // happy-dom fires selectionchange synchronously while an editor writes its DOM selection, which
  // no browser does; a focused editor would then re-enter its own update.
  expect(document.activeElement).toBe(bench.editors.pattern.contentDOM);
  bench.editors.pattern.contentDOM.blur();
  return bench;
}

beforeEach(() => {
  localStorage.clear();
  reloadSettingsForTests();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start-up', () => {
  it('an empty storage starts with the sample: fo{2,}, g, four lines, JavaScript, Explain, Find, panel shown', async () => {
    const bench = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(document.getElementById('status')!.textContent).toBe('0 matches · < 1 ms');
    expect(bench.editors.pattern.state.doc.toString()).toBe('fo{2,}');
    expect(bench.editors.text.state.doc.toString()).toBe('foo\nbar\nbaz\nfooo\n');
    expect(bench.currentFlags()).toBe('g');
    expect((document.getElementById('flavor') as HTMLSelectElement).value).toBe('javascript');
    expect(document.getElementById('tab-explain')!.getAttribute('aria-selected')).toBe('true');
    expect(document.getElementById('matches-panel')!.hidden).toBe(true);
    expect(document.getElementById('find-mode')!.getAttribute('aria-pressed')).toBe('true');
    expect(document.querySelector('.workspace')!.classList.contains('side-hidden')).toBe(false);
    expect(document.getElementById('pattern-flags')!.textContent).toBe('g');
  });

  it('a stored record with an unknown tab keeps everything but the tab', () => {
    localStorage.setItem('glimmet:v1', JSON.stringify({
      flavor: 'go', pattern: 'x+', flags: 'gi', tab: 'nope', replace: true, replacement: '<$0>', side: false, text: 't',
    }));
    const bench = start();
    expect(bench.state.flavor).toBe('go');
    expect(bench.state.tab).toBe('explain');
    expect(bench.editors.replacement.state.doc.toString()).toBe('<$0>');
    expect(document.getElementById('replace-row')!.hidden).toBe(false);
    expect(document.querySelector('.workspace')!.classList.contains('side-hidden')).toBe(true);
    expect(document.querySelector('.pattern')!.classList.contains('no-slashes')).toBe(true);
  });

  it('reads the stored pattern once, for the whole stored state: the mode, Replace, the flavor and the tab', () => {
    localStorage.setItem('glimmet:v1', JSON.stringify({
      flavor: 'pcre2', pattern: '(a)b+', flags: 'i', tab: 'explain', replace: true, replacement: '$1', textMode: 'text', text: 'ab',
    }));
    document.body.innerHTML = body;
    let readings = 0;
    startWorkbench(createFakeShell({}, { isDesktop: false }), {
      makeWorker: quietWorker,
      analysis: (host) => {
        const made = createPatternAnalysis(host);
        made.onAnalyzed(() => readings++);
        return made;
      },
    });
    expect(readings).toBe(1);
    expect(document.querySelector('#explain-panel')!.textContent).toContain('Capturing group');
  });

  it('the desktop app hides the Settings and theme buttons and asks the host once for Emacs and updates', async () => {
    const shell = createFakeShell({ emacs_version: () => '30.1', update_kind: () => 'none' });
    const bench = start(shell);
    expect(document.getElementById('settings')!.hidden).toBe(true);
    expect(document.getElementById('theme')!.hidden).toBe(true);
    expect(document.querySelector('#save-dialog .dialog-hint')!.textContent).toMatch(/^Saved in Glimmet’s library on this computer\./);
    const asked = () => shell.calls.map((c) => c.command).filter((c) => c === 'emacs_version' || c === 'update_kind');
    // Emacs is asked once the page's first frame is painted, which no start here waits for.
    await vi.waitFor(() => expect(asked()).toEqual(['update_kind', 'emacs_version']));
    await vi.advanceTimersByTimeAsync(0);
    // The Settings dialog is built as it first opens, with what the host said before.
    expect(document.querySelector('.settings-dialog')).toBeNull();
    bench.menu.settings();
    const emacs = document.getElementById('setting-emacs-flavor') as HTMLSelectElement;
    expect(emacs.options[0].textContent).toBe('The installed Emacs 30.1');
    expect(document.getElementById('setting-updates')!.closest('.settings-row')!.hasAttribute('hidden')).toBe(true);
  });

  it('the first result comes from the one run the start posts', async () => {
    document.body.innerHTML = body;
    const posted: { id: number }[] = [];
    const worker = {
      ...quietWorker(),
      postMessage: (message: unknown) => void (isShareModulesMessage(message) || posted.push(message as { id: number })),
    };
    const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), { makeWorker: () => worker });
    bench.editors.pattern.contentDOM.blur();
    await vi.advanceTimersByTimeAsync(0);
    expect(posted.length).toBe(1);
    const reply = { ok: true, matches: [], truncated: false, elapsed: 0.1, tests: [], mayHaveGivenUp: false };
    worker.onmessage!({ data: { ...reply, id: posted[0].id } });
    await vi.advanceTimersByTimeAsync(0);
    expect(document.getElementById('status')!.textContent).toBe('0 matches · < 1 ms');
    expect(posted.length).toBe(1);
  });
});

describe('updates', () => {
  it.each([
    ['install', 'on', 1],
    ['manual', 'on', 1],
    ['install', 'off', 0],
    ['none', 'on', 0],
  ] as const)('kind %s with start-up checks %s: %i quiet check 8 s after start, and the menu item only when offered', async (kind, checks, quiet) => {
    updateSettings({ updateChecks: checks });
    const shell = createFakeShell({ emacs_version: () => null, update_kind: () => kind, update_check: () => null });
    const bench = start(shell);
    expect(await bench.updateKind).toBe(kind);
    const checked = () => shell.calls.filter((c) => c.command === 'update_check').length;
    await vi.advanceTimersByTimeAsync(7_999);
    expect(checked()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checked()).toBe(quiet);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(checked()).toBe(quiet);
    expect(document.querySelector('.toast')).toBeNull();
    if (kind === 'none') {
      expect(bench.menu.checkForUpdates).toBeUndefined();
      return;
    }
    bench.menu.checkForUpdates!();
    await vi.waitFor(() => expect(document.querySelector('.toast')?.textContent).toBe('Glimmet is up to date: 0.9.18 (RC 1) is the newest.'));
    expect(checked()).toBe(quiet + 1);
  });
});

describe('side panel', () => {
  it('the side setting moves the panel below and the pattern area above the workspace, and back', () => {
    start();
    const workspace = document.querySelector('.workspace')!;
    const area = document.getElementById('pattern-area')!;
    const position = document.getElementById('side-position')!;
    expect(area.parentElement!.id).toBe('left');
    expect(position.getAttribute('aria-label')).toBe('Move the panel below the text');
    position.click();
    expect(getSettings().side).toBe('below');
    expect(workspace.classList.contains('side-below')).toBe(true);
    expect(area.nextElementSibling).toBe(workspace);
    expect(document.getElementById('left')!.classList.contains('with-pattern')).toBe(false);
    expect(position.getAttribute('aria-label')).toBe('Move the panel beside the text');
    position.click();
    expect(area.parentElement!.id).toBe('left');
  });

  it('clicking a tab while the panel is folded unfolds it and selects the tab; the fold title names the key', () => {
    const bench = start();
    bench.setSidePanel(false);
    const toggle = document.getElementById('side-toggle')!;
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(toggle.getAttribute('data-tip') ?? toggle.title).toMatch(/^Unfold the side panel \((Ctrl\+|⌘)\\\)$/);
    document.getElementById('tab-tests')!.click();
    expect(bench.state.side).toBe(true);
    expect(bench.state.tab).toBe('tests');
    expect(document.getElementById('tests-panel')!.hidden).toBe(false);
    expect(document.getElementById('explain-panel')!.hidden).toBe(true);
  });

  it('the hidden Library tab lists the patterns and presets only once the page\'s first frame is painted', async () => {
    let paint: () => void = () => {};
    const firstFrame = awaitFirstFrame(createFakeShell({}, { isDesktop: false }), (callback) => (paint = callback));
    start();
    firstFrame.made();
    await vi.advanceTimersByTimeAsync(0);
    const panel = document.getElementById('library-panel')!;
    expect(panel.childElementCount).toBe(0);
    paint();
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.querySelectorAll('.lib-section').length).toBeGreaterThan(0);
  });

  it('asks the host for the installed JDK only once the page\'s first frame is painted, and notes its want in the flavor list', async () => {
    let paint: () => void = () => {};
    const shell = createFakeShell({ installed_java: () => ({ usable: false, version: '', error: 'Install a JDK.' }), update_kind: () => 'none' });
    const firstFrame = awaitFirstFrame(createFakeShell({}, { isDesktop: false }), (callback) => (paint = callback));
    start(shell);
    firstFrame.made();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls.filter((c) => c.command === 'installed_java')).toHaveLength(0);
    paint();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls.filter((c) => c.command === 'installed_java')).toHaveLength(1);
    expect(document.querySelector('#flavor option[value="java"]')!.textContent).toBe('Java (needs a JDK)');
  });

  it('the Files view is made the first time the files mode is shown, and at start when the files mode was kept', () => {
    start(createFakeShell({}, { isDesktop: true }));
    const view = document.getElementById('files-view')!;
    expect(view.childElementCount).toBe(0);
    document.getElementById('mode-files')!.click();
    expect(view.hidden).toBe(false);
    expect(view.querySelector('.files-bar')).not.toBeNull();
    document.getElementById('mode-text')!.click();
    document.getElementById('mode-files')!.click();
    expect(view.querySelectorAll('.files-bar')).toHaveLength(1);

    localStorage.setItem('glimmet:v1', JSON.stringify({ pattern: 'x', textMode: 'files' }));
    start(createFakeShell({}, { isDesktop: true }));
    expect(document.querySelector('#files-view .files-bar')).not.toBeNull();
  });

  it('the hidden Debug tab is loaded and built the first time it is shown, with the text as its subject', async () => {
    start();
    const panel = document.getElementById('debug-panel')!;
    expect(panel.childElementCount).toBe(0);
    document.getElementById('tab-debug')!.click();
    expect(panel.hidden).toBe(false);
    // Its code is a module loaded then, which a cold cache on a busy machine can take a while over.
    await vi.waitFor(() => expect(panel.querySelector<HTMLTextAreaElement>('.debug-subject')!.value).toBe('foo'), { timeout: 10_000 });
  });
});

describe('Emacs', () => {
  it('asks the host once, and the notice names the installed Emacs that runs the flavor', async () => {
    const shell = createFakeShell({ emacs_version: () => '30.1', update_kind: () => 'install' });
    const bench = start(shell);
    expect(await installedEmacsVersion(shell)).toBe('30.1');
    expect(await installedEmacsVersion(shell)).toBe('30.1');
    expect(shell.calls.filter((c) => c.command === 'emacs_version')).toHaveLength(1);
    expect(document.getElementById('emacs-notice')!.hidden).toBe(true);
    bench.selectFlavor('emacs');
    expect(document.getElementById('emacs-notice')!.hidden).toBe(false);
    expect(document.getElementById('emacs-notice-text')!.textContent).toMatch(/^Running in GNU Emacs 30\.1/);
    bench.settingsDialog.open();
    expect(document.getElementById('setting-updates')!.closest('.settings-row')!.hasAttribute('hidden')).toBe(false);
  });

  it('outside the desktop program nothing is asked and the answer is null', async () => {
    const shell = createFakeShell({}, { isDesktop: false });
    expect(await installedEmacsVersion(shell)).toBeNull();
    expect(shell.calls).toEqual([]);
    expect(emacsNoticeText('30.1')).toBe('Running in GNU Emacs 30.1, installed on this computer (Settings → Emacs flavor).');
  });
});

describe('typing in the pattern', () => {
  // A worker that answers like quietWorker and notes each run's pattern with what the pattern
  // editor showed when the run was posted.
  function recordingWorker(posts: { source: string; shown: string }[]) {
    return () => {
      const worker = quietWorker();
      const post = worker.postMessage;
      worker.postMessage = (message: unknown) => {
        const shown = document.querySelector('#pattern-editor .cm-content')?.textContent ?? '';
        posts.push({ source: (message as { source: string }).source, shown });
        post(message);
      };
      return worker;
    };
  }

  it.each<[string, string, (doc: string) => { from: number; to?: number; insert?: string }, string, { source: string; shown: string }[]]>([
    ['a typed character runs after the editor draws it', 'input.type', (doc) => ({ from: doc.length, insert: 'x' }), 'fo{2,}x', [{ source: 'fo{2,}x', shown: 'fo{2,}x' }]],
    ['a deletion runs after the editor draws it', 'delete.backward', (doc) => ({ from: doc.length - 1, to: doc.length }), 'fo{2,', [{ source: 'fo{2,', shown: 'fo{2,' }]],
    ['a paste runs after the editor draws it', 'input.paste', (doc) => ({ from: doc.length, insert: 'yz' }), 'fo{2,}yz', [{ source: 'fo{2,}yz', shown: 'fo{2,}yz' }]],
    ['deleting the whole pattern runs nothing', 'delete.backward', (doc) => ({ from: 0, to: doc.length }), '', []],
  ])('%s, once', async (_name, userEvent, change, pattern, expected) => {
    const posts: { source: string; shown: string }[] = [];
    document.body.innerHTML = body;
    const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), { makeWorker: recordingWorker(posts) });
    bench.editors.pattern.contentDOM.blur();
    await vi.advanceTimersByTimeAsync(400);
    posts.length = 0;
    const view = bench.editors.pattern;
    view.dispatch({ changes: change(view.state.doc.toString()), userEvent });
    // Nothing runs in the task of the key: the run waits until the editor has drawn it.
    await vi.advanceTimersByTimeAsync(0);
    expect(posts).toEqual([]);
    await vi.advanceTimersByTimeAsync(frameBackstop);
    expect(view.state.doc.toString()).toBe(pattern);
    expect(posts).toEqual(expected);
    expect(document.getElementById('status')!.textContent).toBe(pattern === '' ? '' : '0 matches · < 1 ms');
  });

  it('a typed character that takes the pattern over the limit is cut and runs once, cut', async () => {
    const posts: { source: string; shown: string }[] = [];
    document.body.innerHTML = body;
    const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), { makeWorker: recordingWorker(posts) });
    bench.editors.pattern.contentDOM.blur();
    replaceWholeText(bench.editors.pattern, 'p'.repeat(200_000));
    await vi.advanceTimersByTimeAsync(400);
    posts.length = 0;
    const view = bench.editors.pattern;
    view.dispatch({ changes: { from: 0, insert: 'q' }, userEvent: 'input.type' });
    await vi.advanceTimersByTimeAsync(frameBackstop);
    expect(view.state.doc.length).toBe(200_000);
    expect(posts.map((p) => p.source)).toEqual(['q' + 'p'.repeat(199_999)]);
  });
});

describe('saving', () => {
  it('a change to the pattern is stored 300 ms after the last change', async () => {
    const bench = start();
    await vi.advanceTimersByTimeAsync(400);
    replaceWholeText(bench.editors.pattern, 'ab');
    await vi.advanceTimersByTimeAsync(200);
    replaceWholeText(bench.editors.pattern, 'abc');
    await vi.advanceTimersByTimeAsync(299);
    expect(stored().pattern).toBe('fo{2,}');
    await vi.advanceTimersByTimeAsync(1);
    expect(stored().pattern).toBe('abc');
  });

  it('a refused write is said once in a toast, again only after a success', async () => {
    const bench = start();
    const setItem = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    bench.writeWorkspaceRecord();
    bench.writeWorkspaceRecord();
    expect([...document.querySelectorAll('.toast')].map((t) => t.textContent)).toEqual([saveFailedMessage]);
    document.querySelector('.toast')!.remove();
    bench.writeWorkspaceRecord();
    expect(document.querySelector('.toast')).toBeNull();
    setItem.mockRestore();
    bench.writeWorkspaceRecord();
    expect(stored().pattern).toBe('fo{2,}');
  });

  it('a pattern over 200,000 units is cut where it enters, with a toast, and the record stays readable', async () => {
    const bench = start();
    replaceWholeText(bench.editors.pattern, 'p'.repeat(200_005));
    await vi.advanceTimersByTimeAsync(0);
    expect(bench.editors.pattern.state.doc.length).toBe(200_000);
    expect(document.querySelector('.toast')!.textContent).toContain('at most 200,000 characters');
    bench.setTests({ match: ['a', 'x'.repeat(10_001)], noMatch: [] });
    bench.writeWorkspaceRecord();
    expect(stored().pattern).toHaveLength(200_000);
    expect(stored().tests).toEqual({ match: ['a'], noMatch: [] });
  });

  it('keeps flag letters of another flavor in the set but writes only the current flavor’s', async () => {
    const bench = start();
    [...document.querySelectorAll<HTMLButtonElement>('#flags button')].find((b) => b.textContent === 'y')!.click();
    expect(bench.currentFlags()).toContain('y');
    bench.selectFlavor('go');
    bench.writeWorkspaceRecord();
    expect(stored().flags).toBe('g');
    bench.selectFlavor('javascript');
    expect(bench.currentFlags()).toContain('y');
  });
});

describe('applying and taking snapshots', () => {
  it('records the old pattern first and shows conversion notes after the edit', async () => {
    document.body.innerHTML = body;
    const recorded: string[] = [];
    const shown: string[] = [];
    const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), {
      makeWorker: quietWorker,
      history: { record: (entry) => recorded.push(entry.pattern) > 0, list: () => [], remove() {}, clear() {} },
      convertBar: {
        showConvertOffer() {}, showNotice() {}, closeConvertBar() {}, applyConversion() {}, showPastedCode() {},
        offer: null, pastedCode: false, showNotes: (title, notes) => void shown.push(`${title}:${notes.length}`),
      },
    });
    bench.editors.pattern.contentDOM.blur();
    // Losing focus records the pattern too.
    expect(recorded).toEqual(['fo{2,}']);
    recorded.length = 0;
    const notes = { title: 'In Go:', notes: [{ message: 'x', severity: 'lost' as const }] };
    bench.applyWorkspace({ pattern: 'new', flags: '' }, { notes });
    bench.applyWorkspace({ pattern: 'newer', flags: '' }, { record: false, notes: { title: 'none', notes: [] } });
    expect(recorded).toEqual(['fo{2,}']);
    expect(shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    // Notes given are shown, under their title, even where there are none to list.
    expect(shown).toEqual(['In Go::1', 'none:0']);
  });

  it('a snapshot with a replacement turns Replace mode on and replaces the tests', () => {
    const bench = start();
    bench.setTests({ match: ['kept'], noMatch: [] });
    bench.applyWorkspace({ flavor: 'pcre2', pattern: 'a', flags: 'i', replacement: 'r', replacementEscapes: true, text: 'T' });
    expect(bench.state.replace).toBe(true);
    expect(bench.snapshotWorkspace({ withText: true })).toEqual({
      flavor: 'pcre2', pattern: 'a', flags: 'i', replacement: 'r', replacementEscapes: true, text: 'T',
    });
  });

  it('a snapshot without replacement turns Replace mode off; keepTests keeps the tests; Find mode snapshots no replacement', () => {
    const bench = start();
    bench.applyWorkspace({ pattern: 'a', flags: '', replacement: 'r' });
    expect(bench.state.replace).toBe(true);
    bench.setTests({ match: ['kept'], noMatch: [] });
    bench.applyWorkspace({ pattern: 'b', flags: 'g' }, { keepTests: true });
    replaceWholeText(bench.editors.replacement, 'ignored');
    expect(bench.state.replace).toBe(false);
    expect(bench.snapshotWorkspace()).toEqual({ flavor: 'javascript', pattern: 'b', flags: 'g', tests: { match: ['kept'], noMatch: [] } });
  });
});

describe('the flavor switch', () => {
  it('lists one option per engine, legacy engines in their own group, and a dialect select for shared engines', () => {
    const bench = start();
    const select = byId<HTMLSelectElement>('flavor');
    const values = [...select.querySelectorAll('option')].map((o) => o.value);
    expect(values).toContain('posix-ere');
    expect(values).not.toContain('posix-bre');
    expect(values.filter((v) => v.startsWith('cpp-'))).toEqual(['cpp-ecmascript']);
    expect(select.querySelector('optgroup')?.label).toBe('Legacy');
    expect(byId('dialect').hidden).toBe(true);
    bench.changeFlavor('posix-bre');
    expect(select.value).toBe('posix-ere');
    expect(byId('dialect').hidden).toBe(false);
    expect(byId<HTMLSelectElement>('dialect').value).toBe('posix-bre');
  });

  it('the empty replacement’s placeholder writes the references in the flavor’s own syntax', () => {
    const bench = start();
    const shown = () => byId('replace-editor').querySelector('.cm-placeholder')?.textContent;
    expect(shown()).toBe('replacement: $1, $<name>, or $& for the whole match');
    bench.changeFlavor('python');
    expect(shown()).toBe('replacement: \\1, \\g<name>, or \\g<0> for the whole match');
    bench.changeFlavor('lua');
    expect(shown()).toBe('replacement: %1, or %0 for the whole match');
  });

  it('counts a pattern that only the new flavor reads as written for it, and offers nothing', () => {
    const bench = start();
    replaceWholeText(bench.editors.pattern, 'a++');
    bench.changeFlavor('pcre2');
    expect(bench.state.patternFlavor).toBe('pcre2');
    expect(byId('convert-bar').hidden).toBe(true);
  });

  it.each([
    ['offer', 'a++', 'Written for PCRE2? In JavaScript it would be:'],
    ['convert', 'a+', 'Converted to JavaScript, with these differences:'],
    ['keep', 'a++', null],
  ] as const)('switching back with the %s setting: the pattern is then %s, and the bar says %s', async (flavorSwitch, pattern, title) => {
    updateSettings({ flavorSwitch });
    const bench = start();
    replaceWholeText(bench.editors.pattern, 'a++');
    // The edit is handled (it closes the bar) before the user can pick a flavor.
    await vi.advanceTimersByTimeAsync(0);
    bench.changeFlavor('pcre2');
    bench.editors.pattern.contentDOM.blur();
    bench.changeFlavor('javascript');
    bench.editors.pattern.contentDOM.blur();
    // The conversion code may still be loading; the rest of the switch has happened at once.
    expect(bench.state.flavor).toBe('javascript');
    if (title === null) {
      await vi.advanceTimersByTimeAsync(50);
      expect(byId('convert-bar').hidden).toBe(true);
    } else {
      await vi.waitFor(() => expect(byId('convert-title').textContent).toBe(title), { timeout: 10_000 });
      if (flavorSwitch === 'offer') expect(byId('convert-bar').hidden).toBe(false);
    }
    expect(bench.editors.pattern.state.doc.toString()).toBe(pattern);
    if (title !== null) expect(byId('convert-notes').textContent).toContain('no possessive quantifiers');
  });

  it.each([
    ['python', true, 'Python always reads \\n, \\t and \\1 in the replacement'],
    ['re2', false, 'An RE2 replacement reads \\0 to \\9 and \\\\ itself; this also reads \\n, \\t, \\x41 and \\u00e9 as the characters they name'],
    ['pcre2', false, 'Read \\n, \\t, \\x41, \\u00e9 and \\\\ in the replacement as the characters they name'],
  ] as const)('sets the escapes switch for %s', (flavor, disabled, title) => {
    const bench = start();
    bench.selectFlavor(flavor);
    expect(byId<HTMLButtonElement>('replace-escapes').disabled).toBe(disabled);
    expect(byId('replace-escapes').title).toBe(title);
  });
});
