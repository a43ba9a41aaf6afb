// The railroad diagram and the colouring in the real program: Diagram mode draws the pattern;
// pointing at a box marks its span in the pattern, the caret marks its box; the zoom buttons step
// and show the percentage; the pattern editor colours groups and quantifiers.
import { afterEach, describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { startGlimmet, untilSettled, waitFor, type Started } from './harness';
import { textOf, typeInto } from './workbench-page';

let running: Started | null = null;
afterEach(async () => {
  await running?.stop();
  running = null;
});

const script = <T>(driver: WebDriver, code: string) => driver.executeScript(code) as Promise<T>;
const texts = (driver: WebDriver, selector: string) =>
  script<string[]>(driver, `return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`);

describe('the diagram and the colouring in the program', () => {
  it('draws the pattern, links it to the editor, zooms, and colours the pattern', async () => {
    running = await startGlimmet();
    const { driver } = running;
    await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
    await typeInto(driver, 'pattern-editor', 'x(bc)+\\d');
    // "x(bc)+" has the same quantifier and group marks; the diagram is drawn from the analysis of
    // the pattern as it stands when it is asked for.
    await untilSettled(driver, 'the analysis of x(bc)+\\d');
    expect(await texts(driver, '#pattern-editor .rx-quant')).toEqual(['+']);
    expect(await texts(driver, '#pattern-editor .rx-group')).toEqual(['(', ')']);
    expect(await texts(driver, '#pattern-editor .rx-escape')).toEqual(['\\d']);

    await driver.findElement(By.id('explain-as-diagram')).click();
    await waitFor(async () => (await texts(driver, '#explain-diagram .rr-part text')).join() === 'x,bc,digit', 5_000, 'the diagram');
    expect(await driver.findElements(By.css('#explain-diagram svg.rr'))).toHaveLength(1);
    expect(await script<boolean>(driver, `return document.getElementById('explain-pattern').hidden`)).toBe(true);
    // Drawn at its own size with filled, unstroked text, whatever the page's rule for icons says.
    const look = await script<{ drawn: number; width: number; fill: string; stroke: string }>(
      driver,
      `const svg = document.querySelector('#explain-diagram svg');
       const text = svg.querySelector('text');
       return { drawn: svg.getBoundingClientRect().width, width: Number(svg.getAttribute('width')),
                fill: getComputedStyle(text).fill, stroke: getComputedStyle(text).stroke };`,
    );
    expect(look.drawn).toBe(look.width);
    expect(look.fill).not.toBe('none');
    expect(look.stroke).toBe('none');

    // Pointing at the box of "bc" marks its span in the pattern.
    const box = await driver.findElement(By.css('#explain-diagram [data-start="2"] rect'));
    await driver.actions().move({ origin: box }).perform();
    await waitFor(async () => (await texts(driver, '#pattern-editor .rx-hover')).join('') === 'bc', 3_000, 'the hover mark');

    // The caret at the start marks the box of "x".
    await driver.findElement(By.css('#pattern-editor .cm-content')).sendKeys(Key.HOME);
    await waitFor(
      async () => (await script<string | null>(driver, `return document.querySelector('#explain-diagram .rr-active')?.getAttribute('data-start') ?? null`)) === '0',
      3_000,
      'the active box',
    );

    const width = () => script<string>(driver, `return document.querySelector('#explain-diagram svg').getAttribute('width')`);
    const before = Number(await width());
    await driver.findElement(By.id('diagram-zoom-in')).click();
    await waitFor(async () => (await textOf(driver, 'diagram-zoom')) === '125%', 3_000, 'the zoom label');
    expect(Number(await width())).toBe(Math.round(before * 1.25));
    await driver.findElement(By.id('diagram-zoom-out')).click();
    await driver.findElement(By.id('diagram-zoom-out')).click();
    await waitFor(async () => (await textOf(driver, 'diagram-zoom')) === '80%', 3_000, 'the zoom label');
    await driver.findElement(By.id('diagram-zoom')).click();
    await waitFor(async () => (await textOf(driver, 'diagram-zoom')) === '100%', 3_000, 'the zoom label');

    // The large view in the dialog draws the same items.
    await driver.findElement(By.id('diagram-open')).click();
    await waitFor(async () => (await texts(driver, '#diagram-large .rr-part text')).join() === 'x,bc,digit', 3_000, 'the large diagram');
    await driver.findElement(By.id('diagram-close')).click();
    expect(await script<boolean>(driver, `return document.getElementById('diagram-dialog').open`)).toBe(false);
  });
});
