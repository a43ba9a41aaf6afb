// The re2 and icu flavors in the real program: RE2 and ICU compiled to WebAssembly (ICU with its
// data file) show their matches and replacements, a pattern the engine refuses shows the engine's
// own message, and a runaway ICU match ends with ICU's time-limit message before the page's own
// 2 s stop.
import { describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';
import { chooseFlavor, editorText, engineMessage, markedTexts, textOf, typeInto, untilSettled } from './workbench-page';
import { typographic } from '../../workbench/run/engine-words';
import { exchangeWithWorker } from './matching-worker';

let driver: WebDriver;
workbenchForFile(async (shared) => {
  driver = shared;
  await driver.findElement(By.id('replace-toggle')).click();
});

describe('the RE2 and ICU engines in the workbench', () => {
  it.each([
    ['re2', '\\2\\1', 'Missing ): (ab'],
    ['icu', '$2$1', 'Parentheses that don’t pair up at position 3 (ICU: U_REGEX_MISMATCHED_PAREN)'],
  ] as const)('%s shows its matches, its replacement and its own message', async (flavor, replacement, message) => {
    await chooseFlavor(driver, flavor);
    // Two- and three-byte characters before a match: RE2's UTF-8 offsets must map back. (Typing
    // through WebKitWebDriver drops characters beyond U+FFFF; the adapters' tests cover those.)
    await typeInto(driver, 'text-editor', 'ab 12 345 é6日78');
    await typeInto(driver, 'replace-editor', replacement);
    await typeInto(driver, 'pattern-editor', '(\\d)(\\d)');
    // ICU ran RE2's pattern to the same marks and text before it was typed again: the page's sign,
    // not the marks, says this run has answered.
    await untilSettled(driver, `${flavor}’s matches`, 30_000);
    expect(await markedTexts(driver)).toEqual(['12', '34', '78']);
    expect(await editorText(driver, 'result-editor')).toBe('ab 21 435 é6日87');
    expect(await textOf(driver, 'status')).toMatch(/^3 matches · (< 1|\d+(\.\d+)?) ms$/);

    await typeInto(driver, 'pattern-editor', '(ab');
    await waitFor(async () => (await engineMessage(driver)) === typographic(message), 10_000, `${flavor}’s message`);
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(true);

    await typeInto(driver, 'pattern-editor', '(\\d)(\\d)');
    await waitFor(async () => (await markedTexts(driver)).join() === '12,34,78', 10_000, `${flavor}’s matches after its message`);
  });

  it('a runaway ICU match ends with ICU’s own time-limit message, in the matching worker, and on the error line unless the page’s stop comes first', async () => {
    const timeLimit = 'Too much backtracking: the match took longer than Glimmet lets ICU run';
    // In the program's matching worker, with no limit of the page's, ICU's own limit ends the
    // find, and says so: never an empty result.
    const answers = await exchangeWithWorker(driver, [{ id: 1, flavor: 'icu', source: '(a+)+b', flags: '', text: 'a'.repeat(40) }]);
    expect(answers.find((message) => 'ok' in message)).toMatchObject({ id: 1, ok: false, error: timeLimit });

    // In the workbench ICU's limit comes well inside the page's 2 s on a busy machine; but it counts
    // ICU's steps, not time, and on a core slow or crowded enough the page's stop comes first.
    await chooseFlavor(driver, 'icu');
    await typeInto(driver, 'replace-editor', '');
    await typeInto(driver, 'text-editor', 'a'.repeat(40));
    await typeInto(driver, 'pattern-editor', '(a+)+b');
    await untilSettled(driver, 'the runaway’s end', 15_000);
    const shown = await textOf(driver, 'error');
    expect(shown === timeLimit || shown.startsWith('Stopped after 2 s.'), shown).toBe(true);
  });
});
