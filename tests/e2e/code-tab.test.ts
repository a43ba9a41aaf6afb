// The Code tab in the real program: the language menu follows the flavor, the code is coloured,
// Copy copies the plain code, a converted pattern is checked in the target flavor's engine, and
// a new flavor asks for a new language.
import { describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { textOf, waitFor } from './harness';
import { typeInto } from './workbench-page';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;
const code = (driver: WebDriver) => script<string>(driver, 'return document.querySelector("#code-panel .code-block code").textContent');
const checkLine = (driver: WebDriver) =>
  script<{ hidden: boolean; text: string; state: string }>(
    driver,
    'const p = document.querySelector("#code-panel .code-check"); return { hidden: p.hidden, text: p.firstChild.textContent, state: p.className }',
  );
const choose = (driver: WebDriver, id: string, value: string) =>
  script(driver, `const s = document.querySelector(${JSON.stringify(id)}); s.value = ${JSON.stringify(value)}; s.dispatchEvent(new Event('change', { bubbles: true }));`);

describe('the Code tab in the program', () => {
  it('lists the flavor’s own languages first, colours the code, copies it plain and checks converted code', async () => {
    const { driver } = await start();
    await driver.findElement(By.id('tab-code')).click();
    // The panel is made the first time its tab is shown.
    await waitFor(
      async () => script<boolean>(driver, 'return document.querySelector("#code-panel optgroup") !== null'),
      10_000,
      'the language menu',
    );
    const groups = await script<{ label: string; options: string[] }[]>(
      driver,
      'return [...document.querySelectorAll("#code-panel optgroup")].map((g) => ({ label: g.label, options: [...g.children].map((o) => o.textContent) }))',
    );
    expect(groups.map((g) => g.label)).toEqual(['JavaScript’s engine', 'Converted']);
    expect(groups[0].options).toEqual(['JavaScript', 'TypeScript', 'Dart']);
    expect(groups[1].options).toHaveLength(21);

    // The sample pattern, in the language the workspace keeps, after the test text it searches:
    // coloured spans over the same text.
    await waitFor(async () => (await code(driver)).startsWith("const text = 'foo\\nbar\\nbaz\\nfooo\\n'\nconst re = /fo{2,}/g"), 10_000, 'the JavaScript code');
    await waitFor(
      async () => script<boolean>(driver, 'return document.querySelector("#code-panel .code-block code span[style*=\\"--shiki-dark\\"]") !== null'),
      20_000,
      'the coloured code',
    );
    expect(await code(driver)).toContain('for (const match of text.matchAll(re)) {');
    expect((await checkLine(driver)).hidden).toBe(true);

    // Copy puts the plain code on the clipboard.
    await script(driver, 'window.copiedCode = null; navigator.clipboard.writeText = async (t) => { window.copiedCode = t; };');
    await driver.findElement(By.css('#code-panel .bar-copy')).click();
    await waitFor(async () => (await script<string | null>(driver, 'return window.copiedCode')) !== null, 5_000, 'the copied code');
    expect(await script<string>(driver, 'return window.copiedCode')).toBe(await code(driver));

    // Go converts the pattern; the check runs it in Go's engine over the text and agrees.
    await choose(driver, '#code-panel .code-language', 'go');
    await waitFor(async () => (await code(driver)).includes('re := regexp.MustCompile(`fo{2,}`)'), 10_000, 'the Go code');
    await waitFor(async () => (await checkLine(driver)).text.startsWith('Checked in Go’s regexp'), 60_000, 'the check’s verdict');
    expect(await checkLine(driver)).toEqual({ hidden: false, text: 'Checked in Go’s regexp: it finds the same 2 matches in your text.', state: 'code-check same' });

    // The code follows the test text.
    await typeInto(driver, 'text-editor', 'a fooo');
    await waitFor(async () => (await code(driver)).includes('\ntext := `a fooo`\nre := regexp.MustCompile'), 10_000, 'the code with the new text');

    // A long line scrolls the code alone: the panel keeps its width, with the language menu and
    // the buttons in view, and the check line's × stands at the end of its line.
    await typeInto(driver, 'text-editor', ` ${'x'.repeat(400)}`);
    // Measured once the check of this text has answered: the check line says "Checking…" first.
    await waitFor(
      async () =>
        (await code(driver)).includes('x'.repeat(400)) &&
        (await checkLine(driver)).text === 'Checked in Go’s regexp: it finds no matches in your text either.',
      60_000,
      'the code with a long line, checked',
    );
    const box = await script<{ panel: [number, number]; code: [number, number]; select: [number, number]; line: number; cross: number; crossTop: number; lineTop: number }>(
      driver,
      `const panel = document.getElementById('code-panel');
       const pre = panel.querySelector('.code-block');
       const select = panel.querySelector('.code-language').getBoundingClientRect();
       const line = panel.querySelector('.code-check').getBoundingClientRect();
       const cross = panel.querySelector('.code-check .code-dismiss').getBoundingClientRect();
       const inner = panel.getBoundingClientRect();
       return { panel: [panel.scrollWidth, panel.clientWidth], code: [pre.scrollWidth, pre.clientWidth],
                select: [select.left - inner.left, inner.right - select.right], line: line.right, cross: cross.right,
                crossTop: cross.top, lineTop: line.top };`,
    );
    expect(box.panel[0]).toBeLessThanOrEqual(box.panel[1]);
    expect(box.code[0]).toBeGreaterThan(box.code[1]);
    expect(Math.min(...box.select)).toBeGreaterThanOrEqual(0);
    expect(Math.abs(box.line - box.cross)).toBeLessThan(2);
    expect(Math.abs(box.crossTop - box.lineTop)).toBeLessThan(4);

    // The operations switch; Unit tests have no cases yet.
    await driver.findElement(By.css('#code-panel [data-operation="tests"]')).click();
    await waitFor(async () => (await code(driver)).includes('// No test cases yet'), 10_000, 'the unit tests');

    // A new flavor asks for a new language.
    await choose(driver, '#flavor', 'pcre2');
    await waitFor(
      async () => (await code(driver)) === '// Choose a language above for code using this PCRE2 pattern.',
      10_000,
      'the prompt for a language',
    );
    const ownGroup = await script<string>(driver, 'return document.querySelector("#code-panel optgroup").label');
    expect(ownGroup).toBe('PCRE2’s engine');
  });

  it('ends the check of converted code with the run’s own message when the workbench’s run is stopped', async () => {
    const { driver } = await start();
    await driver.findElement(By.id('tab-code')).click();
    await waitFor(async () => script<boolean>(driver, 'return document.querySelector("#code-panel optgroup") !== null'), 10_000, 'the language menu');
    // C# converts the pattern to .NET's: its code is to be checked there.
    await choose(driver, '#code-panel .code-language', 'csharp');
    await waitFor(async () => (await code(driver)).includes('using System.Text.RegularExpressions;'), 10_000, 'the C# code');
    await typeInto(driver, 'text-editor', ('a'.repeat(25) + 'x').repeat(12));
    await typeInto(driver, 'pattern-editor', 'x|(a+)+b');
    // The workbench's run is stopped at the time limit; the check says so rather than "Checking…".
    await waitFor(async () => (await checkLine(driver)).text.startsWith('Not checked.'), 20_000, 'the check’s end');
    const stopped = await textOf(driver, 'error');
    expect(stopped).toMatch(/^Stopped after 2 s\./);
    expect(await checkLine(driver)).toEqual({ hidden: false, text: `Not checked. ${stopped}`, state: 'code-check different' });

    // Shown again with another converted language, the check says the same, for the same stop.
    await choose(driver, '#code-panel .code-language', 'java');
    await waitFor(async () => (await code(driver)).includes('import java.util.regex'), 10_000, 'the Java code');
    expect(await checkLine(driver)).toEqual({ hidden: false, text: `Not checked. ${stopped}`, state: 'code-check different' });
  });
});
