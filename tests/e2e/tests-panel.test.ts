// The Tests tab in the real program: strings are marked after each run, the tab's count follows,
// strings that ask about groups or the replacement are run alone, and the tests survive a restart.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { typeInto, untilSettled, waitFor } from './harness';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

/** Each row's mark and tooltip, should-match rows first. */
const marks = (driver: WebDriver) =>
  script<string[]>(driver, `return [...document.querySelectorAll('#tests-panel .tests-row')].map((r) =>
    r.querySelector('.tests-status').textContent + ' ' + (r.title || r.dataset.tip || ''))`);
const count = (driver: WebDriver) =>
  script<string>(driver, 'const c = document.getElementById("test-count"); return c.textContent + " " + c.className');

/** Adds a string to a list by its Add button and types it. */
async function addString(driver: WebDriver, kind: 'match' | 'noMatch', value: string) {
  await driver.findElement(By.css(`#tests-panel [data-kind="${kind}"] .tests-add`)).click();
  await driver.switchTo().activeElement().sendKeys(value);
}

async function until(driver: WebDriver, what: string, probe: () => Promise<boolean>) {
  await waitFor(probe, 10_000, what);
}

/** The strings in the rows' inputs, should-match first. */
const strings = (driver: WebDriver) => script<string[]>(driver, 'return [...document.querySelectorAll("#tests-panel .tests-row .tests-input")].map((i) => i.value)');

describe('Tests tab in the program', () => {
  it('marks edited strings after each run, runs detail strings alone, and keeps the tests across a restart', async () => {
    const first = await start();
    const { driver } = first;
    await driver.findElement(By.id('tab-tests')).click();
    await addString(driver, 'match', 'foo');
    await addString(driver, 'noMatch', 'bar');
    // Each string's mark and the count once the run of the strings as typed has answered: after
    // "b" alone the marks read the same.
    await until(driver, 'the two strings typed', async () => (await strings(driver)).join() === 'foo,bar');
    await untilSettled(driver, 'the run of the two strings');
    expect(await marks(driver)).toEqual(['✓ Passes: found “foo” at 0', '✓ Passes: no match']);
    expect(await count(driver)).toBe('2/2 count pass');

    // After " xfo" the row fails already, found “fo”; the next key marks it "Not run yet".
    await driver.findElement(By.css('#tests-panel [data-kind="noMatch"] .tests-input')).sendKeys(' xfooo');
    await until(driver, 'the failing string typed', async () => (await strings(driver))[1] === 'bar xfooo');
    await untilSettled(driver, 'the run of the failing string');
    expect((await marks(driver))[1]).toBe('✗ Fails: found “fooo” at 5');
    expect(await count(driver)).toBe('1/2 count fail');

    // Groups are checked by a run of the string alone; Replace is off, so a replacement can't be.
    // The rows above the workspace and the tab row move as the pattern's answer comes: the click
    // waits for it to be drawn, or it lands where a button was.
    await typeInto(driver, 'pattern-editor', 'f(o+)');
    await untilSettled(driver, 'the typed pattern answered');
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
    expect(await strings(again)).toEqual(['foo', 'bar xfooo']);
    // The first string's count is "fail" by the other alone while its own check is out.
    await untilSettled(again, 'the marks after the restart');
    expect(await marks(again)).toEqual(['✗ Fails: turn Replace on to check the replacement', '✗ Fails: found “fooo” at 5']);
    expect(await count(again)).toBe('0/2 count fail');
    expect(await again.findElement(By.css('#tests-panel .tests-more')).getAttribute('class')).toContain('has-detail');
  });

  it('adds a row below with Enter, counts a row not written yet neither way, and removes a string with its mark', async () => {
    const { driver } = await start();
    await driver.findElement(By.id('tab-tests')).click();
    // Under the workspace's pattern fo{2,}: "foo" should match and does, "bar" should and doesn't,
    // "baz" shouldn't and doesn't.
    await addString(driver, 'match', 'foo');
    await driver.switchTo().activeElement().sendKeys(Key.ENTER);
    await driver.switchTo().activeElement().sendKeys('bar');
    await addString(driver, 'noMatch', 'baz');
    await until(driver, 'the three strings typed', async () => (await strings(driver)).join() === 'foo,bar,baz');
    await untilSettled(driver, 'the run of the three strings');
    expect(await marks(driver)).toEqual(['✓ Passes: found “foo” at 0', '✗ Fails: no match', '✓ Passes: no match']);
    expect(await count(driver)).toBe('2/3 count fail');

    // Enter on the first string: an empty row below it, which asks nothing until written.
    await driver.findElement(By.css('#tests-panel [data-kind="match"] .tests-input')).sendKeys(Key.ENTER);
    await until(driver, 'the row added', async () => (await strings(driver)).join() === 'foo,,bar,baz');
    await untilSettled(driver, 'the strings with the row added');
    expect(await marks(driver)).toEqual(['✓ Passes: found “foo” at 0', '· Empty: type a string to check it', '✗ Fails: no match', '✓ Passes: no match']);
    expect(await count(driver)).toBe('2/3 count fail');

    // The failing string removed: its mark goes with it, and the count passes.
    await script(driver, `[...document.querySelectorAll('#tests-panel .tests-item')].find((i) => i.querySelector('.tests-input').value === 'bar').querySelector('.tests-remove').click()`);
    await until(driver, 'the string removed', async () => (await strings(driver)).join() === 'foo,,baz');
    await untilSettled(driver, 'the strings with one removed');
    expect(await marks(driver)).toEqual(['✓ Passes: found “foo” at 0', '· Empty: type a string to check it', '✓ Passes: no match']);
    expect(await count(driver)).toBe('2/2 count pass');
    // What is kept holds the strings written, not the empty row.
    await waitFor(
      async () => script<boolean>(driver, 'const t = JSON.parse(localStorage.getItem("glimmet:v1") ?? "{}").tests; return JSON.stringify(t) === JSON.stringify({ match: ["foo"], noMatch: ["baz"] })'),
      5_000,
      'the stored tests',
    );
  });
});
