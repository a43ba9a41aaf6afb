// The pcre2 flavor in the workbench: choosing it runs the pattern on the PCRE2 module, the marks
// and the count show its matches, and a pattern it refuses shows PCRE2's own message.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';

let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const text = async (id: string) =>
  (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).textContent`)) as string;

async function typeInto(editor: string, value: string) {
  const content = await driver.findElement(By.css(`#${editor} .cm-content`));
  await content.click();
  await content.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (value) await content.sendKeys(value);
}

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
    await typeInto('pattern-editor', '\\d\\K\\d++');
    await waitFor(async () => (await markedTexts()).join() === '2,45,57', 15_000, 'PCRE2’s matches');
    expect(await text('status')).toMatch(/^3 matches · (< 1|\d+(\.\d+)?) ms$/);

    await typeInto('pattern-editor', '(abc');
    // The page's own sentence leads while a group is open; PCRE2's words follow in the title.
    await waitFor(async () => (await text('error')) === 'Unfinished: missing “)” to close this group.', 5_000, 'the unfinished line');
    expect(await driver.executeScript(`return document.getElementById('error').title`)).toBe(
      'Unfinished: missing “)” to close this group.\nPCRE2 says: Missing closing parenthesis at position 4',
    );
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(true);

    await typeInto('pattern-editor', '(?<n>\\d)(?=\\d{2}\\b)');
    await waitFor(async () => (await markedTexts()).join() === '3,3', 5_000, 'the next run after the error');
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(false);
  });
});
