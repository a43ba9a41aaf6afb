// Typing as a person types, through the X server, while the page is busy: every key lands in the
// field that had focus when it was typed, also when a click moves the focus before the page has
// read the keys (the web view hands the page its keys and its clicks in separate queues).
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';
import { waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';

let driver: WebDriver;
workbenchForFile((started) => {
  driver = started;
});

const editorText = (id: string) =>
  driver.executeScript(`return document.querySelector('#${id} .cm-content').cmTile.root.view.state.doc.toString()`) as Promise<string>;

/** The program's X window, found by its title as a window manager would. */
async function programWindow(): Promise<string> {
  const title = await driver.getTitle();
  return execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8' }).trim().split('\n')[0];
}

/** Where the middle of `#id` is on the screen: the web view fills the window below its menu bar. */
async function screenPoint(window: string, id: string): Promise<{ x: number; y: number }> {
  const geometry = Object.fromEntries(
    execFileSync('xdotool', ['getwindowgeometry', '--shell', window], { encoding: 'utf8' })
      .trim()
      .split('\n')
      .map((line) => line.split('=')),
  );
  const place = (await driver.executeScript(
    `const box = document.getElementById(arguments[0]).getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2, width: innerWidth, height: innerHeight };`,
    id,
  )) as { x: number; y: number; width: number; height: number };
  return {
    x: Math.round(Number(geometry.X) + Number(geometry.WIDTH) - place.width + place.x),
    y: Math.round(Number(geometry.Y) + Number(geometry.HEIGHT) - place.height + place.y),
  };
}

describe('keys typed while the page is busy', () => {
  it('all land in the pattern, in order, when the replacement is clicked right after them', async () => {
    await driver.executeScript(`
      const view = (id) => document.querySelector('#' + id + ' .cm-content').cmTile.root.view;
      if (document.getElementById('replace-toggle').getAttribute('aria-pressed') !== 'true') document.getElementById('replace-toggle').click();
      for (const id of ['pattern-editor', 'replace-editor']) view(id).dispatch({ changes: { from: 0, to: view(id).state.doc.length, insert: '' } });
      view('pattern-editor').focus();`);
    const window = await programWindow();
    const replacement = await screenPoint(window, 'replace-editor');
    execFileSync('xdotool', ['windowfocus', '--sync', window]);
    // The page's main thread is held 300 ms at a time, with a moment between for the page's own tasks.
    await driver.executeScript(`
      window.__busy = setInterval(() => { const end = performance.now() + 300; while (performance.now() < end); }, 5);`);
    const typed = 'abcdefghijklmnopqrstuvwxyz0123456789';
    execFileSync('xdotool', ['type', '--delay', '15', typed]);
    execFileSync('xdotool', ['mousemove', String(replacement.x), String(replacement.y), 'click', '1']);
    // Once the page has read every key: the replacement has the focus, and the pattern has stopped growing.
    await waitFor(
      async () => (await driver.executeScript(`return document.activeElement?.closest('#replace-editor') !== null`)) as boolean,
      60_000,
      'the click on the replacement',
    );
    await driver.executeScript('clearInterval(window.__busy)');
    let last = '';
    await waitFor(async () => {
      const now = (await editorText('pattern-editor')) + '|' + (await editorText('replace-editor'));
      const steady = now === last && now.length - 1 >= typed.length;
      last = now;
      return steady;
    }, 60_000, 'every key read');
    expect(await editorText('pattern-editor')).toBe(typed);
    expect(await editorText('replace-editor')).toBe('');
  });
});

describe('the one-line editors', () => {
  it('keep their layout to themselves after the focus has left them and come back', async () => {
    // Held, a key lays out the editor alone; let go, every key lays out and repaints the page.
    const held = () =>
      driver.executeScript(`return ['pattern-editor', 'replace-editor'].map((id) => document.querySelector('#' + id + ' .cm-editor').classList.contains('held-height'))`) as Promise<boolean[]>;
    await driver.executeScript(`if (document.getElementById('replace-toggle').getAttribute('aria-pressed') !== 'true') document.getElementById('replace-toggle').click()`);
    await waitFor(async () => (await held()).every(Boolean), 30_000, 'the pattern and the replacement measured');
    for (const away of ['text-editor', 'replace-editor', 'pattern-editor']) {
      await driver.executeScript(`document.querySelector('#' + arguments[0] + ' .cm-content').cmTile.root.view.focus()`, away);
      await driver.executeScript(`document.activeElement.blur()`);
    }
    await driver.executeScript(`document.querySelector('#pattern-editor .cm-content').cmTile.root.view.focus()`);
    expect(await held()).toEqual([true, true]);
  });
});
