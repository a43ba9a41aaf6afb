// The side panel and the top bar's Undo, Redo and New in the real program: a folded panel unfolds
// on a tab's click and, in a narrow window, lies under the text as a row of tabs; tabs that do not
// fit go into the More menu (never the selected one), New and its Undo bring the whole workspace
// back, and no text on screen speaks of another system.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { saveShot, typeInto, untilSettled, waitFor } from './harness';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

const overflowed = (driver: WebDriver) =>
  script<string[]>(driver, 'return [...document.querySelectorAll(".tabs .overflowed")].map((e) => e.id)');

/** The tabs whose name is drawn: in view, at least a few pixels wide and not cut. */
const named = (driver: WebDriver) =>
  script<string[]>(driver, `return [...document.querySelectorAll('.tabs [role=tab]')].filter((tab) => {
      const label = tab.querySelector('.tab-label'); const box = label.getBoundingClientRect();
      return !tab.classList.contains('overflowed') && box.width > 8 && label.scrollWidth <= label.clientWidth + 1
        && getComputedStyle(label).clip === 'auto';
    }).map((tab) => tab.id)`);

describe('side panel in the program', () => {
  it.each([
    [1280, 820],
    [1600, 1000],
  ])('at %i × %i every tab shows its name, whichever is selected', async (width, height) => {
    const { driver } = await start();
    await driver.manage().window().setRect({ width, height });
    const all = ['tab-explain', 'tab-matches', 'tab-tests', 'tab-debug', 'tab-library', 'tab-code', 'tab-compare', 'tab-chain'];
    for (const tab of ['tab-explain', 'tab-compare']) {
      await driver.findElement(By.id(tab)).click();
      await waitFor(async () => (await named(driver)).length === all.length, 10_000, 'every tab named').catch(() => undefined);
      expect(await named(driver)).toEqual(all);
    }
  });

  it.each([
    [1280, 820],
    [1600, 1000],
  ])('at %i × %i the panel under the tabs stays put as the Matches tab’s count comes, goes and grows', async (width, height) => {
    const { driver } = await start();
    await driver.manage().window().setRect({ width, height });
    const count = () => script<string>(driver, 'return document.getElementById("match-count").textContent');
    /** Where the Explain tab's Tree and Diagram switch is, once two frames have drawn the change. */
    const switchAt = async () => {
      await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
      return script<number>(driver, 'return document.getElementById("explain-switch").getBoundingClientRect().top');
    };
    const seen = new Map<string, number>();
    for (const [pattern, shown] of [['zzz', ''], ['o', '5'], ['zzz', '']]) {
      // "z" has no count either, nor has the empty pattern.
      await typeInto(driver, 'pattern-editor', pattern);
      await untilSettled(driver, `the count “${shown}”`);
      expect(await count()).toBe(shown);
      seen.set(`count “${shown}” after ${pattern}`, await switchAt());
    }
    // The longest count the tab shows, as a run over a large text gives it.
    await script(driver, 'document.getElementById("match-count").textContent = "20000+"');
    seen.set('count “20000+”', await switchAt());
    expect(new Set(seen.values()).size, JSON.stringify(Object.fromEntries(seen))).toBe(1);
  });

  it('a tab of the folded panel unfolds it; a narrower panel moves tabs into the More menu from the end, never the selected one', async () => {
    const { driver } = await start();
    await driver.manage().window().setRect({ width: 1280, height: 820 });
    await driver.findElement(By.id('side-toggle')).click();
    expect(await script(driver, 'return document.querySelector(".workspace").classList.contains("side-hidden")')).toBe(true);
    await driver.findElement(By.id('tab-tests')).click();
    expect(await script(driver, 'return document.querySelector(".workspace").classList.contains("side-hidden")')).toBe(false);
    expect(await script(driver, 'return document.getElementById("tests-panel").hidden')).toBe(false);

    // The Chain tab is selected, so it stays while the tabs before it leave one by one.
    await driver.findElement(By.id('tab-chain')).click();
    const splitter = await driver.findElement(By.id('splitter'));
    const seen: string[][] = [];
    for (let step = 0; step < 12; step++) {
      await splitter.sendKeys(Key.ARROW_RIGHT);
      await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
      const now = await overflowed(driver);
      if (seen.length === 0 || now.join() !== seen.at(-1)!.join()) seen.push(now);
    }
    const last = seen.at(-1)!;
    expect(last.length).toBeGreaterThan(1);
    expect(last).not.toContain('tab-chain');
    const order = ['tab-compare', 'tab-code', 'tab-library', 'tab-debug', 'tab-tests', 'tab-matches', 'tab-explain', 'side-position', 'side-toggle'];
    for (const list of seen) expect(list.sort()).toEqual(order.slice(0, list.length).sort());

    await driver.findElement(By.id('side-more')).click();
    const items = await script<string[]>(driver, 'return [...document.querySelectorAll(".side-more-menu [role^=menuitem]")].map((e) => e.textContent)');
    expect(items).toContain('Compare');
    const menu = (await script<{ right: number; width: number }>(driver, 'const r = document.querySelector(".side-more-menu").getBoundingClientRect(); return {right: r.right, width: innerWidth}'));
    expect(menu.right).toBeLessThanOrEqual(menu.width);
    await driver.findElement(By.css('.side-more-menu [role^=menuitem]')).click();
    expect(await script(driver, 'return document.getElementById("tab-explain").getAttribute("aria-selected")')).toBe('true');
  });

  it('folded in a narrow window, the panel is a row of tabs under the text, as wide as the text', async () => {
    const { driver } = await start();
    await driver.manage().window().setRect({ width: 900, height: 600 });
    await waitFor(() => script<boolean>(driver, 'return matchMedia("(max-width: 900px)").matches'), 10_000, 'the narrow layout');
    await driver.findElement(By.id('side-toggle')).click();
    await waitFor(() => script<boolean>(driver, 'return document.querySelector(".workspace").classList.contains("side-hidden")'), 5_000, 'the panel folded');
    await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
    const boxes = await script<Record<'left' | 'side' | 'tab', { left: number; top: number; right: number; bottom: number }>>(
      driver,
      `const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
       return { left: box('left'), side: box('side'), tab: box('tab-explain') };`,
    );
    expect(boxes.side.top, 'the folded panel under the text').toBeGreaterThanOrEqual(boxes.left.bottom);
    expect(Math.abs(boxes.side.right - boxes.left.right) + Math.abs(boxes.side.left - boxes.left.left), 'as wide as the text').toBeLessThan(2);
    // Its tabs drawn whole inside it, not cut to a line.
    expect(boxes.tab.bottom - boxes.tab.top, 'a tab’s height').toBeGreaterThan(10);
    expect(boxes.tab.top, 'the first tab inside the panel').toBeGreaterThanOrEqual(boxes.side.top);
    expect(boxes.tab.bottom, 'the first tab inside the panel').toBeLessThanOrEqual(boxes.side.bottom);
    expect(boxes.tab.right, 'the first tab inside the panel').toBeLessThanOrEqual(boxes.side.right);
    await saveShot(driver, '900x600-side-folded');
  });
});

