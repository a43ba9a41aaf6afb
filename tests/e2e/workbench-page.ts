// What the end-to-end tests of the workbench page do to it through WebDriver: read an element's
// text, type into an editor, choose a flavor, read the marked matches.
import type { WebDriver } from 'selenium-webdriver';
import { engineFlavors, type FlavorId } from '../../flavors/registry';

/** The text of the element with `id`, read from the DOM (WebKitWebDriver's getText can answer ""). */
export async function textOf(driver: WebDriver, id: string): Promise<string> {
  return (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).textContent`)) as string;
}

export { typeInto, untilSettled } from './harness';

/**
 * Chooses `flavor` as a user does: its engine in the flavor select and, for an engine with several
 * dialects, the flavor in the dialect select beside it.
 */
export async function chooseFlavor(driver: WebDriver, flavor: FlavorId): Promise<void> {
  await driver.executeScript(`
    const change = (select, value) => {
      select.value = value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    };
    change(document.getElementById('flavor'), arguments[0]);
    if (arguments[0] !== arguments[1]) change(document.getElementById('dialect'), arguments[1]);`,
    engineFlavors(flavor)[0], flavor);
}

/**
 * The engine's own message on the error line, in the page's typography (compare it with
 * `typographic` of the engine's words): the line itself, or, where the page leads with its own
 * sentence ("Unfinished: …", or its parser's words), the engine's words that follow in its title.
 */
export async function engineMessage(driver: WebDriver): Promise<string> {
  const { line, title } = (await driver.executeScript(
    `const e = document.getElementById('error'); return { line: e.textContent, title: e.title };`,
  )) as { line: string; title: string };
  return /\n[^\n]*? says: ([^]*)$/.exec(title)?.[1] ?? line;
}

/** The texts of the match marks in the text editor, in order. */
export async function markedTexts(driver: WebDriver): Promise<string[]> {
  return (await driver.executeScript(`return [...document.querySelectorAll('#text-editor .cm-content .m')].map((e) => e.textContent)`)) as string[];
}

/** The text an editor holds (its content, without the line-number gutter). */
export async function editorText(driver: WebDriver, editor: string): Promise<string> {
  return (await driver.executeScript(`return document.querySelector(${JSON.stringify(`#${editor} .cm-content`)}).textContent`)) as string;
}
