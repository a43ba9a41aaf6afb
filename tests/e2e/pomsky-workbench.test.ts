// A Pomsky flavor in the real program: the expression is compiled on the page by Pomsky* and its
// regex runs on the target's engine (PCRE2 here); the compiler's diagnostics show in the pattern
// editor; a compiler that can't be fetched says so instead of "Loading Pomsky…" for ever; and a
// switch to another flavor offers the compiled regex converted to it.
import { describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';
import { chooseFlavor, editorText, markedTexts, textOf, typeInto, untilSettled } from './workbench-page';

let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const hidden = async (id: string) => (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).hidden`)) as boolean;
const lintTitles = async () =>
  (await driver.executeScript(`return [...document.querySelectorAll('#pattern-editor .lint')].map((e) => e.title)`)) as string[];

describe('the pomsky-pcre2 flavor', () => {
  it('says when the compiler can’t be fetched, and fetches it again on the next choice', async () => {
    // The page's files are the program's own; a fetch that answers 404 stands for a missing module.
    await driver.executeScript(`
      window.__realFetch = window.fetch;
      window.fetch = (url, init) => String(url).endsWith('/pomsky.wasm')
        ? Promise.resolve(new Response('', { status: 404 }))
        : window.__realFetch(url, init);`);
    await typeInto(driver, 'text-editor', 'cost: 12 and 345');
    await chooseFlavor(driver, 'pomsky-pcre2');
    await typeInto(driver, 'pattern-editor', '[d]+');
    await waitFor(async () => (await textOf(driver, 'error')) === 'Couldn’t load Pomsky (404)', 15_000, 'the load’s failure');
    // The lint mark is drawn with the editor's next frame, after the status line.
    await waitFor(async () => (await lintTitles()).join() === 'Couldn’t load Pomsky (404)', 15_000, 'the load’s failure marked in the pattern');
    expect(await markedTexts(driver)).toEqual([]);

    await driver.executeScript('window.fetch = window.__realFetch;');
    await chooseFlavor(driver, 'pcre2');
    await chooseFlavor(driver, 'pomsky-pcre2');
    await waitFor(async () => (await markedTexts(driver)).join() === '12,345', 15_000, 'the compiled regex’s matches');
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(false);
  });

  it('shows the compiler’s diagnostics in the editor and runs what compiles on PCRE2', async () => {
    await typeInto(driver, 'pattern-editor', '[d]+ foo');
    await waitFor(async () => (await textOf(driver, 'error')) === 'There is no variable named “foo” (at character 6: “foo”)', 10_000, 'the compiler’s error');
    await waitFor(async () => (await lintTitles()).join() === 'There is no variable named “foo”', 10_000, 'the compiler’s error marked in the pattern');

    // Atomic groups and \K-free lookahead are PCRE2's: the regex runs on its engine.
    // "atomic([d]+)" alone compiles and finds the same, with no marks.
    await typeInto(driver, 'pattern-editor', "atomic([d]+) (>> ' ' | End)");
    await untilSettled(driver, 'the next run');
    expect(await markedTexts(driver)).toEqual(['12', '345']);
    expect(await lintTitles()).toEqual([]);
    expect(await textOf(driver, 'status')).toMatch(/^2 matches · /);
  });

  it('offers the compiled regex, converted, on every switch to another flavor', async () => {
    await typeInto(driver, 'text-editor', 'aab');
    await chooseFlavor(driver, 'pomsky-pcre2');
    await typeInto(driver, 'pattern-editor', "'a'+ :x('b')");
    await waitFor(async () => (await markedTexts(driver)).join() === 'aab', 15_000, 'the compiled regex’s match');
    const targets = [
      ['javascript', 'JavaScript'],
      ['vim', 'Vim'],
      ['pcre2', 'PCRE2'],
      ['emacs', 'Emacs*'],
      ['vbscript', 'VBScript*'],
    ] as const;
    for (const [flavor, label] of targets) {
      await chooseFlavor(driver, flavor);
      const title = `Written for Pomsky → PCRE2? In ${label} it would be:`;
      await waitFor(async () => (await textOf(driver, 'convert-title')) === title && !(await hidden('convert-bar')), 15_000, `the offer for ${label}`);
      // The offer is the compiled regex in the target's syntax, never the Pomsky text.
      expect(await textOf(driver, 'convert-pattern')).not.toContain("'");
      expect(await textOf(driver, 'convert-pattern')).toContain('a');
      await chooseFlavor(driver, 'pomsky-pcre2');
      await waitFor(async () => (await hidden('convert-bar')) || (await textOf(driver, 'convert-title')).startsWith('Pomsky is'), 15_000, 'the bar back on Pomsky');
    }
    // Convert puts the converted regex in place, and it runs in the new flavor.
    await chooseFlavor(driver, 'javascript');
    await waitFor(async () => !(await hidden('convert-bar')), 15_000, 'the offer for JavaScript');
    const offered = await textOf(driver, 'convert-pattern');
    await driver.findElement(By.id('convert-apply')).click();
    await waitFor(async () => `/${await editorText(driver, 'pattern-editor')}/` === offered.replace(/[a-z]*$/, ''), 15_000, 'the converted pattern');
    await waitFor(async () => (await markedTexts(driver)).join() === 'aab', 15_000, 'the converted pattern’s match');
  });
});