describe('Undo, Redo and New in the program', () => {
  // An editor's text as drawn, without its placeholder.
  const state = (driver: WebDriver) =>
    script<string[]>(driver, `const text = (id) => [...document.querySelectorAll('#' + id + ' .cm-line')].map((line) =>
        [...line.childNodes].filter((n) => !n.classList?.contains('cm-placeholder')).map((n) => n.textContent).join('')).join('\\n');
      return [text('pattern-editor'), document.getElementById('pattern-flags').textContent, text('text-editor'),
      String(document.querySelectorAll('#tests-panel .tests-row').length), document.getElementById('test-count').textContent]`);
  const titles = (driver: WebDriver) =>
    script<string[]>(driver, `return ['new-workspace', 'undo', 'redo'].map((id) => { const b = document.getElementById(id);
      return (b.title || b.dataset.tip) + (b.disabled ? ' (off)' : ''); })`);

  it('New and its Undo bring back pattern, flags, text and tests; titles name Ctrl; deleting keeps the Undo, typing drops it', async () => {
    const { driver } = await start();
    await driver.findElement(By.id('tab-tests')).click();
    await driver.findElement(By.css('#tests-panel [data-kind="match"] .tests-add')).click();
    await driver.switchTo().activeElement().sendKeys('foo');
    await waitFor(async () => (await state(driver))[4] === '1/1', 10_000, 'the test’s count');
    const before = await state(driver);
    expect(before).toEqual(['fo{2,}', 'g', 'foo\nbar\nbaz\nfooo\n', '1', '1/1']);

    await driver.findElement(By.id('new-workspace')).click();
    await waitFor(async () => (await state(driver))[0] === '', 5_000, 'the empty pattern');
    expect(await state(driver)).toEqual(['', 'g', '', '0', '']);
    expect(await titles(driver)).toEqual([
      'New: start over with an empty pattern, replacement, text and tests (Ctrl+N)',
      'Undo New: bring back what was there (Ctrl+Z)',
      'Redo in the pattern (Ctrl+Shift+Z) (off)',
    ]);
    expect(await script(driver, 'return document.querySelector(".toast").textContent')).toBe('Started over. Undo');

    await driver.findElement(By.id('undo')).click();
    await waitFor(async () => (await state(driver))[4] === '1/1', 10_000, 'the workspace back');
    expect(await state(driver)).toEqual(before);

    // Deleting after New keeps its Undo; one typed letter drops it and its toast.
    const pattern = await driver.findElement(By.css('#pattern-editor .cm-content'));
    await pattern.sendKeys(Key.chord(Key.CONTROL, 'n'));
    await waitFor(async () => (await state(driver))[0] === '', 5_000, 'New by its key');
    await driver.findElement(By.css('#text-editor .cm-content')).sendKeys(Key.BACK_SPACE);
    expect((await titles(driver))[1]).toBe('Undo New: bring back what was there (Ctrl+Z)');
    await pattern.sendKeys('q');
    await waitFor(async () => (await titles(driver))[1] === 'Undo in the pattern (Ctrl+Z)', 5_000, 'the pattern’s Undo title');
    expect(await script(driver, 'return document.querySelector(".toast")')).toBeNull();
  });
});

