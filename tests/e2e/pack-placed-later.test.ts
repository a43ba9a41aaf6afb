// A hosted engine's pack put in place while the program runs: the program starts alone in a folder
// of its own, without the `engines` folder beside it; choosing .NET (or Python) says its engine
// isn't in this build; once the pack's folder is copied in, the next edit of the pattern runs on
// it, and the error line never says again that the engine is missing.
import { copyFileSync, cpSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';
import type { FlavorId } from '../../flavors/registry';
import { packMissingMessage } from '../../engines/hosted/pack-import';
import { glimmetBinary, saveShot, startGlimmet, waitFor, type Started } from './harness';
import { chooseFlavor, markedTexts, textOf } from './workbench-page';

const top = new URL('../..', import.meta.url).pathname;
const versions = JSON.parse(readFileSync(join(top, 'build/engines/versions.json'), 'utf8')) as Record<string, string>;
const builtEngines = join(dirname(glimmetBinary), 'engines');

const script = <T>(driver: WebDriver, code: string, ...args: unknown[]) => driver.executeScript(code, ...args) as Promise<T>;
/** Puts `text` in an editor at once, as a paste would. */
const setEditor = (driver: WebDriver, id: string, text: string) =>
  script(driver, `const view = document.querySelector('#' + arguments[0] + ' .cm-content').cmTile.root.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[1] } });`, id, text);

const cases: { flavor: FlavorId; engine: string; folder: string; built: boolean }[] = [
  { flavor: 'dotnet', engine: '.NET', folder: 'dotnet', built: Boolean(versions.dotnet) && existsSync(join(builtEngines, 'dotnet')) },
  { flavor: 'python', engine: 'Python', folder: 'pyodide', built: existsSync(join(builtEngines, 'pyodide')) },
];

describe.each(cases)('the $engine pack put in place after the start', ({ flavor, engine, folder, built }) => {
  let started: Started;
  let place: string;
  beforeAll(async () => {
    if (!built) return;
    place = mkdtempSync(join(tmpdir(), 'glimmet-later-pack-'));
    copyFileSync(glimmetBinary, join(place, 'glimmet'));
    const extensions = join(dirname(glimmetBinary), 'web-extensions');
    if (existsSync(extensions)) cpSync(extensions, join(place, 'web-extensions'), { recursive: true });
    started = await startGlimmet({ binary: join(place, 'glimmet') });
    await waitFor(async () => (await started.driver.findElements({ css: '#pattern-editor .cm-content' })).length > 0, 20_000, 'the editors');
  });
  afterAll(async () => {
    await started?.stop();
    if (place) rmSync(place, { recursive: true, force: true });
  });

  it.skipIf(!built)('is used by the first run after it, with no word of a missing engine after the edit', async () => {
    const driver = started.driver;
    const missing = packMissingMessage(engine, folder);
    await setEditor(driver, 'text-editor', 'abba');
    await setEditor(driver, 'pattern-editor', 'b');
    await chooseFlavor(driver, flavor);
    await waitFor(async () => (await textOf(driver, 'error')) === missing, 30_000, 'the sentence that the engine is missing');

    cpSync(join(builtEngines, folder), join(place, 'engines', folder), { recursive: true });
    // The status and error lines from the edit on, read at every change of either and every frame.
    await script(driver, `window.__linesSeen = [];
      const status = document.getElementById('status');
      const line = document.getElementById('error');
      const note = () => window.__linesSeen.push({ status: status.textContent, error: line.hidden ? null : line.textContent });
      const watch = new MutationObserver(note);
      for (const element of [status, line]) watch.observe(element, { subtree: true, childList: true, characterData: true, attributes: true });
      const frame = () => { note(); if (!window.__linesDone) requestAnimationFrame(frame); };
      const view = document.querySelector('#pattern-editor .cm-content').cmTile.root.view;
      view.dispatch({ changes: { from: view.state.doc.length, insert: '+' } });
      requestAnimationFrame(frame);`);
    // A runtime's first load takes a while on a busy machine.
    const matched = await waitFor(async () => (await markedTexts(driver)).join('|') === 'bb', 90_000, `${engine}’s match`).catch((error: unknown) => error);
    const seen = await script<{ status: string; error: string | null }[]>(driver, 'window.__linesDone = true; return window.__linesSeen');
    // What the lines said on the way, each change once, should the match not come.
    const said = seen.map((lines) => `${lines.status} | ${lines.error ?? '(no error)'}`).filter((line, i, all) => line !== all[i - 1]);
    const shown = await script<string>(driver, `const doc = (id) => document.querySelector('#' + id + ' .cm-content').cmTile.root.view.state.doc.toString();
      return JSON.stringify({ flavor: document.getElementById('flavor').value, pattern: doc('pattern-editor'), text: doc('text-editor') });`);
    expect(matched, [...said, shown, (await markedTexts(driver)).join('|')].join('\n')).toBe(true);
    // The edit's run asks for the pack and loads it: from the moment the page says so, nothing says the engine is missing.
    const loading = seen.findIndex((lines) => lines.status === `Loading the ${engine} engine…`);
    expect(loading).toBeGreaterThanOrEqual(0);
    expect(seen.slice(loading).filter((lines) => lines.error !== null)).toEqual([]);
    expect(await script<boolean>(driver, `return document.getElementById('error').hidden`)).toBe(true);
    await saveShot(driver, `1600x1000-${flavor}-pack-placed-later`);
  });
});
