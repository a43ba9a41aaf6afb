// The Tests tab in the real program: strings are marked after each run, the tab's count follows,
// strings that ask about groups or the replacement are run alone, and the tests survive a restart.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { waitFor } from './harness';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

/** Each row's mark and tooltip, should-match rows first. */
const marks = (driver: WebDriver) =>
  script<string[]>(driver, `return [...document.querySelectorAll('#tests-panel .tests-row')].map((r) =>
    r.querySelector('.tests-status').textContent + ' ' + (r.title || r.dataset.tip || ''))`);
const count = (driver: WebDriver) =>
  script<string>(driver, 'const c = document.getElementById("test-count"); return c.textContent + " " + c.className');

async function typePattern(driver: WebDriver, value: string) {
  const content = await driver.findElement(By.css('#pattern-editor .cm-content'));
  await content.click();
  await content.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await content.sendKeys(value);
}

/** Adds a string to a list by its Add button and types it. */
async function addString(driver: WebDriver, kind: 'match' | 'noMatch', value: string) {
  await driver.findElement(By.css(`#tests-panel [data-kind="${kind}"] .tests-add`)).click();
  await driver.switchTo().activeElement().sendKeys(value);
}

async function until(driver: WebDriver, what: string, probe: () => Promise<boolean>) {
  await waitFor(probe, 10_000, what);
}

/**
 * Waits until the page has answered a pattern typed key by key (no message under it, the run's
 * count shown) and drawn two frames since: the rows above the workspace and the tab row move as
 * it answers, and a click aimed before they settle lands where a button was.
 */
async function untilAnswered(driver: WebDriver) {
  await until(driver, 'the typed pattern answered', async () =>
    script<boolean>(driver, `return document.getElementById('error').textContent === '' && /^\\d+ match/.test(document.getElementById('status').textContent)`));
  await driver.executeAsyncScript('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
}

describe('Tests tab in the program', () => {
  it('marks edited strings after each run, runs detail strings alone, and keeps the tests across a restart', async () => {
    const first = await start();
    const { driver } = first;
    await driver.findElement(By.id('tab-tests')).click();
    await addString(driver, 'match', 'foo');
    await addString(driver, 'noMatch', 'bar');
    await until(driver, 'two passing strings', async () => (await count(driver)) === '2/2 count pass');
    expect(await marks(driver)).toEqual(['✓ Passes: found “foo” at 0', '✓ Passes: no match']);

    await driver.findElement(By.css('#tests-panel [data-kind="noMatch"] .tests-input')).sendKeys(' xfooo');
    await until(driver, 'a failing string', async () => (await count(driver)) === '1/2 count fail');
    expect((await marks(driver))[1]).toBe('✗ Fails: found “fooo” at 5');

    // Groups are checked by a run of the string alone; Replace is off, so a replacement can't be.
    await typePattern(driver, 'f(o+)');
    await untilAnswered(driver);
    await driver.findElement(By.css('#tests-panel .tests-more')).click();
    // The found text, group 1 once the pattern's analysis has it, and the replacement.
    const fields = (await waitFor(async () => {
      const found = await driver.findElements(By.css('#tests-panel .tests-detail-field input'));
      return found.length === 3 ? found : null;
    }, 10_000, 'a field for the pattern’s group').catch(async (error: Error) => {
      // What the page shows instead, for the reader of a failure.
      const seen = await script<string>(
        driver,
        `return JSON.stringify({
           pattern: document.querySelector('#pattern-editor .cm-content').cmTile.root.view.state.doc.toString(),
           fields: [...document.querySelectorAll('#tests-panel .tests-detail-field')].map((f) => f.textContent),
           more: [...document.querySelectorAll('#tests-panel .tests-more')].map((b) => b.getAttribute('aria-expanded')),
           error: document.getElementById('error').textContent,
           status: document.getElementById('status').textContent,
         })`,
      ).catch(() => 'nothing readable');
      throw new Error(`${error.message}; the page shows ${seen}`);
    }))!;
    await fields[1].sendKeys('x');
    await until(driver, 'the group’s reason', async () => (await marks(driver))[0] === '✗ Fails: group 1 is "oo", not "x"');
    await fields[1].sendKeys(Key.BACK_SPACE, 'oo');
    await until(driver, 'the group as asked', async () => (await marks(driver))[0] === '✓ Passes: found “foo” at 0, as asked');
    await fields[2].sendKeys('F');
    await until(driver, 'the Replace reason', async () => (await marks(driver))[0] === '✗ Fails: turn Replace on to check the replacement');

    await waitFor(async () => script<boolean>(driver, 'return (JSON.parse(localStorage.getItem("glimmet:v1") ?? "{}").tests?.details ?? [])[0]?.replaced === "F"'), 5_000, 'the stored tests');
    await first.stop();

    const second = await start(first.home);
    const again = second.driver;
    expect(await script(again, 'return [...document.querySelectorAll("#tests-panel .tests-row .tests-input")].map((i) => i.value)')).toEqual(['foo', 'bar xfooo']);
    await until(again, 'the marks after the restart', async () => (await count(again)) === '0/2 count fail');
    expect(await again.findElement(By.css('#tests-panel .tests-more')).getAttribute('class')).toContain('has-detail');
  });
});
