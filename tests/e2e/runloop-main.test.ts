// The main road in the real program: every edit runs the engine in the background and the page
// shows the matches, the count and the time; a run that takes too long is stopped and the next
// edit works again; Ctrl+G steps from match to match.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { startGlimmet, typeInto, waitFor, type Started } from './harness';

let running: Started | null = null;
afterEach(async () => {
  await running?.stop();
  running = null;
});

async function start(): Promise<WebDriver> {
  running = await startGlimmet();
  const { driver } = running;
  await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
  return driver;
}

const text = async (driver: WebDriver, id: string) =>
  (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).textContent`)) as string;

const status = (driver: WebDriver) => text(driver, 'status');

/** Processor ticks (hundredths of a second) the processes of this start have used so far. */
function ticksOf(started: Started): number {
  let ticks = 0;
  for (const pid of started.processes()) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

/** The texts of the match marks in the test text that the editor currently draws. */
async function markedTexts(driver: WebDriver): Promise<string[]> {
  return (await driver.executeScript(
    `return [...document.querySelectorAll('#text-editor .cm-content .m')].map((e) => e.textContent)`,
  )) as string[];
}

describe('run loop in the program', () => {
  it('shows the default workspace’s matches, and typing a pattern updates marks and count', async () => {
    const driver = await start();
    await waitFor(async () => /^2 matches · (< 1|\d+(\.\d+)?) ms$/.test(await status(driver)), 15_000, 'the first run');
    expect(await markedTexts(driver)).toEqual(['foo', 'fooo']);
    expect(await text(driver, 'match-count')).toBe('2');

    await typeInto(driver, 'pattern-editor', 'ba.');
    await waitFor(async () => (await markedTexts(driver)).join() === 'bar,baz', 5_000, 'the new marks');
    expect(await status(driver)).toMatch(/^2 matches · (< 1|\d+(\.\d+)?) ms$/);

    await typeInto(driver, 'pattern-editor', 'o');
    await waitFor(async () => (await status(driver)).startsWith('5 matches'), 5_000, 'five matches');
    expect(await text(driver, 'match-count')).toBe('5');
  });

  it('stops a catastrophic pattern after 2 s, and the next edit works again', async () => {
    const driver = await start();
    await waitFor(async () => (await status(driver)).startsWith('2 matches'), 15_000, 'the first run');
    // JavaScriptCore gives up on one search after about a second, so each run of "a" is kept short
    // enough to be searched to the end; together they take far longer than 2 s.
    await typeInto(driver, 'text-editor', ('a'.repeat(25) + 'x').repeat(12));
    // The run that is stopped begins after the typing does, so the stop comes 2 s after this at
    // the soonest, however loaded the machine. When exactly the limit falls is the run loop's own
    // test's, on a clock of its own; here it is the real timer that must stop the real worker.
    const typing = performance.now();
    await typeInto(driver, 'pattern-editor', 'x|(a+)+b');
    const stopped = 'Stopped after 2 s. The pattern may be backtracking catastrophically.';
    await waitFor(async () => (await text(driver, 'error')) === stopped, 8_000, 'the stop message');
    expect(performance.now() - typing).toBeGreaterThanOrEqual(2_000);
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(true);
    expect(await status(driver)).toBe('');
    expect(await markedTexts(driver)).toEqual([]);

    const content = await driver.findElement(By.css('#pattern-editor .cm-content'));
    await content.sendKeys(...Array(7).fill(Key.BACK_SPACE));
    await waitFor(async () => (await status(driver)).startsWith('12 matches'), 5_000, 'the run after the stop');
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(false);
  });

  it('Ctrl+G steps to the next match, Shift+Ctrl+G back, with the position shown', async () => {
    const driver = await start();
    await waitFor(async () => (await status(driver)).startsWith('2 matches'), 15_000, 'the first run');
    const content = await driver.findElement(By.css('#pattern-editor .cm-content'));
    await content.sendKeys(Key.chord(Key.CONTROL, 'g'));
    await waitFor(async () => (await text(driver, 'match-pos')) === '1 of 2', 3_000, 'the first match');
    await driver.actions().keyDown(Key.CONTROL).sendKeys('g').keyUp(Key.CONTROL).perform();
    await waitFor(async () => (await text(driver, 'match-pos')) === '2 of 2', 3_000, 'the second match');
    expect(
      await driver.executeScript(`return document.querySelector('#text-editor .m-current')?.textContent ?? null`),
    ).toBe('fooo');
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('g').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    await waitFor(async () => (await text(driver, 'match-pos')) === '1 of 2', 3_000, 'back to the first');
    // Past the end it starts over, with the wrap sign.
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('g').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    await waitFor(async () => (await text(driver, 'match-pos')) === '2 of 2 ↺', 3_000, 'the wrap sign');
  });

  it('the Matches panel lists the matches and a click selects one in the text', async () => {
    const driver = await start();
    await waitFor(async () => (await status(driver)).startsWith('2 matches'), 15_000, 'the first run');
    await driver.findElement(By.id('tab-matches')).click();
    const rows = (await waitFor(async () => {
      const found = await driver.findElements(By.css('#matches-panel .match-list > li'));
      return found.length === 2 ? found : undefined;
    }, 3_000, 'two rows'))!;
    expect(await rows[1].findElement(By.css('.match-text')).getText()).toBe('fooo');
    await rows[1].click();
    await waitFor(async () => (await text(driver, 'match-pos')) === '2 of 2', 3_000, 'the selected match');
    expect(
      await driver.executeScript(`return document.querySelector('#text-editor .m-current')?.textContent ?? null`),
    ).toBe('fooo');
    await driver.findElement(By.xpath(`//div[@id='matches-panel']//button[text()='Only matches']`)).click();
    expect(
      await driver.executeScript(`return [...document.querySelectorAll('#matches-panel .value-list code')].map((e) => e.textContent)`),
    ).toEqual(['foo', 'fooo']);
  });

  // Each runaway backtracks for minutes on 40 letters: far past the run loop's limit.
  it.each([
    ['Perl', 'perl', '^(\\w|\\w\\w)+\\1$'],
    ['Ruby', 'ruby', '^(\\w+)*$'],
    ['Python', 'python', '^(\\w+)*$'],
  ])('a %s search stopped at the limit ends with its worker, leaving nothing running', async (_name, id, runaway) => {
    const driver = await start();
    const flavor = await driver.findElement(By.id('flavor'));
    await driver.executeScript(`const s = arguments[0]; s.value = arguments[1]; s.dispatchEvent(new Event('change', { bubbles: true }));`, flavor, id);
    await typeInto(driver, 'text-editor', 'a'.repeat(40) + '!');
    await typeInto(driver, 'pattern-editor', 'a');
    // The engine loads twice: for the first run, and in the worker that replaces the stopped one.
    // Python's takes tens of seconds each time on one busy core.
    await waitFor(async () => (await status(driver)).startsWith('40 matches'), 120_000, 'the first run');
    await typeInto(driver, 'pattern-editor', runaway);
    await waitFor(async () => (await text(driver, 'error')).startsWith('Stopped after 2 s.'), 20_000, 'the stop message');
    await typeInto(driver, 'pattern-editor', 'a+');
    await waitFor(async () => (await status(driver)).startsWith('1 match'), 120_000, 'the run after the stop');
    // The stopped search must not go on in the ended worker: within a few seconds the program
    // falls quiet (the replacing worker's load and the spare's are over by then).
    let quiet = false;
    for (let tries = 0; tries < 20 && !quiet; tries++) {
      const before = ticksOf(running!);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      quiet = ticksOf(running!) - before < 40;
    }
    expect(quiet, 'a second with under 0.4 of a core used by the program').toBe(true);
  });

  it('a flavor whose engine loads on first use runs once it has loaded', async () => {
    const driver = await start();
    await waitFor(async () => (await status(driver)).startsWith('2 matches'), 15_000, 'the first run');
    // Watch the status line from now on, so a short "Loading…" is seen too.
    await driver.executeScript(`
      window.__statuses = [];
      new MutationObserver(() => window.__statuses.push(document.getElementById('status').textContent))
        .observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });`);
    const select = await driver.findElement(By.id('flavor'));
    await driver.executeScript(
      `const s = arguments[0]; s.value = 'pcre2'; s.dispatchEvent(new Event('change', { bubbles: true }));`,
      select,
    );
    // The JavaScript run already shows "2 matches", so wait for the statuses seen since the switch
    // to end in a finished run rather than for the status line alone.
    const seen = (await waitFor(async () => {
      const statuses = (await driver.executeScript('return window.__statuses')) as string[];
      const last = statuses.at(-1) ?? '';
      return statuses.includes('Loading the PCRE2 engine…') && /^2 matches · (< 1|\d+(\.\d+)?) ms$/.test(last) ? statuses : undefined;
    }, 30_000, 'the PCRE2 run'))!;
    expect(seen).toContain('Loading the PCRE2 engine…');
    expect(await markedTexts(driver)).toEqual(['foo', 'fooo']);
  });

  it('keeps carriage returns of the test text when matching', async () => {
    const driver = await start();
    await waitFor(async () => (await status(driver)).startsWith('2 matches'), 15_000, 'the first run');
    await typeInto(driver, 'pattern-editor', '\\r');
    await waitFor(async () => (await status(driver)).startsWith('0 matches'), 5_000, 'no CR in the sample');
    // Text with CR LF line ends pasted over the sample, as the clipboard hands it over.
    await driver.executeScript(`
      const content = document.querySelector('#text-editor .cm-content');
      content.focus();
      const data = new DataTransfer();
      data.setData('text/plain', 'a\\r\\nb\\r\\n');
      document.execCommand('selectAll');
      content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`);
    await waitFor(async () => (await status(driver)).startsWith('2 matches'), 5_000, 'two CRs');
  });
});
