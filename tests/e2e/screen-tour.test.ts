// What a user sees, at 1600 × 1000 and at 900 × 600: every panel, menu and dialog is drawn and
// saved as a picture under build/screenshots/ to be looked at, and what can be measured on the
// screen is checked: the text and the side panel each with room to work in, menus inside the
// window, one submenu open at a time beside its row, menu rows not cut off, the history's rows
// apart, the backtracking fix in view.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { saveShot, setWindowSize, untilSettled, waitFor } from './harness';
import { workbenchStarts } from './workbench-starts';
import { chooseFlavor, typeInto } from './workbench-page';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

/** Waits for two frames, so that what the page just changed is drawn before a picture is taken. */
const drawn = (driver: WebDriver) =>
  driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');

const shoot = (driver: WebDriver, size: string, name: string) => saveShot(driver, `${size}-${name}`);

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The boxes of the open menus and the window's size, with the rows whose text is cut off. */
const menuState = (driver: WebDriver, selector: string) =>
  script<{ menus: Rect[]; open: Rect[]; width: number; height: number; cut: string[] }>(
    driver,
    `const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
     const menus = [...document.querySelectorAll(arguments[0])].filter((m) => !m.hidden && !m.closest('[hidden]'));
     const open = menus.filter((m) => m.classList.contains('submenu'));
     const cut = [];
     for (const m of menus) for (const b of m.querySelectorAll(':scope > li > button')) {
       for (const part of [b, ...b.children]) if (part.scrollWidth > part.clientWidth + 1) cut.push(b.textContent);
     }
     return { menus: menus.map(box), open: open.map(box), width: innerWidth, height: innerHeight, cut };`,
    selector,
  );

const inside = (box: Rect, width: number, height: number) => box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;

const menuEvent = (driver: WebDriver, name: string) => script(driver, `window.__glimmetEvent('menu', arguments[0])`, name);

async function closeDialogs(driver: WebDriver): Promise<void> {
  await script(driver, `for (const d of document.querySelectorAll('dialog[open]')) d.close();`);
  await drawn(driver);
}

