// A run that goes on is shown as under way: the matches of the run before fade and the status
// line says so until the answer or the stop comes; the time limit counts the engine's work alone,
// never a large text's way to the worker or the answer's way back; a stop's message reads whole.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { glimmetBinary, saveShot, startGlimmet, textOf, typeInto, untilSettled, waitFor, type Started } from './harness';

let running: Started | null = null;
afterEach(async () => {
  await running?.stop();
  running = null;
});

async function start(args: string[] = []): Promise<Started> {
  running = await startGlimmet({ args });
  const { driver } = running;
  await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 60_000, 'the editors');
  return running;
}

/** A log of `size` bytes whose every tenth line is an ERROR line. */
function logFile(name: string, size: number): string {
  const lines: string[] = [];
  for (let i = 0, n = 0; n < size; i++) {
    const line = `2024-01-${String((i % 28) + 1).padStart(2, '0')} 12:00:00 ${i % 10 === 3 ? 'ERROR' : 'INFO'} user=u${i % 977} id=${i} did something quite ordinary here\n`;
    lines.push(line);
    n += line.length;
  }
  const file = join(realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-e2e-run-'))), name);
  writeFileSync(file, lines.join(''));
  return file;
}

/**
 * Records, from now on, every state the status line, the file label, the error line and the
 * fading of the left column pass through, each as one line "label | status | running | error".
 */
async function record(driver: WebDriver): Promise<void> {
  await driver.executeScript(`
    const seen = (window.__seen = []);
    const take = () => {
      const error = document.getElementById('error');
      const line = [document.getElementById('text-file').textContent, document.getElementById('status').textContent,
        document.getElementById('left').classList.contains('running'), error.hidden ? '' : error.textContent].join(' | ');
      if (seen.at(-1) !== line) seen.push(line);
    };
    take();
    new MutationObserver(take).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['class', 'hidden'] });`);
}

const recorded = (driver: WebDriver) => driver.executeScript('return window.__seen') as Promise<string[]>;

describe('a run under way', () => {
  it('a slow pattern fades the old matches and says it runs, until the stop, whose message reads whole', async () => {
    const { driver } = await start();
    await typeInto(driver, 'text-editor', ('a'.repeat(25) + 'x').repeat(12));
    await typeInto(driver, 'pattern-editor', 'x|(a+)+');
    // The pattern's own run: the status line says "0 matches" of the default pattern until it
    // answers, and "x|(a+)" finds 24 as well; a run still out would be said to be under way below.
    await untilSettled(driver, 'the quick run', 30_000);
    expect(await textOf(driver, 'status')).toMatch(/^24 matches · /);
    // The count before the edit; its time may still change, should the same run be shown again.
    const before = (await textOf(driver, 'status')).replace(/ · .*$/, ' · ');
    await record(driver);
    await driver.findElement(By.css('#pattern-editor .cm-content')).sendKeys('b');
    const stopped = 'Stopped after 2 s. The pattern may be backtracking catastrophically.';
    await waitFor(async () => (await textOf(driver, 'error')) === stopped, 60_000, 'the stop');
    const seen = await recorded(driver);
    // The old count and marks stood as they were only for a moment: then faded, with the run said to be under way.
    const under = seen.indexOf(` | Running… | true | `);
    expect(under, seen.join('\n')).toBeGreaterThan(0);
    expect(seen.slice(0, under).every((line) => line.startsWith(` | ${before}`) && line.endsWith(' | false | ')), seen.join('\n')).toBe(true);
    expect(seen.at(-1)).toBe(` |  | false | ${stopped}`);
    // The whole message shows, wrapped where the window is narrow.
    for (const [width, height] of [[1600, 1000], [900, 600]]) {
      await driver.manage().window().setRect({ width, height });
      await waitFor(async () => (await driver.executeScript('return innerWidth')) === width, 10_000, 'the window’s width');
      await saveShot(driver, `run-stopped-${width}`);
      const cut = await driver.executeScript(`const e = document.getElementById('error'); return e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight`);
      expect(cut, `at ${width} px`).toBe(false);
    }
  });

  it('opening a large file says the run is under way beside the new file’s name, not the old text’s count', async () => {
    const five = logFile('five.log', 5_000_000);
    const big = logFile('big.log', 38_000_000);
    const started = await start([five]);
    const { driver } = started;
    await waitFor(async () => (await textOf(driver, 'text-file')).startsWith('five.log'), 120_000, 'the 5 MB file');
    // "E" on has a count of its own: the old count is that of the whole word.
    await typeInto(driver, 'pattern-editor', 'ERROR');
    await untilSettled(driver, 'the 5 MB file’s count', 60_000);
    const old = await textOf(driver, 'status');
    expect(old).toMatch(/^[1-9][\d,]* matches · /);
    await record(driver);
    // A second start hands the file to the running program.
    spawnSync(glimmetBinary, [big], { env: started.env, timeout: 60_000 });
    await waitFor(async () => (await textOf(driver, 'text-file')).startsWith('big.log') && /^20000\+ matches · /.test(await textOf(driver, 'status')), 180_000, 'the 38 MB file’s count');
    const seen = await recorded(driver);
    const named = seen.findIndex((line) => line.startsWith('big.log'));
    const answered = seen.findIndex((line) => line.startsWith('big.log') && line.includes('20000+ matches'));
    // Until the new file's count comes, the old one stands beside its name, unfaded, only until the
    // run is said to be under way, and never again after that. How long that moment lasts is the
    // page's clock's to keep (the run loop's own tests hold it to the millisecond); a busy machine
    // may answer before the page's timer comes round, and then nothing is said to be under way.
    const between = seen.slice(named, answered);
    const underWay = between.findIndex((line) => line.endsWith(' | Running… | true | '));
    const before = underWay < 0 ? between : between.slice(0, underWay);
    // The old count, its time aside: the same run shown again changes only the time.
    const oldCount = old.replace(/ · .*$/, ' · ');
    expect(before.every((line) => line.split(' | ')[1].startsWith(oldCount) && line.endsWith(' | false | ')), seen.join('\n')).toBe(true);
    if (underWay >= 0) expect(between.slice(underWay).every((line) => line.endsWith(' | Running… | true | ')), seen.join('\n')).toBe(true);
    expect(seen.slice(answered).some((line) => line.includes(old)), seen.join('\n')).toBe(false);
    expect(seen.at(-1)).toMatch(/ \| false \| $/);
  });

  it('Replace over a 38 MB file answers: neither the text’s way to the engine nor the replaced text’s way back counts', async () => {
    const { driver } = await start([logFile('big.log', 38_000_000)]);
    await waitFor(async () => (await textOf(driver, 'text-file')).startsWith('big.log'), 120_000, 'the 38 MB file');
    // "E" on finds 20000+ as well: the count of the whole word once the page has settled.
    await typeInto(driver, 'pattern-editor', 'ERROR');
    await untilSettled(driver, 'the 38 MB file’s count', 120_000);
    expect(await textOf(driver, 'status')).toMatch(/^20000\+ matches · /);
    await record(driver);
    await driver.findElement(By.id('replace-toggle')).click();
    await waitFor(async () => (await textOf(driver, 'result-count')) !== '' || (await driver.findElement(By.id('error')).isDisplayed()), 180_000, 'the replacement');
    expect(await textOf(driver, 'result-count'), (await recorded(driver)).join('\n')).toBe('48,250 replacements (the first 20,000 marked)');
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(false);
  });
});
