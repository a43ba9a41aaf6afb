// Switching flavors in the real program, from a fresh profile: the status line names only the
// current flavor's engine, another flavor's marks and results go at the switch, and a flavor whose
// engine is quick to load is not held up by one that is slow (Python). Once every engine has run,
// the Code tab still colours its code.
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { engineFlavors, flavorMenuOrder, flavorOf, isPomsky, type FlavorId } from '../../flavors/registry';
import { waitFor } from './harness';
import { chooseFlavor, editorText, textOf } from './workbench-page';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

/** Records every text the status line shows, with the flavor current at that moment. */
async function watchStatus(driver: WebDriver): Promise<void> {
  await script(driver, `
    window.seenStatus = [];
    const status = document.getElementById('status');
    const flavor = () => {
      const dialect = document.getElementById('dialect');
      return dialect.hidden ? document.getElementById('flavor').value : dialect.value;
    };
    new MutationObserver(() => window.seenStatus.push({ flavor: flavor(), text: status.textContent }))
      .observe(status, { childList: true, characterData: true, subtree: true });`);
}

/**
 * Switches to `flavor` and reads, in the same turn of the page's loop, what the switch left on
 * screen: its result can't have come yet, so any count, mark or replacement is another flavor's.
 */
async function switchTo(driver: WebDriver, flavor: FlavorId): Promise<{ count: string; marks: number; result: string; status: string }> {
  return script(driver, `
    const change = (select, value) => {
      select.value = value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    };
    change(document.getElementById('flavor'), arguments[0]);
    if (arguments[0] !== arguments[1]) change(document.getElementById('dialect'), arguments[1]);
    return {
      count: document.getElementById('match-count').textContent,
      marks: document.querySelectorAll('#text-editor .cm-content .m').length,
      result: document.getElementById('result-count').textContent,
      status: document.getElementById('status').textContent,
    };`, engineFlavors(flavor)[0], flavor);
}

/** The status line once the current run has an outcome: a count, or an error on the error line. */
async function settled(driver: WebDriver): Promise<string> {
  let line = '';
  await waitFor(async () => {
    line = await textOf(driver, 'status');
    const error = await script<boolean>(driver, `return !document.getElementById('error').hidden`);
    return /^\d+\+? match/.test(line) || error;
  }, 120_000, 'the run’s outcome');
  return line;
}

describe('switching flavors', () => {
  it('never shows another flavor’s engine name or results, and a slow load holds up no other flavor', async () => {
    const { driver } = await start();
    await waitFor(async () => (await textOf(driver, 'status')).startsWith('2 matches'), 30_000, 'the first run');
    await driver.findElement(By.id('replace-toggle')).click();
    await waitFor(async () => (await textOf(driver, 'result-count')) !== '', 10_000, 'the replacements');
    await watchStatus(driver);

    // Python loads for seconds from a fresh profile; Go is picked while it does.
    const python = await switchTo(driver, 'python');
    expect(python).toMatchObject({ count: '', marks: 0, result: '' });
    await waitFor(async () => (await textOf(driver, 'status')) === 'Loading the Python engine…', 30_000, 'Python’s load');
    const sequence: FlavorId[] = ['go', 'perl', 'vim', 'swift', 'icu', 'ruby', 'rust', 'pcre2', 'lua', 're2', 'cpp-grep', 'javascript'];
    for (const [index, flavor] of sequence.entries()) {
      const left = await switchTo(driver, flavor);
      expect(left, flavor).toMatchObject({ count: '', marks: 0, result: '' });
      // Every other switch goes on before the engine has answered.
      if (index % 2 === 0) await settled(driver);
    }
    await settled(driver);
    const seen = await script<{ flavor: FlavorId; text: string }[]>(driver, 'return window.seenStatus');
    const named = seen.filter((s) => /^Load(ing|ed) the /.test(s.text));
    expect(named.length).toBeGreaterThan(0);
    for (const { flavor, text } of named) {
      expect(text, `with ${flavor} current`).toMatch(new RegExp(`^Load(ing|ed) the ${flavorOf(flavor).label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} engine`));
    }
    expect(seen.filter((s) => s.flavor === 'go').map((s) => s.text).join('\n')).not.toContain('Python');
  });

  it('colours code in the Code tab after every engine has run', async () => {
    const { driver } = await start();
    await waitFor(async () => (await textOf(driver, 'status')).startsWith('2 matches'), 30_000, 'the first run');
    const engines = flavorMenuOrder.filter((flavor) => engineFlavors(flavor)[0] === flavor && !isPomsky(flavor));
    for (const flavor of engines) {
      await chooseFlavor(driver, flavor);
      await settled(driver);
    }
    await chooseFlavor(driver, 'javascript');
    await settled(driver);
    await driver.findElement(By.id('tab-code')).click();
    await waitFor(async () => script<boolean>(driver, 'return document.querySelector("#code-panel .code-language") !== null'), 20_000, 'the Code tab');
    await script(driver, `const s = document.querySelector('#code-panel .code-language'); s.value = 'javascript'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
    await waitFor(
      async () => script<boolean>(driver, 'return document.querySelector("#code-panel .code-block code span[style*=\\"--shiki-light\\"]") !== null'),
      30_000,
      'the coloured code',
    );
    expect(await script<unknown>(driver, 'return typeof globalThis.process')).toBe('undefined');
  });

  it('typed on the flavor list, a name is one choice: the letters stay in the list, and Enter hands the pattern the focus', async () => {
    const { driver } = await start();
    await waitFor(async () => (await textOf(driver, 'status')).startsWith('2 matches'), 30_000, 'the first run');
    const pattern = await editorText(driver, 'pattern-editor');
    // Every set of flag buttons the page shows from now on: one per flavor it switches to.
    await script(driver, `
      window.seenFlags = [];
      const flags = document.getElementById('flags');
      new MutationObserver(() => window.seenFlags.push(flags.textContent)).observe(flags, { childList: true, subtree: true, characterData: true });`);
    // The list has the focus, as Tab gives it; the letters are typed on it a little apart, as a person types.
    await script(driver, `document.getElementById('flavor').focus()`);
    for (const letter of 'pyt') {
      await driver.actions().sendKeys(letter).perform();
      await new Promise((resolve) => setTimeout(resolve, 120));
    }
    await waitFor(() => script<boolean>(driver, `return document.getElementById('flavor').value === 'python'`), 10_000, 'Python in the list');
    const focused = () => script<string>(driver, `const e = document.activeElement; return e.closest('#pattern-editor') ? 'pattern' : e.id`);
    expect(await focused(), 'the list keeps the focus while the name is typed').toBe('flavor');
    expect(await editorText(driver, 'pattern-editor'), 'no letter reached the pattern').toBe(pattern);

    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor(async () => (await focused()) === 'pattern', 10_000, 'the pattern focused after Enter');
    await waitFor(async () => (await script<string[]>(driver, 'return window.seenFlags')).length > 0, 10_000, 'Python’s flags');
    expect(await editorText(driver, 'pattern-editor')).toBe(pattern);
    // Python's flags, and never PCRE2's (U, its ungreedy flag) on the way.
    const seen = await script<string[]>(driver, 'return window.seenFlags');
    expect(seen.at(-1)).toContain('a');
    expect(seen.some((letters) => letters.includes('U'))).toBe(false);
  });
});
