// What stays put on the screen of the real program, measured: the message line under the pattern
// keeps its row whether it says something or not, the text pane's head keeps its parts whole in a
// window just over 900 px, the panes in Replace mode fit a 900 × 600 window (light and dark) with
// the side panel in it folded or not, the side panel's tabs stay where they are as their counts
// come and grow, the Convert button stays under the pointer as an engine's error comes after the
// bar, and the Settings dialog keeps one height whichever tab is chosen.
import { describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { saveShot, setWindowSize, typeInto, waitFor } from './harness';
import { chooseFlavor, textOf } from './workbench-page';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

/** Waits for two frames, so that what the page just changed is laid out and drawn. */
const drawn = (driver: WebDriver) =>
  driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The box of the element `selector` finds (an id or a CSS selector), once drawn. */
async function box(driver: WebDriver, selector: string): Promise<Rect> {
  await drawn(driver);
  return script<Rect>(
    driver,
    `const e = document.getElementById(arguments[0]) ?? document.querySelector(arguments[0]);
     const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    selector,
  );
}

const errorShown = (driver: WebDriver) => script<boolean>(driver, 'return !document.getElementById("error").hidden');

describe.each([
  [1600, 1000],
  [900, 600],
])('at %i × %i', (width, height) => {
  it('the text pane stays where it is as a message under the pattern comes and goes', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    await waitFor(async () => (await textOf(driver, 'status')).startsWith('2 matches'), 30_000, 'the first run');
    const seen = new Map<string, number>();
    seen.set('no message', (await box(driver, 'text-pane')).top);
    // An unfinished group: the message says so; then the pattern whole again.
    await typeInto(driver, 'pattern-editor', '(');
    await waitFor(() => errorShown(driver), 10_000, 'the message');
    seen.set('a message', (await box(driver, 'text-pane')).top);
    await typeInto(driver, 'pattern-editor', 'o');
    await waitFor(async () => !(await errorShown(driver)) && (await textOf(driver, 'status')).includes('match'), 10_000, 'the message gone');
    seen.set('the message gone', (await box(driver, 'text-pane')).top);
    expect(new Set(seen.values()).size, JSON.stringify(Object.fromEntries(seen))).toBe(1);
  });

  it('the side panel’s tabs stay where they are as the counts of Matches and Tests come and grow', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    const row = () =>
      script<string>(driver, `const row = document.querySelector('.tabs');
        return row.className + ' ' + [...row.children].map((e) => { const r = e.getBoundingClientRect(); return e.id + ' ' + Math.round(r.left) + '–' + Math.round(r.right); }).join(', ')`);
    const seen = new Map<string, string>();
    // The longest counts a run gives them: every match the engine lists, and tests of two figures.
    for (const [matches, tests] of [['', ''], ['2', ''], ['20000+', ''], ['20000+', '3/6'], ['163264', '12/12'], ['', '']]) {
      await script(driver, `document.getElementById('match-count').textContent = arguments[0];
        document.getElementById('test-count').textContent = arguments[1];`, matches, tests);
      await drawn(driver);
      await drawn(driver);
      seen.set(`“${matches}” and “${tests}”`, await row());
    }
    expect(new Set(seen.values()).size, [...seen].map(([counts, tabs]) => `${counts}: ${tabs}`).join('\n')).toBe(1);
    // Every figure of the Part's count shown, none cut.
    await script(driver, `document.getElementById('match-count').textContent = '20000+'`);
    await drawn(driver);
    expect(await script<boolean>(driver, `const c = document.getElementById('match-count'); return c.scrollWidth <= c.clientWidth + 1`)).toBe(true);
    await saveShot(driver, `steady-${width}x${height}-tab-counts`);
  });

  it('the Convert button stays where it is when the engine’s error comes after the bar', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    await waitFor(async () => (await textOf(driver, 'status')).startsWith('2 matches'), 30_000, 'the first run');
    // A named group JavaScript's way, which Python refuses; Python's engine loads for a while first.
    await typeInto(driver, 'pattern-editor', '(?<n>o)');
    await waitFor(async () => (await textOf(driver, 'status')).includes('match'), 10_000, 'the run');
    await chooseFlavor(driver, 'python');
    await waitFor(() => script<boolean>(driver, 'return !document.getElementById("convert-apply").hidden && !document.getElementById("convert-bar").hidden'), 30_000, 'the offer');
    const before = { error: await errorShown(driver), at: await box(driver, 'convert-apply') };
    await waitFor(() => errorShown(driver), 120_000, 'Python’s error');
    const after = await box(driver, 'convert-apply');
    expect(after, `the bar shown ${before.error ? 'with' : 'before'} the error`).toEqual(before.at);
    await saveShot(driver, `steady-${width}x${height}-convert-bar-error`);
  });

  it('the Settings dialog keeps one height, and its tab row one place, whichever tab is chosen', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    await script(driver, `window.__glimmetEvent('menu', 'settings')`);
    await waitFor(() => script<boolean>(driver, 'return document.querySelector(".settings-dialog[open]") !== null'), 10_000, 'the Settings dialog');
    const seen = new Map<string, string>();
    for (const tab of ['general', 'flavors', 'files', 'general']) {
      await script(driver, `document.getElementById('settings-tab-' + arguments[0]).click()`, tab);
      const dialog = await box(driver, '.settings-dialog');
      const tabs = await box(driver, '.settings-tabs');
      seen.set(tab, `dialog ${Math.round(dialog.top)}–${Math.round(dialog.bottom)}, tabs at ${Math.round(tabs.top)}`);
      await saveShot(driver, `steady-${width}x${height}-settings-${tab}`);
    }
    expect(new Set(seen.values()).size, JSON.stringify(Object.fromEntries(seen))).toBe(1);
  });
});

describe('the text pane’s head in a window just over 900 px', () => {
  it('shows the Text and Files switch and the status whole', async () => {
    const { driver } = await start();
    await setWindowSize(driver, 901, 700);
    await waitFor(async () => (await textOf(driver, 'status')).startsWith('2 matches'), 30_000, 'the first run');
    await drawn(driver);
    const cut = await script<string[]>(driver, `
      const pane = document.getElementById('text-pane').getBoundingClientRect();
      return ['mode-text', 'mode-files', 'status', 'match-next', 'open-file'].filter((id) => {
        const e = document.getElementById(id); const r = e.getBoundingClientRect();
        const clip = e.closest('.pane-switch')?.getBoundingClientRect() ?? r;
        return e.scrollWidth > e.clientWidth + 1 || r.right > clip.right + 0.5 || r.right > pane.right || r.width < 8;
      });`);
    expect(cut, 'cut short').toEqual([]);
    await saveShot(driver, 'steady-901x700-text-head');
  });
});

describe.each(['light', 'dark'])('Replace mode at 900 × 600, %s', (theme) => {
  it('the text, the result and the side panel fit the window, folded and unfolded', async () => {
    const { driver } = await start();
    await script(driver, `document.documentElement.dataset.theme = arguments[0]`, theme);
    await setWindowSize(driver, 900, 600);
    await driver.findElement(By.id('replace-toggle')).click();
    await waitFor(() => script<boolean>(driver, 'return !document.getElementById("result-pane").hidden'), 10_000, 'the result');
    const fits = async (what: string) => {
      const inner = await script<number>(driver, 'return innerHeight');
      const workspace = await script<{ scroll: number; client: number }>(driver,
        `const w = document.querySelector('.workspace'); return { scroll: w.scrollHeight, client: w.clientHeight }`);
      expect(workspace.scroll, `${what}: the workspace holds its rows`).toBeLessThanOrEqual(workspace.client + 1);
      for (const id of ['text-pane', 'result-pane', 'side']) {
        const at = await box(driver, id);
        expect(at.bottom, `${what}: ${id} in the window`).toBeLessThanOrEqual(inner);
        // Folded, the panel is its row of tabs.
        const least = id === 'side' && what === 'folded' ? 30 : 60;
        expect(at.bottom - at.top, `${what}: ${id} more than a sliver`).toBeGreaterThan(least);
      }
    };
    await fits('unfolded');
    await saveShot(driver, `steady-900x600-${theme}-replace`);
    await driver.findElement(By.id('side-toggle')).click();
    await waitFor(() => script<boolean>(driver, 'return document.querySelector(".workspace").classList.contains("side-hidden")'), 5_000, 'the panel folded');
    await fits('folded');
    await saveShot(driver, `steady-900x600-${theme}-replace-folded`);
    // A tab of the folded row unfolds the panel, its content in the window.
    await driver.findElement(By.id('tab-matches')).click();
    await waitFor(() => script<boolean>(driver, 'return !document.querySelector(".workspace").classList.contains("side-hidden")'), 5_000, 'the panel unfolded');
    await fits('unfolded by a tab');
    const panel = await box(driver, 'matches-panel');
    const inner = await script<number>(driver, 'return innerHeight');
    expect(Math.min(panel.bottom, inner) - panel.top, 'the Matches panel’s content in view').toBeGreaterThanOrEqual(60);
    await saveShot(driver, `steady-900x600-${theme}-replace-tab`);
  });
});
