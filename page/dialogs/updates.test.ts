// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell, type FakeShell } from '../../files/shell';
import { createUpdates, readUpdateKind, type Update } from './updates';

/** A promise with its settling functions, for answers the test decides when to give. */
function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function setUp(handlers: Parameters<typeof createFakeShell>[0] = {}) {
  const shell = createFakeShell({ restart: () => null, ...handlers });
  const toasts: string[] = [];
  const saved: string[] = [];
  const updates = createUpdates({ shell, toast: (message) => void toasts.push(message), beforeRestart: () => void saved.push('saved') });
  return { shell, toasts, saved, updates };
}

const dialogs = () => [...document.querySelectorAll<HTMLDialogElement>('dialog.update-dialog')];
const text = (dialog: Element, selector: string) => dialog.querySelector(selector)!.textContent;
const buttons = (dialog: Element) => [...dialog.querySelectorAll<HTMLButtonElement>('.dialog-buttons button')];
const commands = (shell: FakeShell) => shell.calls.map((c) => c.command);

beforeEach(() => document.body.replaceChildren());

describe('readUpdateKind', () => {
  it.each([
    ['outside the desktop program', createFakeShell({ update_kind: () => 'install' }, { isDesktop: false }), 'none'],
    ['when the host fails', createFakeShell({ update_kind: () => { throw new Error('no'); } }), 'none'],
    ['installing', createFakeShell({ update_kind: () => 'install' }), 'install'],
    ['a program the user cannot replace', createFakeShell({ update_kind: () => 'manual' }), 'manual'],
  ])('%s', async (_, shell, kind) => {
    expect(await readUpdateKind(shell)).toBe(kind);
  });
});

describe('checkForUpdates', () => {
  it('runs one check at a time: a second request while one runs is dropped', async () => {
    const answer = deferred();
    const { shell, toasts, updates } = setUp({ update_check: () => answer.promise });
    const first = updates.checkForUpdates('install', false);
    await updates.checkForUpdates('install', false);
    answer.resolve(null);
    await first;
    expect(commands(shell)).toEqual(['update_check']);
    expect(toasts).toEqual(['Glimmet is up to date: 0.9.18 (RC 1) is the newest.']);
    // Once it is over, the next check runs.
    await updates.checkForUpdates('install', true);
    expect(commands(shell)).toEqual(['update_check', 'update_check']);
  });

  it('says nothing when quiet, and nothing at all is asked for the kind "none"', async () => {
    const { shell, toasts, updates } = setUp({
      update_check: () => {
        throw new Error('the update server answered 500');
      },
    });
    await updates.checkForUpdates('none', false);
    expect(shell.calls).toEqual([]);
    await updates.checkForUpdates('install', true);
    expect(toasts).toEqual([]);
    await updates.checkForUpdates('install', false);
    expect(toasts).toEqual(['Couldn’t look for updates: the update server answered 500']);
    shell.handle('update_check', () => null);
    await updates.checkForUpdates('install', true);
    expect(toasts).toHaveLength(1);
  });

  it('opens a dialog for each update found; the notes are text, never markup', async () => {
    const { updates } = setUp({ update_check: () => ({ version: '1.0.0', body: '  <img src=x onerror="alert(1)"> <b>Faster</b>\n' }) });
    await updates.checkForUpdates('install', true);
    await updates.checkForUpdates('install', true);
    expect(dialogs()).toHaveLength(2);
    const [dialog] = dialogs();
    expect(dialog.open).toBe(true);
    expect(dialog.getAttribute('aria-label')).toBe('A new version of Glimmet');
    expect(text(dialog, 'h2')).toBe('Glimmet 1.0.0 is out');
    expect(text(dialog, '.update-now')).toBe('You have 0.9.18 (RC 1).');
    expect(text(dialog, '.update-notes')).toBe('<img src=x onerror="alert(1)"> <b>Faster</b>');
    expect(dialog.querySelector('img, b')).toBeNull();
  });
});

