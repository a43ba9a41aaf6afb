// Where the focus is, seen: tabbing backwards through the page in the real program, every stop the
// keys reach shows it, by its own ring, the accent border of the field or pane it is in, or a
// splitter's line, in Find mode and in Replace mode.
import { describe, expect, it } from 'vitest';
import { By, Key } from 'selenium-webdriver';
import { waitFor } from './harness';
import { textOf } from './workbench-page';
import { workbenchStarts } from './workbench-starts';

const start = workbenchStarts();

/** What shows the focus on the focused element, or null where nothing does. */
const shownBy = `
  const e = document.activeElement;
  const accent = getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();
  const style = getComputedStyle(e);
  if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) return 'its ring';
  const box = e.closest('.pattern, .pane');
  if (box) {
    const probe = document.createElement('span'); probe.style.color = accent; document.body.append(probe);
    const colour = getComputedStyle(probe).color; probe.remove();
    if (getComputedStyle(box).borderTopColor === colour) return 'its box’s border';
  }
  if (e.classList.contains('splitter') && getComputedStyle(e, '::after').opacity === '1') return 'its line';
  return null;`;

describe.each([false, true])('tabbing backwards, Replace %s', (replacing) => {
  it('every stop shows where the focus is', async () => {
    const { driver } = await start();
    await waitFor(async () => (await textOf(driver, 'status')).startsWith('2 matches'), 30_000, 'the first run');
    if (replacing) {
      await driver.findElement(By.id('replace-toggle')).click();
      await waitFor(() => driver.executeScript('return !document.getElementById("result-pane").hidden') as Promise<boolean>, 10_000, 'the result');
    }
    const stops = new Map<string, string | null>();
    for (let step = 0; step < 40; step++) {
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
      // What shows a stop may fade in (a splitter's line): it is read once the transitions the new
      // focus started have ended.
      await driver.executeAsyncScript(`const done = arguments[0];
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const fading = document.getAnimations().filter((a) => a instanceof CSSTransition);
          Promise.all(fading.map((a) => a.finished.catch(() => {}))).then(() => done());
        }));`);
      const name = (await driver.executeScript(`const e = document.activeElement;
        return e.id || e.closest('[id]').id + ' ' + (e.getAttribute('aria-label') || e.className)`)) as string;
      stops.set(name, (await driver.executeScript(shownBy)) as string | null);
    }
    const unseen = [...stops].filter(([, shown]) => shown === null).map(([name]) => name);
    expect(stops.size, 'the stops reached').toBeGreaterThan(15);
    expect(unseen, 'stops that show no focus').toEqual([]);
  });
});
