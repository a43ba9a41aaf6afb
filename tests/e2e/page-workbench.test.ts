// The workbench page in the real program: its regions at the window's size and in a narrow
// window, the stored theme, and the workspace kept across a restart.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { waitFor } from './harness';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

interface Box { left: number; right: number; top: number; bottom: number; width: number; height: number }
const box = (driver: WebDriver, selector: string) =>
  script<Box | null>(driver, `const e = document.querySelector(arguments[0]);
    if (!e) return null; const r = e.getBoundingClientRect();
    return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height};`, selector);

async function setSize(driver: WebDriver, width: number, height: number) {
  await driver.manage().window().setRect({ width, height });
  await waitFor(async () => (await script<number>(driver, 'return window.innerWidth')) === width, 5_000, `a window ${width} px wide`);
  // The style sheet's width queries are evaluated in the web view's next rendering update.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
}

const regions = [
  '.topbar', '.toolbar', '#pattern-area', '.workspace', '#left', '#text-pane', '#pattern-editor', '#text-editor',
  '#splitter', '#side', '.tabs', '#explain-panel', '#flavor', '#flags', '#find-mode', '#replace-toggle', '#status',
  '#match-prev', '#match-next', '#open-file', '#help', '#share', '#new-workspace', '#undo', '#redo',
];

describe('page layout', () => {
  it('shows every region at 1280 × 820 with the side panel beside the text, and below it at 900 px', async () => {
    const { driver } = await start();
    await setSize(driver, 1280, 820);
    for (const selector of regions) {
      const b = await box(driver, selector);
      expect(b, selector).not.toBeNull();
      expect(b!.width * b!.height, `${selector} has room`).toBeGreaterThan(0);
    }
    const text = (await box(driver, '#text-pane'))!;
    const side = (await box(driver, '#side'))!;
    expect(side.left).toBeGreaterThanOrEqual(text.right);
    expect(side.width).toBeCloseTo(500, -1);
    expect(await script(driver, 'return document.getElementById("pattern-area").parentElement.id')).toBe('left');
    // At the default 500 px every tab fits, so none waits in the More menu.
    expect(await script(driver, 'return document.querySelectorAll(".tabs .overflowed").length')).toBe(0);

    await setSize(driver, 900, 820);
    await waitFor(async () => (await box(driver, '#side'))!.top >= (await box(driver, '#text-pane'))!.bottom, 5_000, 'the panel below');
    const below = (await box(driver, '#side'))!;
    const workspace = (await box(driver, '.workspace'))!;
    expect(below.width).toBeCloseTo(workspace.width, 0);
    expect(await script(driver, 'return getComputedStyle(document.getElementById("side-position")).display')).toBe('none');
    expect(await script(driver, 'return document.getElementById("pattern-area").nextElementSibling.className')).toBe('workspace');
  });
});

describe('widgets in the program', () => {
  it('shows the page’s own tooltip for a titled button, and Ctrl+\\ folds the side panel', async () => {
    const { driver } = await start();
    await driver.actions().move({ origin: await driver.findElement(By.id('share')) }).perform();
    await waitFor(async () => script<boolean>(driver, 'return !!document.querySelector("#tooltip.shown")'), 5_000, 'the tooltip');
    expect(await script(driver, 'return document.getElementById("tooltip").textContent')).toBe('Share: a link to this pattern');
    expect(await script(driver, 'return document.getElementById("share").hasAttribute("title")')).toBe(false);

    const content = await driver.findElement(By.css('#pattern-editor .cm-content'));
    await content.sendKeys(Key.chord(Key.CONTROL, '\\'));
    await waitFor(async () => script<boolean>(driver, 'return document.querySelector(".workspace").classList.contains("side-hidden")'), 3_000, 'the folded panel');
    expect((await box(driver, '#side'))!.width).toBeCloseTo(44, 0);
    expect(await script(driver, 'return document.getElementById("explain-panel").offsetParent')).toBeNull();
  });
});

describe('theme and workspace across restarts', () => {
  it('"glimmet:theme" "dark" gives the dark theme, and a pattern change is stored and is back after a restart (the 300 ms delay itself is a unit test)', async () => {
    const first = await start();
    const { driver } = first;
    expect(await script(driver, 'return document.documentElement.classList.contains("desktop")')).toBe(true);
    await script(driver, 'localStorage.setItem("glimmet:theme", "dark")');

    const content = await driver.findElement(By.css('#pattern-editor .cm-content'));
    await content.click();
    await content.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await content.sendKeys('b(a)r+');
    const storedPattern = () =>
      script<string | null>(driver, 'const r = localStorage.getItem("glimmet:v1"); return r && JSON.parse(r).pattern');
    await waitFor(async () => (await storedPattern()) === 'b(a)r+', 5_000, 'the stored pattern');
    await first.stop();

    const second = await start(first.home);
    const again = second.driver;
    expect(await script(again, 'return document.documentElement.dataset.theme')).toBe('dark');
    expect(await script(again, 'return getComputedStyle(document.documentElement).getPropertyValue("--bg").trim()')).toBe('#15141b');
    expect(await script(again, 'return document.querySelector("#pattern-editor .cm-content").textContent')).toBe('b(a)r+');
  });
});
