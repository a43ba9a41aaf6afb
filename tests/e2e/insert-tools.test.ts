// Building a pattern by picking, in the program: Mod-i opens the insert menu at the caret, a token
// with a form opens its dialog and Insert inserts it (one Ctrl+Z takes it back), completions open
// while typing and on Ctrl+Space, a preset loads with its tests, pasted Python code is offered,
// and the history lists the patterns tried before.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';
import { chooseFlavor, editorText, typeInto } from './workbench-page';
import type { FlavorId } from '../../flavors/registry';

let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const pattern = () => editorText(driver, 'pattern-editor');
const script = <T>(code: string, ...args: unknown[]) => driver.executeScript(code, ...args) as Promise<T>;
const content = () => driver.findElement(By.css('#pattern-editor .cm-content'));

/** Clicks the visible menu row whose label is `label`, inside the open insert menu. */
async function clickRow(label: string): Promise<void> {
  const clicked = await script<boolean>(
    `const rows = [...document.querySelectorAll('#insert-token + .menu button')];
     const row = rows.find((b) => b.querySelector('.menu-label')?.textContent === arguments[0]);
     if (!row) return false;
     row.click();
     return true;`,
    label,
  );
  expect(clicked, label).toBe(true);
}

async function start(value: string, flavor: FlavorId = 'javascript') {
  await chooseFlavor(driver, flavor);
  await typeInto(driver, 'pattern-editor', value);
  // An empty editor shows its placeholder instead of text.
  const shown = () => (value === '' ? script<boolean>(`return !!document.querySelector('#pattern-editor .cm-placeholder')`) : pattern().then((p) => p === value));
  await waitFor(shown, 5_000, 'the typed pattern');
}

describe('the insert menu and the token dialog', () => {
  it('Mod-i opens the menu at the caret; a counted repeat asks for its count; Ctrl+Z takes it out', async () => {
    await start('ab');
    await (await content()).sendKeys(Key.chord(Key.CONTROL, 'i'));
    await waitFor(() => script<boolean>(`const m = document.querySelector('#insert-token + .menu'); return !m.hidden && m.classList.contains('at-point');`), 5_000, 'the menu at the caret');
    await clickRow('Quantifier');
    await clickRow('Exactly n times');
    await waitFor(() => script<boolean>(`return !!document.querySelector('dialog.token-dialog[open]')`), 5_000, 'the token dialog');
    const input = await driver.findElement(By.css('dialog.token-dialog input'));
    await input.sendKeys('12');
    expect(await script<string>(`return document.querySelector('.token-preview code').textContent`)).toBe('{12}');
    expect(await script<string>(`return document.querySelector('.token-meaning').textContent`)).not.toBe('');
    await driver.findElement(By.css('dialog.token-dialog .primary')).click();
    await waitFor(async () => (await pattern()) === 'ab{12}', 5_000, 'the inserted count');
    await (await content()).sendKeys(Key.chord(Key.CONTROL, 'z'));
    await waitFor(async () => (await pattern()) === 'ab', 5_000, 'the pattern without it');
  });

  it.each([
    ['pcre2', true],
    ['javascript', false],
  ] as const)('in %s the menu offers possessive quantifiers and atomic groups: %s, as the flavor’s syntax row says', async (flavor, offered) => {
    await start('a', flavor);
    await driver.findElement(By.id('insert-token')).click();
    const labels = () => script<string[]>(`return [...document.querySelectorAll('#insert-token + .menu .menu-label')].map((e) => e.textContent)`);
    await waitFor(async () => (await labels()).includes('Quantifier'), 5_000, 'the menu');
    expect((await labels()).includes('Atomic group (no backtracking into it)')).toBe(offered);
    await clickRow('Quantifier');
    await waitFor(async () => (await labels()).includes('One or more, lazy'), 5_000, 'the quantifiers');
    expect((await labels()).includes('One or more, possessive')).toBe(offered);
    await driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);
  });

  it('the literal dialog escapes what it inserts', async () => {
    await start('');
    await driver.findElement(By.id('insert-token')).click();
    await clickRow('Literal text…');
    const area = await driver.findElement(By.id('literal-input'));
    await area.sendKeys('a.b*c', Key.ENTER);
    await waitFor(async () => (await pattern()) === 'a\\.b\\*c', 5_000, 'the escaped literal');
  });
});

