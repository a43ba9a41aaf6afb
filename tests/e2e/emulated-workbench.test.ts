// The emulated flavors in the real program: `emacs` runs in the installed GNU Emacs (emacs-nox,
// installed by the build) and says so, or on Emacs* with the setting "own"; `vbscript` finds and
// replaces on VBScript*; `swift` finds, replaces and refuses on Swift*.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { startGlimmet, untilSettled, waitFor, type Started } from './harness';
import { editorText, engineMessage } from './workbench-page';

let started: Started;
let driver: WebDriver;

/** Waits for the editors of a page loaded after `window.__reloading` was set (a reload drops it). */
async function waitForEditors() {
  await waitFor(
    async () =>
      // A probe made while the page unloads fails; that only means "not yet".
      driver
        .executeScript(`return !window.__reloading && !!document.querySelector('#pattern-editor .cm-content')`)
        .catch(() => false),
    20_000,
    'the editors',
  );
}

beforeAll(async () => {
  started = await startGlimmet();
  driver = started.driver;
  await waitForEditors();
});
afterAll(async () => {
  await started?.stop();
});

const text = async (id: string) =>
  (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).textContent`)) as string;

async function chooseFlavor(flavor: string) {
  await driver.executeScript(`
    const select = document.getElementById('flavor');
    select.value = ${JSON.stringify(flavor)};
    select.dispatchEvent(new Event('change', { bubbles: true }));`);
}

const markedTexts = async () =>
  (await driver.executeScript(`return [...document.querySelectorAll('#text-editor .cm-content .m')].map((e) => e.textContent)`)) as string[];

/** What the page shows of the last run, for a wait's failure message. */
async function shown(): Promise<string> {
  const editors = await Promise.all(['pattern-editor', 'replace-editor', 'text-editor', 'result-editor'].map((id) => editorText(driver, id)));
  const [pattern, replacement, subject, result] = editors.map((value) => JSON.stringify(value));
  return `pattern ${pattern} | replacement ${replacement} | text ${subject} | status ${JSON.stringify(await text('status'))} | error ${JSON.stringify(await text('error'))} | marks ${JSON.stringify(await markedTexts())} | result ${result} | notice ${JSON.stringify(await text('emacs-notice-text'))} | convert bar ${JSON.stringify(await text('convert-bar'))}`;
}

/** `waitFor`, whose failure says what the page showed. */
const waitShowing = <T>(probe: () => Promise<T>, timeout: number, what: string) =>
  waitFor(probe, timeout, what).catch(async (failure: unknown) => {
    throw new Error(`${String(failure)}: ${await shown()}`);
  });

/** Types `value` over the editor's text, and waits until the editor holds it. */
async function typeInto(editor: string, value: string) {
  const content = await driver.findElement(By.css(`#${editor} .cm-content`));
  await content.click();
  await content.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (value) await content.sendKeys(value);
  await waitShowing(async () => (await editorText(driver, editor)) === value, 10_000, `${JSON.stringify(value)} in #${editor}`);
}

/** Stores the setting of who runs the Emacs flavor and loads the page again with it. */
async function useEmacsEngine(engine: 'installed' | 'own') {
  await driver.executeScript(`
    const settings = JSON.parse(localStorage.getItem('glimmet:settings') || '{}');
    localStorage.setItem('glimmet:settings', JSON.stringify({ ...settings, emacsEngine: arguments[0] }));
    window.__reloading = true;
    location.reload();`, engine);
  await waitForEditors();
}