describe.each([
  [1600, 1000],
  [900, 600],
])('the screen at %i × %i', (width, height) => {
  const size = `${width}x${height}`;

  it('the Insert menu: inside the window, one submenu at a time beside its row, no row cut off', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    await shoot(driver, size, 'main');
    // Neither the text nor the side panel is squeezed to a few lines, beside or below each other.
    const room = await script<{ text: number; side: number; line: number }>(
      driver,
      `const panel = [...document.querySelectorAll('.side .panel')].find((p) => !p.hidden);
       return { text: document.getElementById('text-editor').clientHeight, side: panel.clientHeight,
         line: document.querySelector('#text-editor .cm-line').getBoundingClientRect().height };`,
    );
    expect(room.text / room.line, 'lines of text in view').toBeGreaterThanOrEqual(8);
    expect(room.side / room.line, 'lines of the side panel in view').toBeGreaterThanOrEqual(8);
    // The side panel starts in the window, its tabs and some of its content in view without scrolling.
    const seen = await script<{ tabs: number; panel: number; height: number }>(
      driver,
      `const panel = [...document.querySelectorAll('.side .panel')].find((p) => !p.hidden);
       return { tabs: document.querySelector('.side .tabs').getBoundingClientRect().bottom, panel: panel.getBoundingClientRect().top, height: innerHeight };`,
    );
    expect(seen.tabs, 'the side panel’s tabs in the window').toBeLessThanOrEqual(seen.height);
    expect(seen.height - seen.panel, 'the side panel’s content in the window').toBeGreaterThanOrEqual(3 * room.line);
    await driver.findElement(By.id('insert-token')).click();
    await waitFor(() => script<boolean>(driver, 'return !document.querySelector(".token-menu").hidden'), 5_000, 'the Insert menu');
    let state = await menuState(driver, '.token-menu');
    expect(state.menus).toHaveLength(1);
    expect(state.open).toEqual([]);
    expect(inside(state.menus[0], state.width, state.height)).toBe(true);
    await shoot(driver, size, 'insert-menu');

    const rows = await driver.findElements(By.css('.token-menu:not(.submenu) > li.has-submenu > button'));
    expect(rows.length).toBeGreaterThan(5);
    for (const [index, row] of rows.entries()) {
      await driver.actions().move({ origin: row }).perform();
      const opened = await waitFor(async () => (await menuState(driver, '.token-menu')).open.length === 1, 3_000, 'a submenu under the pointer').catch(() => false);
      // The driver's pointer may reach the window without the page seeing it enter the row: then
      // the row is told directly, as the pointer would tell it.
      if (!opened) await script(driver, `arguments[0].dispatchEvent(new MouseEvent('mouseenter'))`, row);
      state = await menuState(driver, '.token-menu');
      const rowBox = await script<Rect>(driver, 'const r = arguments[0].getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };', row);
      const [submenu] = state.open;
      expect(state.open, `submenu ${index}`).toHaveLength(1);
      expect(inside(submenu, state.width, state.height), `submenu ${index} inside the window`).toBe(true);
      // Beside its row: to its right or its left, and reaching the row's height.
      expect(submenu.left >= rowBox.right - 8 || submenu.right <= rowBox.left + 8, `submenu ${index} beside its row`).toBe(true);
      expect(submenu.top <= rowBox.bottom && submenu.bottom >= rowBox.top, `submenu ${index} level with its row`).toBe(true);
      expect(state.cut, `rows cut off with submenu ${index}`).toEqual([]);
      if (index === 1) await shoot(driver, size, 'insert-submenu');
    }
    // The keys: down to a submenu's row, right into it, Escape out of it alone.
    await script(driver, 'arguments[0].focus()', rows[2]);
    await rows[2].sendKeys(Key.ARROW_RIGHT);
    state = await menuState(driver, '.token-menu');
    expect(state.open).toHaveLength(1);
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    state = await menuState(driver, '.token-menu');
    expect([state.menus.length, state.open.length]).toEqual([1, 0]);
  });

  it('Replace mode: the text and the result each keep room to work in, the side panel folded in a low window', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    await driver.findElement(By.id('replace-toggle')).click();
    await typeInto(driver, 'replace-editor', '[$&]');
    await waitFor(() => script<boolean>(driver, 'return !document.getElementById("result-pane").hidden'), 10_000, 'the result');
    await drawn(driver);
    const room = () => script<{ text: number; result: number; line: number }>(
      driver,
      `return { text: document.getElementById('text-editor').clientHeight, result: document.getElementById('result-editor').clientHeight,
         line: document.querySelector('#text-editor .cm-line').getBoundingClientRect().height };`,
    );
    // Every pane fits the window: in a low one, the text and the result share the height with the
    // panel below them, a few lines each; folding the panel gives them its room.
    const least = height < 700 ? { text: 3, result: 2 } : { text: 6, result: 4 };
    let now = await room();
    expect(now.text / now.line, 'lines of text in view').toBeGreaterThanOrEqual(least.text);
    expect(now.result / now.line, 'lines of the result in view').toBeGreaterThanOrEqual(least.result);
    await shoot(driver, size, 'replace');
    if (height >= 700) return;
    await driver.findElement(By.id('side-toggle')).click();
    await drawn(driver);
    now = await room();
    expect(now.text / now.line, 'lines of text in view, folded').toBeGreaterThanOrEqual(6);
    expect(now.result / now.line, 'lines of the result in view, folded').toBeGreaterThanOrEqual(4);
    await shoot(driver, size, 'replace-folded');
  });

  it('the history: inside the window, each entry’s pattern, count and remove button apart', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    for (const pattern of ['(\\d+)-(\\d+)', '\\$3/\\$2/\\$1', 'fo{2,}']) {
      await typeInto(driver, 'pattern-editor', pattern);
      await driver.findElement(By.id('history-button')).click();
      await driver.findElement(By.id('history-button')).click();
    }
    await driver.findElement(By.id('history-button')).click();
    await waitFor(() => script<boolean>(driver, 'return !document.querySelector(".history-menu").hidden'), 5_000, 'the history');
    const rows = await script<{ popup: Rect; pattern: Rect; meta: Rect; remove: Rect; width: number; height: number }[]>(
      driver,
      `const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
       const popup = document.querySelector('.history-menu');
       return [...popup.querySelectorAll('.history-row')].map((row) => ({ popup: box(popup),
         pattern: box(row.querySelector('.history-pattern')), meta: box(row.querySelector('.history-meta')),
         remove: box(row.querySelector('.history-remove')), width: innerWidth, height: innerHeight }));`,
    );
    expect(rows.length).toBeGreaterThan(1);
    for (const row of rows) {
      expect(inside(row.popup, row.width, row.height)).toBe(true);
      expect(row.meta.top).toBeGreaterThanOrEqual(row.pattern.bottom - 1);
      expect(row.remove.left).toBeGreaterThanOrEqual(row.pattern.right - 1);
      expect(row.remove.top).toBeLessThan(row.meta.bottom);
    }
    await shoot(driver, size, 'history');
  });

  it('the backtracking warning keeps its fix in view; every side tab drawn', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    // Short enough for the run to end well inside its 2 s: a stopped run takes the warning away.
    await typeInto(driver, 'text-editor', `${'a'.repeat(16)}b`);
    await typeInto(driver, 'pattern-editor', '(a+)+$');
    await driver.findElement(By.css('#text-editor .cm-content')).click();
    // The whole pattern's warning, with its fix: one half typed can be warned of with advice alone.
    // Measured in the same turn that finds it: a later analysis may draw the bar anew in between.
    const fix = (await waitFor(
      () =>
        script<{ bar: Rect; button: Rect } | null>(
          driver,
          `const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
           const bar = document.getElementById('backtracking');
           const button = bar.querySelector('button');
           return !bar.hidden && button ? { bar: box(bar), button: box(button) } : null;`,
        ),
      10_000,
      'the backtracking warning and its fix',
    ))!;
    expect(fix.button.right).toBeLessThanOrEqual(fix.bar.right + 0.5);
    expect(fix.button.left).toBeGreaterThanOrEqual(fix.bar.left);
    await shoot(driver, size, 'backtracking');

    await typeInto(driver, 'pattern-editor', '(?<year>\\d{4})-(\\d{2})');
    await typeInto(driver, 'text-editor', 'On 2024-05 and 2025-11, twice.');
    for (const tab of ['explain', 'matches', 'tests', 'debug', 'library', 'code', 'compare', 'chain']) {
      await script(driver, 'document.getElementById(arguments[0]).click()', `tab-${tab}`);
      await drawn(driver);
      if (tab === 'debug') await waitFor(() => script<boolean>(driver, 'return document.querySelectorAll("#debug-panel .debug-row").length > 0'), 30_000, 'the steps').catch(() => undefined);
      // Compare's engines load one by one: the picture is taken once they are done, or after a minute.
      if (tab === 'compare') await waitFor(() => script<boolean>(driver, 'return !/Running|Loading/.test(document.getElementById("compare-panel").textContent)'), 60_000, 'Compare').catch(() => undefined);
      await shoot(driver, size, `tab-${tab}`);
    }
    // The Tests tab with a row Enter added: empty, it counts neither way.
    await script(driver, 'document.getElementById("tab-tests").click()');
    await script(driver, `[...document.querySelectorAll('#tests-panel .tests-add')][0].click()`);
    await driver.switchTo().activeElement().sendKeys('2024-05', Key.ENTER);
    await waitFor(() => script<boolean>(driver, 'return document.getElementById("test-count").textContent === "1/1"'), 10_000, 'the tests counted');
    await shoot(driver, size, 'tab-tests-rows');
    // A Chain step with a message: its buttons stay on the step's first row.
    await script(driver, 'document.getElementById("tab-chain").click()');
    await script(driver, `[...document.querySelectorAll('#chain-panel .chain-add button')][0].click()`);
    await driver.switchTo().activeElement().sendKeys('(unclosed');
    await waitFor(() => script<boolean>(driver, 'return !!document.querySelector("#chain-panel .chain-status.error")?.textContent'), 20_000, 'the step’s error');
    const head = await script<{ status: Rect; buttons: Rect[] }>(
      driver,
      `const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
       const head = document.querySelector('#chain-panel .chain-step-head');
       return { status: box(head.querySelector('.chain-status')), buttons: [...head.querySelectorAll('button')].map(box) };`,
    );
    const firstTop = head.buttons[0].top;
    for (const button of head.buttons) expect(Math.abs(button.top - firstTop), 'the step’s buttons on one row').toBeLessThan(2);
    await shoot(driver, size, 'tab-chain-step');
    await script(driver, 'document.getElementById("tab-explain").click(); document.getElementById("explain-as-diagram").click()');
    await shoot(driver, size, 'tab-explain-diagram');
    await script(driver, 'document.getElementById("diagram-open").click()');
    await shoot(driver, size, 'dialog-diagram');
    await closeDialogs(driver);
  });

  it('faults marked in the pattern and the replacement, a flavor’s load, a library load, the Code tab while replacing', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    // The pattern half typed can say the same ("x(?<", "$<"): the sentence once the page has settled.
    const errorShown = async (text: string) => {
      await untilSettled(driver, text, 60_000);
      await waitFor(async () => (await script<string>(driver, 'return document.getElementById("error").textContent')) === text, 60_000, text);
    };
    await typeInto(driver, 'pattern-editor', 'a{3,2}');
    await errorShown('The repetition’s range is backwards: the smaller number comes first (at character 2: “{3,2}”)');
    await shoot(driver, size, 'lint-error');
    await chooseFlavor(driver, 'go');
    await typeInto(driver, 'pattern-editor', 'x(?<n>a)');
    await errorShown('Invalid or unsupported Perl syntax: “(?<”');
    await shoot(driver, size, 'engine-error');
    // From a fresh profile Python loads for a while: the status names it, and nothing else shows.
    await chooseFlavor(driver, 'python');
    await waitFor(async () => /^Load(ing|ed) the Python engine/.test(await script<string>(driver, 'return document.getElementById("status").textContent')), 30_000, 'Python’s load');
    await shoot(driver, size, 'loading-python');
    await chooseFlavor(driver, 'pcre2');
    await typeInto(driver, 'text-editor', 'On 2024-05 and 2025-11, twice.');
    await typeInto(driver, 'pattern-editor', '(?<year>\\d{4})-(\\d{2})');
    await driver.findElement(By.id('replace-toggle')).click();
    await typeInto(driver, 'replace-editor', '$<month>');
    await errorShown('Replacement: invalid replacement string');
    await shoot(driver, size, 'replacement-error');
    await typeInto(driver, 'replace-editor', '$2/$<year>');
    await script(driver, 'document.getElementById("tab-code").click()');
    await waitFor(() => script<boolean>(driver, 'return document.querySelector("#code-panel .code-language") !== null'), 20_000, 'the Code tab');
    await script(driver, `const s = document.querySelector('#code-panel .code-language'); s.value = 'php'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
    await waitFor(() => script<boolean>(driver, 'return document.querySelector("#code-panel .code-block code span[style]") !== null'), 30_000, 'the coloured code');
    await shoot(driver, size, 'tab-code-replace');
    await script(driver, 'document.getElementById("tab-library").click()');
    await waitFor(() => script<boolean>(driver, 'return document.querySelector("#library-panel .lib-use") !== null'), 20_000, 'the library');
    await script(driver, 'document.querySelector("#library-panel .lib-use").click()');
    await waitFor(() => script<boolean>(driver, 'return /^Loaded “/.test(document.querySelector(".toast")?.textContent ?? "")'), 10_000, 'the load’s toast');
    await shoot(driver, size, 'library-loaded');
  });

  it('every dialog drawn', async () => {
    const { driver } = await start();
    await setWindowSize(driver, width, height);
    for (const name of ['help', 'about', 'settings', 'share', 'checkEngine']) {
      await menuEvent(driver, name);
      await waitFor(() => script<boolean>(driver, 'return document.querySelector("dialog[open]") !== null'), 10_000, `the ${name} dialog`);
      // Share makes its link in the reading worker: shown once its note says how long it is.
      if (name === 'share') await waitFor(() => script<boolean>(driver, 'return document.getElementById("share-note").textContent !== ""'), 20_000, 'the link');
      if (name === 'about') {
        await drawn(driver);
        // The licences button shows as About opens, without scrolling.
        const button = await script<Rect & { inner: number }>(
          driver,
          `const r = [...document.querySelectorAll('.about-dialog button')].find((b) => /licen/i.test(b.textContent)).getBoundingClientRect();
           const d = document.querySelector('.about-dialog').getBoundingClientRect();
           return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, inner: Math.min(d.bottom, innerHeight) };`,
        );
        expect(button.bottom, 'the licences button in view').toBeLessThanOrEqual(button.inner);
      }
      await shoot(driver, size, `dialog-${name}`);
      await closeDialogs(driver);
    }
    await menuEvent(driver, 'about');
    await waitFor(() => script<boolean>(driver, 'return document.querySelector("dialog[open]") !== null'), 10_000, 'About');
    await script(driver, `[...document.querySelectorAll('dialog[open] button')].find((b) => /licen/i.test(b.textContent)).click()`);
    await waitFor(() => script<boolean>(driver, 'return document.querySelector(".licenses-dialog[open] .licenses-group") !== null'), 20_000, 'the licences');
    await shoot(driver, size, 'dialog-licenses');
    await closeDialogs(driver);
    for (const [id, name] of [['literal-dialog', 'literal'], ['save-dialog', 'save']]) {
      await script(driver, 'document.getElementById(arguments[0]).showModal()', id);
      await shoot(driver, size, `dialog-${name}`);
      await closeDialogs(driver);
    }
    // With the question New asks of a project with changes.
    await script(driver, `document.getElementById('leave-question').textContent = 'Do you want to save the changes you made to “dates.glimmet”?';
      document.getElementById('leave-dialog').showModal()`);
    await shoot(driver, size, 'dialog-leave');
    await closeDialogs(driver);
    // Collect fills its choices as it opens: from the Matches tab's button.
    await script(driver, 'document.getElementById("tab-matches").click()');
    await script(driver, `[...document.querySelectorAll('#matches-panel button')].find((b) => b.textContent === 'Collect…').click()`);
    await waitFor(() => script<boolean>(driver, 'return document.getElementById("collect-dialog").open && document.getElementById("collect-unique").options.length > 0'), 10_000, 'Collect');
    await shoot(driver, size, 'dialog-collect');
    await closeDialogs(driver);
    await script(driver, 'document.getElementById("tab-compare").click()');
    await script(driver, `document.querySelector('.compare-benchmark').click()`);
    await waitFor(() => script<boolean>(driver, 'return document.querySelector(".benchmark-dialog[open]") !== null'), 10_000, 'the Benchmark');
    await shoot(driver, size, 'dialog-benchmark');
    // A run in every engine: the spread of each cell, and each absent engine's sentence once.
    await script(driver, `const scope = document.querySelector('.benchmark-scope'); scope.value = 'written'; scope.dispatchEvent(new Event('change'));
      document.querySelector('.benchmark-dialog .link-button').click();`);
    await script(driver, `[...document.querySelectorAll('.benchmark-dialog .dialog-buttons button')].find((b) => b.textContent === 'Run').click()`);
    await waitFor(() => script<boolean>(driver, `return [...document.querySelectorAll('.benchmark-dialog .dialog-buttons button')].some((b) => b.textContent === 'Run')`), 240_000, 'the Benchmark’s run');
    const errors = await script<string[]>(driver, `return [...document.querySelectorAll('.benchmark-error')].map((e) => e.textContent)`);
    expect(new Set(errors).size, 'each engine’s sentence once').toBe(errors.length);
    expect(await script<number>(driver, 'return document.querySelectorAll(".benchmark-spread").length')).toBeGreaterThan(0);
    await shoot(driver, size, 'dialog-benchmark-run');
    await closeDialogs(driver);
    await chooseFlavor(driver, 'javascript');
    await driver.findElement(By.id('insert-token')).click();
    await script(driver, `[...document.querySelectorAll('.token-menu button')].find((b) => b.textContent.includes('Exactly n times')).click()`);
    await waitFor(() => script<boolean>(driver, 'return document.querySelector(".token-dialog[open]") !== null'), 5_000, 'the token dialog');
    await shoot(driver, size, 'dialog-token');
    await closeDialogs(driver);
  });
});