/** Texts that name another system on purpose. */
const allowed = [/VBScript/, /Windows\/Mac line endings/];
const foreign = /[⌘⌥⇧⌃]|\bFinder\b|\bExplorer\b|\bSafari\b|the Mac app|On a Mac|\bmacOS\b|— Edited|the gear|top bar/;

/** Every visible-to-someone text of the page that names a Mac or Windows thing. */
const foreignTexts = (driver: WebDriver) =>
  script<string[]>(driver, `const found = [];
    const texts = [document.title];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) texts.push(walker.currentNode.nodeValue);
    for (const e of document.querySelectorAll('[title], [aria-label], [data-tip], [placeholder]')) {
      for (const a of ['title', 'aria-label', 'data-tip', 'placeholder']) if (e.hasAttribute(a)) texts.push(e.getAttribute(a));
    }
    for (const t of texts) if (new RegExp(arguments[0]).test(t) && !arguments[1].some((a) => new RegExp(a).test(t))) found.push(t);
    return found;`, foreign.source, allowed.map((a) => a.source));

describe('platform words', () => {
  it('no text, title or label names a Mac or Windows key or program, at start and with each dialog open', async () => {
    const { driver } = await start();
    expect(await foreignTexts(driver)).toEqual([]);
    expect(await script(driver, 'return document.getElementById("engine-warning").textContent')).toContain('JavaScriptCore, the engine of WebKitGTK that Glimmet uses');
    const dialogs = await script<string[]>(driver, 'return [...document.querySelectorAll("dialog")].map((d) => d.id || d.className)');
    expect(dialogs.length).toBeGreaterThan(3);
    for (const [index, name] of dialogs.entries()) {
      await script(driver, 'document.querySelectorAll("dialog")[arguments[0]].showModal()', index);
      expect(await foreignTexts(driver), name).toEqual([]);
      await script(driver, 'document.querySelectorAll("dialog")[arguments[0]].close()', index);
    }
  });
});
