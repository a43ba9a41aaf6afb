// The pcre2 flavor in the workbench: choosing it runs the pattern on the PCRE2 module, the marks
// and the count show its matches, and a pattern it refuses shows PCRE2's own message.
import { describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { typeInto as typeIn, untilSettled, waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';

let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const text = async (id: string) =>
  (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).textContent`)) as string;

const typeInto = (editor: string, value: string) => typeIn(driver, editor, value);

const markedTexts = async () =>
  (await driver.executeScript(`return [...document.querySelectorAll('#text-editor .cm-content .m')].map((e) => e.textContent)`)) as string[];

describe('the pcre2 flavor in the workbench', () => {
  it('shows PCRE2’s matches and its own error message', async () => {
    await driver.executeScript(`
      const select = document.getElementById('flavor');
      select.value = 'pcre2';
      select.dispatchEvent(new Event('change', { bubbles: true }));`);
    await typeInto('text-editor', 'cost: 12 and 345, total 357');
    // \K and possessive quantifiers are PCRE2's, not JavaScript's.
    // "\\d\\K\\d+" finds the same.
    await typeInto('pattern-editor', '\\d\\K\\d++');
    await untilSettled(driver, 'PCRE2’s matches', 15_000);
    expect(await markedTexts()).toEqual(['2', '45', '57']);
    expect(await text('status')).toMatch(/^3 matches · (< 1|\d+(\.\d+)?) ms$/);

    // The page's own sentence leads while a group is open; PCRE2's words follow in the title, where
    // "(ab" gave position 3.
    await typeInto('pattern-editor', '(abc');
    await untilSettled(driver, 'PCRE2’s answer to (abc');
    expect(await text('error')).toBe('Unfinished: missing “)” to close this group.');
    expect(await driver.executeScript(`return document.getElementById('error').title`)).toBe(
      'Unfinished: missing “)” to close this group.\nPCRE2 says: Missing closing parenthesis at position 4',
    );
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(true);

    await typeInto('pattern-editor', '(?<n>\\d)(?=\\d{2}\\b)');
    await waitFor(async () => (await markedTexts()).join() === '3,3', 5_000, 'the next run after the error');
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(false);
  });
});