describe('the emulated flavors in the workbench', () => {
  it('runs emacs in the installed Emacs, and on Emacs* with the setting "own"', async () => {
    await chooseFlavor('emacs');
    await typeInto('text-editor', 'foo_bar foo bar');
    await typeInto('pattern-editor', '\\_<foo\\_>');
    // The sample pattern's run in Emacs ended its status line the same way: the typed pattern's
    // answer is the one drawn once the page has settled, and it is Emacs's once the host has told
    // the page of the installed Emacs (a run it tells of afterwards is the page's last input).
    await untilSettled(driver, 'the typed pattern’s run in Emacs', 30_000);
    await waitShowing(async () => (await text('status')).endsWith(' · Emacs 28.2'), 30_000, 'Emacs’s answer (the status line)');
    expect(await markedTexts()).toEqual(['foo']);
    expect(await text('status')).toMatch(/^1 match · /);
    expect(await text('emacs-notice-text')).toMatch(/^Running in GNU Emacs 28\.2, installed on this computer/);

    // The reload restores the stored workspace: wait until it holds the whole pattern.
    await waitFor(
      async () =>
        driver.executeScript(`return (JSON.parse(localStorage.getItem('glimmet:v1') || '{}').pattern) === '\\\\_<foo\\\\_>'`),
      10_000,
      'the stored workspace with the typed pattern',
    );
    await useEmacsEngine('own');
    await waitShowing(async () => (await text('status')).startsWith('1 match'), 30_000, 'Emacs*’s answer');
    expect(await text('status')).not.toContain('Emacs 28.2');
    expect(await markedTexts()).toEqual(['foo']);
    expect(await text('emacs-notice-text')).toMatch(/checked against Emacs 28\.2\.$/);
  });

  it('finds and replaces with vbscript on VBScript*', async () => {
    await chooseFlavor('vbscript');
    await typeInto('text-editor', 'ab cb İb éb');
    await typeInto('pattern-editor', '(\\w)b');
    await waitShowing(async () => (await markedTexts()).join() === 'ab,cb,İb', 15_000, 'VBScript*’s matches');
    await driver.findElement(By.id('replace-toggle')).click();
    await typeInto('replace-editor', '[$1]');
    await waitShowing(
      async () => ((await driver.executeScript(`return document.querySelector('#result-editor .cm-content').textContent`)) as string) === '[a] [c] [İ] éb',
      10_000,
      'the replaced text',
    );
  });

  it('finds, replaces and refuses with swift on Swift*', async () => {
    await chooseFlavor('swift');
    if (!(await driver.findElement(By.id('replace-editor')).isDisplayed())) await driver.findElement(By.id('replace-toggle')).click();
    await typeInto('text-editor', "can't stop");
    await typeInto('replace-editor', '[$1]');
    // Unicode's word boundaries keep "can't" whole.
    await typeInto('pattern-editor', '\\b(\\w.*?)\\b');
    await waitShowing(async () => (await markedTexts()).join() === "can't,stop", 30_000, 'Swift*’s matches');
    // Swift's Regex has no template: the replacement is put in as it is.
    await waitShowing(
      async () => ((await driver.executeScript(`return document.querySelector('#result-editor .cm-content').textContent`)) as string) === '[$1] [$1]',
      10_000,
      'the replaced text',
    );
    // "(" and "(a" are refused in the same words.
    await typeInto('pattern-editor', '(ab');
    await untilSettled(driver, 'Swift*’s answer to (ab');
    expect(await engineMessage(driver)).toBe('Expected ‘)’');
  });

  it('clears the installed Emacs’s error as the next run starts, before Emacs answers it', async () => {
    await useEmacsEngine('installed');
    await chooseFlavor('emacs');
    await typeInto('text-editor', 'foo bar');
    await typeInto('pattern-editor', 'fo\\(o');
    // "fo\\(" is refused as well: Emacs's answer to the whole pattern, once the page has settled.
    await untilSettled(driver, 'Emacs’s refusal', 30_000);
    await waitShowing(async () => (await text('error')) !== '' && (await text('status')) === '', 30_000, 'Emacs’s refusal');
    // Every change of the error line or the status line, as the page makes it, in order.
    await driver.executeScript(`
      const seen = (window.__seen = []);
      const note = () => seen.push([document.getElementById('error').textContent, document.getElementById('status').textContent]);
      for (const id of ['error', 'status']) new MutationObserver(note).observe(document.getElementById(id), { childList: true, characterData: true, subtree: true, attributes: true });`);
    // The new pattern in one edit: one run, whose answer takes Emacs a while.
    await driver.executeScript(`
      const view = document.querySelector('#pattern-editor .cm-content').cmTile.root.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: 'foo' } });`);
    await waitShowing(async () => (await text('status')).endsWith(' · Emacs 28.2'), 30_000, 'Emacs’s answer');
    const seen = (await driver.executeScript('return window.__seen')) as [string, string][];
    // The error went before the answer came (the status line may say the run is under way by then),
    // and no line shows the old error with the new answer.
    const answered = seen.findIndex(([, status]) => status.endsWith(' · Emacs 28.2'));
    expect(answered, JSON.stringify(seen)).toBeGreaterThan(0);
    expect(seen.slice(0, answered).some(([error]) => error === ''), JSON.stringify(seen)).toBe(true);
    expect(seen.slice(answered).every(([error]) => error === ''), JSON.stringify(seen)).toBe(true);
  });
});
