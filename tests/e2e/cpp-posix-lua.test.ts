// The cpp-awk, posix-bre, lua, vim, ruby and perl flavors in the real program: libc++'s
// std::regex, musl's TRE, Lua's matcher, Vim's regexp.c with its :s loop, Onigmo as Ruby carries
// it and the Perl interpreter, compiled to WebAssembly, show their matches and replacements, and a pattern the engine refuses
// shows the engine's own message, after which the next pattern runs again.
import { describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { workbenchForFile } from './workbench-starts';
import { chooseFlavor, editorText, engineMessage, markedTexts, textOf, typeInto, untilSettled } from './workbench-page';
import { typographic } from '../../workbench/run/engine-words';

let driver: WebDriver;
workbenchForFile(async (shared) => {
  driver = shared;
  await driver.findElement(By.id('replace-toggle')).click();
});

describe('the C++, POSIX, Lua, Vim, Ruby and Perl engines in the workbench', () => {
  it.each([
    ['cpp-awk', '([0-9])([0-9])', '$2$1', '(ab', 'Mismatched ( and )'],
    ['posix-bre', '\\([0-9]\\)\\([0-9]\\)', '\\2\\1', '\\(ab', 'Missing \')\''],
    ['lua', '(%d)(%d)', '%2%1', '%', 'Malformed pattern (ends with \'%\')'],
    ['vim', '\\([0-9]\\)\\([0-9]\\)', '\\2\\1', '\\(ab', 'E54: Unmatched \\('],
    ['ruby', '(\\d)(\\d)', '\\2\\1', '(ab', 'end pattern with unmatched parenthesis: /(ab/'],
    ['perl', '(\\d)(\\d)', '$2$1', '(ab', 'Unmatched ( in regex; marked by <-- HERE in m/( <-- HERE ab/'],
  ] as const)('%s shows its matches, its replacement and its own message', async (flavor, pattern, replacement, refused, message) => {
    await chooseFlavor(driver, flavor);
    await typeInto(driver, 'text-editor', 'ab 12 345 é6ж78');
    await typeInto(driver, 'replace-editor', replacement);
    await typeInto(driver, 'pattern-editor', pattern);
    // The same pattern ran before it was typed again (for Perl, the pattern left by Ruby): the
    // page's sign, not the marks, says this one has answered.
    await untilSettled(driver, `${flavor}’s matches`, 30_000);
    expect(await markedTexts(driver)).toEqual(['12', '34', '78']);
    expect(await editorText(driver, 'result-editor')).toBe('ab 21 435 é6ж87');
    expect(await textOf(driver, 'status')).toMatch(/^3 matches · (< 1|\d+(\.\d+)?) ms$/);

    // "(" and "(a" are refused with the same words as "(ab".
    await typeInto(driver, 'pattern-editor', refused);
    await untilSettled(driver, `${flavor}’s message`);
    expect(await engineMessage(driver)).toBe(typographic(message));
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(true);

    // The refusal restarted nothing the next run needs: the pattern runs again at once.
    await typeInto(driver, 'pattern-editor', pattern);
    await untilSettled(driver, `${flavor}’s matches after its message`);
    expect(await markedTexts(driver)).toEqual(['12', '34', '78']);
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(false);
  });
});
