// Help and the licences in the real program: F1 opens Help with this system's Ctrl keys and the
// engines of this build, and the licences dialog, opened from Help's about topic, lists every npm
// package bundled into the page (from the page build's metafile) with the version it shipped.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Key, By, type WebDriver } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';
// @ts-expect-error: a build script in plain JavaScript
import { packageFolder } from '../../tools/gather-licenses.mjs';
import { waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';

const top = new URL('../..', import.meta.url).pathname;
let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const script = <T>(code: string, ...args: unknown[]) => driver.executeScript(code, ...args) as Promise<T>;

describe('Help', () => {
  it('opens on F1 with Ctrl keys, and names the PCRE2 this build carries', async () => {
    await driver.actions().sendKeys(Key.F1).perform();
    await waitFor(() => script<boolean>(`return document.querySelector('dialog.help-dialog:not(.engine-check)')?.open ?? false`), 10_000, 'Help');
    const keys = await script<string[]>(`return [...document.querySelectorAll('.help-keys tr')].map((row) => [...row.cells[0].querySelectorAll('kbd')].map((k) => k.textContent).join(' | '))`);
    expect(keys).toEqual(expect.arrayContaining(['Ctrl+Shift+O', 'Ctrl+Alt+O', 'Ctrl+Space', 'Alt+↑ | Alt+↓', 'Ctrl+,']));
    const versions = JSON.parse(readFileSync(join(top, 'build/engines/versions.json'), 'utf8')) as Record<string, string>;
    const about = await script<string>(`return document.getElementById('help-about').textContent`);
    expect(about).toContain(`Regular expression engines: PCRE2 ${versions.pcre2},`);
    expect(about).toContain('JavaScript runs in the system’s WebKit, JavaScriptCore.');
    // This build has no update address: Help says it never looks, and speaks of no web version.
    expect(about).toContain('This build never looks for new versions');
    const all = await script<string>(`return document.querySelector('.help-content').textContent`);
    expect(all).not.toMatch(/web version|maker’s site|looks for a new version/);
  });

  it('a section link brings its section to the top of the text; F1 again goes back to the start', async () => {
    const offset = () => script<number>(`const content = document.querySelector('.help-content');
      return Math.round(document.getElementById('help-files').getBoundingClientRect().top - content.getBoundingClientRect().top)`);
    await driver.findElement(By.css('.help-nav a[href="#help-files"]')).click();
    expect(await offset()).toBe(0);
    await driver.actions().sendKeys(Key.F1).perform();
    await waitFor(() => script<boolean>(`return document.querySelector('.help-content').scrollTop === 0`), 5_000, 'the start');
  });

  it('opens the licences, which list every npm package bundled into the page', async () => {
    await driver.findElement(By.css('#help-about .help-action')).click();
    await waitFor(() => script<number>(`return document.querySelectorAll('.licenses-group').length`), 20_000, 'the licence list');
    const shown = await script<string[]>(`return [...document.querySelectorAll('.licenses-group')[1].querySelectorAll('.licenses-name')].map((e) => e.textContent)`);
    const metafile = JSON.parse(readFileSync(join(top, 'build/page.metafile.json'), 'utf8')) as { inputs: Record<string, unknown> };
    const bundled = new Set<string>();
    for (const input of Object.keys(metafile.inputs)) {
      const folder = packageFolder(input);
      if (!folder) continue;
      const manifest = JSON.parse(readFileSync(join(top, folder, 'package.json'), 'utf8')) as { name: string; version: string };
      bundled.add(`${manifest.name} ${manifest.version}`);
    }
    expect(bundled.size).toBeGreaterThan(0);
    expect(shown.sort()).toEqual([...bundled].sort());
  });
});

describe('About', () => {
  it('opens from the menu bar’s About Glimmet and names the PCRE2 this build carries', async () => {
    await script(`for (const open of document.querySelectorAll('dialog[open]')) open.close()`);
    // The host sends the chosen item's action as the "menu" event.
    await script(`window.__glimmetEvent('menu', 'about')`);
    await waitFor(() => script<boolean>(`return document.querySelector('dialog.about-dialog')?.open ?? false`), 10_000, 'About');
    const rows = await script<[string, string][]>(
      `return [...document.querySelectorAll('.about-dialog .about-rows dt')].map((term) => [term.textContent, term.nextElementSibling.textContent])`,
    );
    const versions = JSON.parse(readFileSync(join(top, 'build/engines/versions.json'), 'utf8')) as Record<string, string>;
    expect(rows).toContainEqual(['PCRE2', `PCRE2 ${versions.pcre2}`]);
  });

  it('Escape in the licences opened from About comes back to About; a second Escape closes it', async () => {
    const open = () => script<string[]>(`return [...document.querySelectorAll('dialog[open]')].map((d) => d.className)`);
    await script(`[...document.querySelectorAll('.about-dialog button')].find((b) => /licen/i.test(b.textContent)).click()`);
    await waitFor(async () => (await open()).includes('dialog licenses-dialog'), 10_000, 'the licences');
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await waitFor(async () => !(await open()).includes('dialog licenses-dialog'), 10_000, 'the licences to close');
    expect(await open()).toEqual(['dialog about-dialog']);
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await waitFor(async () => (await open()).length === 0, 10_000, 'About to close');
  });
});
