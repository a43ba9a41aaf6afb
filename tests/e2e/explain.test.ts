// The Explain tab in the real program: typing explains the pattern row by row; a line marks its
// span in the pattern when pointed at and selects it when clicked; the caret marks its line; an
// unclosed group says "Unfinished: …" with a dotted mark; nothing is drawn under another tab;
// Replace mode adds the replacement's rows.
import { afterEach, describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { startGlimmet, typeInto, untilSettled, waitFor, type Started } from './harness';

let running: Started | null = null;
afterEach(async () => {
  await running?.stop();
  running = null;
});

async function start(): Promise<WebDriver> {
  running = await startGlimmet();
  const { driver } = running;
  await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
  return driver;
}

const script = <T>(driver: WebDriver, code: string) => driver.executeScript(code) as Promise<T>;
const labels = (driver: WebDriver, id: string) =>
  script<string[]>(driver, `return [...document.querySelectorAll('#${id} .tree-label')].map((e) => e.textContent)`);

describe('the Explain tab in the program', () => {
  it('explains as the user types, and its lines point at, select and follow the pattern', async () => {
    const driver = await start();
    await typeInto(driver, 'pattern-editor', 'ab\\d+');
    // The rows of the pattern before it and of each half-typed step come first; wait for the last.
    const rows = [
      'Match the characters “ab” literally (case sensitive)',
      'Match a digit (0–9)',
      'Between one and unlimited times, as many times as possible, giving back as needed (greedy)',
    ];
    await waitFor(async () => (await labels(driver, 'explain-pattern'))[2] === rows[2], 5_000, 'the rows');
    expect(await labels(driver, 'explain-pattern')).toEqual(rows);

    const digit = await driver.findElement(By.css('#explain-pattern .tree-row[data-badge="shorthand"]'));
    await driver.actions().move({ origin: digit }).perform();
    await waitFor(async () => (await script<string>(driver, `return document.querySelector('#pattern-editor .rx-hover')?.textContent ?? ''`)) === '\\d+', 3_000, 'the hover mark');

    await digit.click();
    await waitFor(async () => (await script<string>(driver, `return String(getSelection())`)) === '\\d+', 3_000, 'the selected span');

    // The caret at the start of the pattern marks the literal's line.
    await driver.findElement(By.css('#pattern-editor .cm-content')).sendKeys(Key.HOME);
    await waitFor(async () => (await script<string>(driver, `return document.querySelector('#explain-pattern .tree-row.active')?.dataset.badge ?? ''`)) === 'literal', 3_000, 'the active line');

    // An unclosed group: the error line says it is unfinished and the mark is dotted.
    // "(" and "(a" are unfinished in the same words.
    await typeInto(driver, 'pattern-editor', '(ab');
    await untilSettled(driver, 'the analysis of (ab');
    expect(await script<string>(driver, `return document.getElementById('error').textContent`)).toBe('Unfinished: missing “)” to close this group.');
    expect(await script<boolean>(driver, `return document.querySelector('#pattern-editor .lint-unfinished') !== null`)).toBe(true);
    expect(await script<boolean>(driver, `return document.querySelector('.pattern').classList.contains('invalid')`)).toBe(false);
    expect((await labels(driver, 'explain-pattern')).at(-1)).toBe('Not closed yet: add “)”');
  });

  it('draws nothing under another tab, and adds the replacement’s rows in Replace mode', async () => {
    const driver = await start();
    await waitFor(async () => (await labels(driver, 'explain-pattern')).length > 0, 10_000, 'the first explanation');
    await driver.findElement(By.id('tab-matches')).click();
    const runBefore = await script<string>(driver, `return document.getElementById('status').dataset.run ?? ''`);
    await typeInto(driver, 'pattern-editor', '(x)');
    // Where the explanation is drawn, it is drawn in the task of the edit, before the run's answer shows.
    await waitFor(
      async () => script<boolean>(driver, `const status = document.getElementById('status');
        return status.dataset.run !== ${JSON.stringify(runBefore)} && status.textContent.startsWith('0 matches')
          && document.getElementById('error').textContent === ''`),
      10_000,
      'the run of “(x)”',
    );
    expect((await labels(driver, 'explain-pattern'))[0]).not.toBe('Capturing group 1');
    await driver.findElement(By.id('tab-explain')).click();
    await waitFor(async () => (await labels(driver, 'explain-pattern'))[0] === 'Capturing group 1', 3_000, 'the explanation on return');

    await driver.findElement(By.id('replace-toggle')).click();
    await typeInto(driver, 'replace-editor', '<$1>');
    await waitFor(async () => (await labels(driver, 'explain-replacement')).at(-1) === 'Insert “>” literally', 5_000, 'the replacement rows');
    expect(await labels(driver, 'explain-replacement')).toEqual([
      'Insert “<” literally', 'Insert the text captured by group 1', 'Insert “>” literally',
    ]);
    expect(await script<boolean>(driver, `return document.getElementById('explain-pattern-heading').hidden`)).toBe(false);
  });
});