describe('the update dialog', () => {
  function update(install: (onEvent: Parameters<Update['downloadAndInstall']>[0]) => Promise<void>, body?: string): Update {
    return { version: '1.0.0', body, downloadAndInstall: install };
  }

  it.each([[undefined], [''], ['   \n']])('without notes (%j) points to the maker’s site', (body) => {
    const { updates } = setUp();
    const dialog = updates.showUpdateDialog(update(async () => {}, body), 'install');
    expect(text(dialog, '.update-notes')).toBe('See corvel.se for what’s new.');
  });

  it.each(['manual', 'other'])('of kind %s has no install button but the download page', (kind) => {
    const { updates } = setUp();
    const dialog = updates.showUpdateDialog(update(async () => {}), kind);
    expect(buttons(dialog).map((b) => b.textContent)).toEqual(['Later']);
    expect(text(dialog, '.update-status')).toBe('Install it from corvel.se/glimmet/download, or with your package manager if it has Glimmet.');
    buttons(dialog)[0].click();
    expect(dialogs()).toEqual([]);
  });

  it('shows the download’s progress, at most 100 %, then installs, saves and restarts', async () => {
    const { shell, saved, updates } = setUp();
    let report!: Parameters<Update['downloadAndInstall']>[0];
    const done = deferred<void>();
    const dialog = updates.showUpdateDialog(update((onEvent) => ((report = onEvent), done.promise)), 'install');
    const [later, install] = buttons(dialog);
    const status = () => text(dialog, '.update-status');
    expect(status()).toBe('');
    install.click();
    expect([later.disabled, install.disabled]).toEqual([true, true]);
    const steps: [Parameters<typeof report>[0], string][] = [
      [{ event: 'Started', contentLength: 200 }, 'Downloading…'],
      [{ event: 'Progress', chunkLength: 1 }, 'Downloading… 1%'],
      [{ event: 'Progress', chunkLength: 100 }, 'Downloading… 51%'],
      [{ event: 'Progress', chunkLength: 150 }, 'Downloading… 100%'],
      [{ event: 'Finished' }, 'Installing…'],
    ];
    for (const [event, shown] of steps) {
      report(event);
      expect(status()).toBe(shown);
    }
    done.resolve();
    await vi.waitFor(() => expect(commands(shell)).toEqual(['restart']));
    expect(status()).toBe('Starting the new version…');
    expect(saved).toEqual(['saved']);
  });

  it('of unknown size shows no percentage; a failure says why and enables both buttons', async () => {
    const { shell, updates } = setUp();
    let report!: Parameters<Update['downloadAndInstall']>[0];
    const done = deferred<void>();
    const dialog = updates.showUpdateDialog(update((onEvent) => ((report = onEvent), done.promise)), 'install');
    const [later, install] = buttons(dialog);
    install.click();
    report({ event: 'Started' });
    report({ event: 'Progress', chunkLength: 5000 });
    expect(text(dialog, '.update-status')).toBe('Downloading…');
    done.reject(new Error('the package’s signature is not valid'));
    await vi.waitFor(() => expect(install.disabled).toBe(false));
    expect(later.disabled).toBe(false);
    expect(text(dialog, '.update-status')).toBe(
      'The update didn’t install: the package’s signature is not valid. Glimmet is as it was; the download page has the new version too.',
    );
    expect(commands(shell)).toEqual([]);
  });

  it('installs one update at a time: a second dialog’s install is refused and sees none of the first’s progress', async () => {
    const running = deferred();
    const { shell, updates } = setUp({ update_check: () => ({ version: '1.0.0', body: 'notes' }), update_install: () => running.promise });
    await updates.checkForUpdates('install', true);
    await updates.checkForUpdates('install', true);
    const [first, second] = dialogs();
    buttons(first)[1].click();
    await vi.waitFor(() => expect(commands(shell)).toContain('update_install'));
    buttons(second)[1].click();
    await vi.waitFor(() => expect(buttons(second)[1].disabled).toBe(false));
    expect(text(second, '.update-status')).toBe(
      'The update didn’t install: another update is being installed. Glimmet is as it was; the download page has the new version too.',
    );
    shell.emit('update-progress', { event: 'Started', contentLength: 10 });
    shell.emit('update-progress', { event: 'Progress', chunkLength: 5 });
    expect(text(first, '.update-status')).toBe('Downloading… 50%');
    expect(text(second, '.update-status')).toMatch(/^The update didn’t install/);
    expect(commands(shell).filter((c) => c === 'update_install')).toHaveLength(1);
    running.resolve(null);
    await vi.waitFor(() => expect(commands(shell)).toContain('restart'));
    expect(shell.calls.find((c) => c.command === 'update_install')!.args).toEqual({ version: '1.0.0' });
  });
});