describe('completions', () => {
  it('open while typing after a backslash, and on Ctrl+Space after a word', async () => {
    await start('a');
    await (await content()).sendKeys('\\p');
    await waitFor(() => script<boolean>(`return [...document.querySelectorAll('.cm-tooltip-autocomplete .cm-completionLabel')].some((e) => e.textContent === '\\\\p{L}')`), 5_000, 'the property list');
    // The list opens under the caret, whole, above everything else: the editor keeps its layout to
    // itself, and the list is not cut at the editor's edge. The editor places it in a frame after
    // it is made.
    const placement = () => script<{ below: boolean; near: boolean; whole: boolean }>(`
      const view = document.querySelector('#pattern-editor .cm-content').cmTile.root.view;
      const caret = view.coordsAtPos(view.state.selection.main.head);
      const list = document.querySelector('.cm-tooltip-autocomplete').getBoundingClientRect();
      const rows = [...document.querySelectorAll('.cm-tooltip-autocomplete li')].slice(0, 3);
      return {
        below: list.top >= caret.bottom - 2 && list.top - caret.bottom < 40,
        near: Math.abs(list.left - caret.left) < 60,
        whole: rows.length === 3 && rows.every((row) => { const r = row.getBoundingClientRect(); return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('li') === row; }),
      };`);
    let placed = await placement();
    await waitFor(async () => {
      placed = await placement();
      return placed.below && placed.near && placed.whole;
    }, 5_000, 'the list placed under the caret').catch(() => undefined);
    expect(placed).toEqual({ below: true, near: true, whole: true });
    await (await content()).sendKeys(Key.ESCAPE);
    await typeInto(driver, 'pattern-editor', 'look');
    await (await content()).sendKeys(Key.chord(Key.CONTROL, Key.SPACE));
    await waitFor(
      async () => (await script<string[]>(`return [...document.querySelectorAll('.cm-tooltip-autocomplete .cm-completionLabel')].map((e) => e.textContent)`)).length === 4,
      5_000,
      'the lookaround list',
    );
  });
});

describe('presets, pasted code and the history', () => {
  it('a preset loads with its tests', async () => {
    await chooseFlavor(driver, 'javascript');
    await driver.findElement(By.id('tab-library')).click();
    await waitFor(() => script<boolean>(`return [...document.querySelectorAll('#library-panel .lib-name')].some((e) => e.textContent === 'IPv4 address')`), 10_000, 'the presets');
    await script(`[...document.querySelectorAll('#library-panel .lib-use')].find((b) => b.querySelector('.lib-name').textContent === 'IPv4 address').click()`);
    await waitFor(async () => (await pattern()).startsWith('\\b(?:(?:25[0-5]'), 5_000, 'the preset pattern');
    await waitFor(async () => (await script<string>(`return document.getElementById('test-count').textContent`)) === '6/6', 10_000, 'its tests passing');
  });

  it('a preset loaded in Python, RE2 and Vim is converted, and the convert bar says so: a title over its notes, or a sentence alone', async () => {
    const listed = (label: string) => `“Email address” is written for JavaScript; in ${label}:`;
    for (const [flavor, label, written, title, note] of [
      // Python's \w is Unicode's unless the a flag, which the conversion turns on, says so.
      ['python', 'Python', '(?P<user>', listed('Python'), 'The a flag is on (ASCII: \\d, \\w, \\s and \\b stick to ASCII)'],
      ['re2', 'RE2', '(?P<user>', '“Email address” is written for JavaScript, and is rewritten in RE2’s syntax.', null],
      ['vim', 'Vim', '\\(', listed('Vim'), undefined],
    ] as const) {
      await start('x', flavor);
      await driver.findElement(By.id('tab-library')).click();
      await waitFor(() => script<boolean>(`return [...document.querySelectorAll('#library-panel .lib-name')].some((e) => e.textContent === 'Email address')`), 10_000, 'the presets');
      await script(`[...document.querySelectorAll('#library-panel .lib-use')].find((b) => b.querySelector('.lib-name').textContent === 'Email address').click()`);
      await waitFor(async () => (await pattern()).includes(written), 5_000, `the preset written for ${label}`);
      // The bar may show another offer first (the flavor's switch); this one names the preset.
      await waitFor(() => script<boolean>(`return !document.getElementById('convert-bar').hidden && document.getElementById('convert-title').textContent === arguments[0]`, title), 5_000, `the convert bar in ${label}`);
      const bar = await script<{ title: string; notes: string[] }>(`return { title: document.getElementById('convert-title').textContent,
        notes: [...document.querySelectorAll('#convert-notes li:not(.witness)')].map((li) => li.textContent) }`);
      expect(bar.title, label).toBe(title);
      // A title that leads to a list has one under it; a sentence alone has none.
      expect(bar.notes.length > 0, `${label}: ${JSON.stringify(bar.notes)}`).toBe(title.endsWith(':'));
      if (note) expect(bar.notes, label).toContain(note);
    }
  });

  it('pasted Python code is offered as its pattern', async () => {
    await start('');
    await script(`
      const data = new DataTransfer();
      data.setData('text/plain', 'import re\\nre.compile(r"\\\\d+", re.I)');
      document.querySelector('#pattern-editor .cm-content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`);
    await waitFor(() => script<boolean>(`return !document.getElementById('convert-bar').hidden`), 5_000, 'the offer');
    expect(await script<string>(`return document.getElementById('convert-bar').textContent`)).toContain('Python');
  });

  it('the history lists the patterns tried before', async () => {
    await start('first+');
    // The history records a pattern once it has stood unchanged for a moment.
    await waitFor(() => script<boolean>(`return (localStorage.getItem('glimmet:history') ?? '').includes('first+')`), 10_000, 'the first recorded');
    await start('second+');
    await driver.findElement(By.id('history-button')).click();
    await waitFor(
      async () => (await script<string[]>(`return [...document.querySelectorAll('.history-pattern')].map((e) => e.textContent)`)).some((t) => t.startsWith('/first+/')),
      5_000,
      'the earlier pattern',
    );
  });
});
