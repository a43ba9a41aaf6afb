// The dotnet flavor in the real program: .NET's own Regex in the pack that the build makes with the
// .NET SDK, served from the `engines` folder next to the program. A balancing group matches and
// replaces; About names the runtime the pack carries. Where this build has no .NET pack (no SDK),
// the flavor is listed as not in this build instead. Pictures of both are kept in build/screenshots/.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';
import { saveShot, waitFor } from './harness';
import { chooseFlavor, markedTexts, textOf } from './workbench-page';
import { workbenchForFile } from './workbench-starts';

const top = new URL('../..', import.meta.url).pathname;
const versions = JSON.parse(readFileSync(join(top, 'build/engines/versions.json'), 'utf8')) as Record<string, string>;
let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const script = <T>(code: string, ...args: unknown[]) => driver.executeScript(code, ...args) as Promise<T>;
/** Puts `text` in an editor at once, as a paste would (typing would meet the editor's completions). */
const setEditor = (id: string, text: string) =>
  script(`const view = document.querySelector('#' + arguments[0] + ' .cm-content').cmTile.root.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[1] } });`, id, text);
const resultText = () => script<string>(`return document.querySelector('#result-editor .cm-content').textContent`);

const shoot = (name: string) => saveShot(driver, `1600x1000-${name}`);

describe.skipIf(!versions.dotnet)('with the .NET pack', () => {
  it('matches balanced parentheses with a balancing group and replaces in .NET’s own syntax', async () => {
    await driver.findElement({ id: 'replace-toggle' }).click();
    await chooseFlavor(driver, 'dotnet');
    await setEditor('text-editor', 'f(a(b)c) (d) )e(');
    await setEditor('replace-editor', '[${inner}]');
    await setEditor('pattern-editor', '\\((?<inner>(?>[^()]+|\\((?<d>)|\\)(?<-d>))*(?(d)(?!)))\\)');
    // The runtime's first load takes a moment.
    await waitFor(async () => (await markedTexts(driver)).join('|') === '(a(b)c)|(d)', 60_000, '.NET’s matches');
    await waitFor(async () => (await resultText()) === 'f[a(b)c] [d] )e(', 10_000, '.NET’s replacement');
    expect(await textOf(driver, 'status')).toMatch(/^2 matches · (< 1|\d+(\.\d+)?) ms$/);
    await shoot('dotnet-balancing');
  });

  it('takes a group named with a number as that group, in the run, the replacement and Explain', async () => {
    await setEditor('text-editor', 'ab');
    await setEditor('replace-editor', '[$43|$1]');
    await setEditor('pattern-editor', '(?<43>a)(b)');
    await waitFor(async () => (await resultText()) === '[a|b]', 10_000, '.NET’s replacement');
    expect(await script<boolean>(`return document.getElementById('error').hidden`)).toBe(true);
    await driver.findElement({ id: 'tab-explain' }).click();
    const explained = () => script<string>(`return document.getElementById('explain-pattern').textContent`);
    await waitFor(async () => (await explained()).includes('43'), 10_000, 'the explanation');
    expect(await explained()).not.toMatch(/isn’t a valid group name|Unmatched/);
    expect(await script<string>(`return document.getElementById('explain-replacement').textContent`)).not.toContain('There is no such group');
    await shoot('dotnet-numbered-group');
  });

  it('runs right to left with the r flag', async () => {
    await setEditor('text-editor', '12 345');
    await setEditor('pattern-editor', '\\d{2}');
    await script(`document.querySelector('#flags [data-flag="r"]')?.click()`);
    // From the end: 45 first, then 12 (left to right it would be 12 and 34).
    await waitFor(async () => (await markedTexts(driver)).join('|') === '12|45', 10_000, 'the right-to-left matches');
  });

  it('About names .NET’s Regex by the runtime the pack carries', async () => {
    await script(`window.__glimmetEvent('menu', 'about')`);
    await waitFor(() => script<boolean>(`return document.querySelector('dialog.about-dialog')?.open ?? false`), 10_000, 'About');
    const rows = await script<[string, string][]>(
      `return [...document.querySelectorAll('.about-dialog .about-rows dt')].map((term) => [term.textContent, term.nextElementSibling.textContent])`,
    );
    expect(rows).toContainEqual(['.NET', `Regex, .NET ${versions.dotnet}`]);
    await shoot('dotnet-about');
  });
});

describe.skipIf(Boolean(versions.dotnet))('without the .NET pack', () => {
  it('lists .NET as not in this build', async () => {
    const label = await script<string>(`return document.querySelector('#flavor option[value="dotnet"]').textContent`);
    expect(label).toBe('.NET (not in this build)');
  });
});
