// The step debugger and the engine check in the real program: the Debug tab steps a JavaScript and
// a PCRE2 pattern with the pattern mark following the step, the stepper in the program's own debug
// worker finds what the web view's engine (JavaScriptCore) finds, and the engine check reports.
import { describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { generateStepperCases } from '../../engines/debug/stepper-cases';
import { waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';
import { chooseFlavor, textOf, typeInto, untilSettled } from './workbench-page';

let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const read = async (selector: string) =>
  (await driver.executeScript(`const e = document.querySelector(${JSON.stringify(selector)}); return e ? e.textContent : null`)) as string | null;

const debugMark = async () =>
  (await driver.executeScript(`const e = document.querySelector('#pattern-editor .rx-debug'); return e ? [e.textContent, e.className] : null`)) as [string, string] | null;

describe('the Debug tab', () => {
  it('steps a JavaScript and then a PCRE2 pattern, the mark following the step', async () => {
    await typeInto(driver, 'text-editor', 'xab');
    await typeInto(driver, 'pattern-editor', 'a|b');
    // Every key has reached the page (the run over the whole pattern is shown) before the debugger
    // is asked: a step taken on a pattern still being typed starts again once the rest arrives. The
    // sample pattern's run showed "2 matches" too, before the text was typed.
    await untilSettled(driver, 'the run over a|b');
    expect(await textOf(driver, 'status')).toMatch(/^2 matches/);
    await driver.findElement(By.id('tab-debug')).click();
    await waitFor(async () => (await read('.debug-summary'))?.startsWith('Matched “a” at 1–2 after') ?? false, 15_000, 'the JavaScript summary');
    expect(await driver.executeScript(`return document.querySelector('.debug-subject').value`)).toBe('xab');
    expect(await read('.debug-step')).toBe('Try a match starting at 0');

    await driver.findElement(By.css('.debug-button:nth-of-type(4)')).click();
    expect(await read('.debug-step')).toBe('“a” failed at 0');
    await waitFor(async () => (await debugMark())?.[0] === 'a' && (await debugMark())![1].includes('fail'), 5_000, 'the fail mark');
    await driver.findElement(By.css('.debug-button:nth-of-type(4)')).click();
    expect(await read('.debug-step')).toBe('Backtrack to “b”: alternative 2');
    await waitFor(async () => (await debugMark())?.join() === 'b,rx-debug backtrack', 5_000, 'the backtrack mark');

    await chooseFlavor(driver, 'pcre2');
    await waitFor(async () => (await read('.debug-summary'))?.includes('PCRE2’s own steps, without its optimizations.') ?? false, 30_000, 'the PCRE2 summary');
    expect(await read('.debug-summary')).toMatch(/^Matched “a” at 1–2 after/);
    await driver.findElement(By.css('.debug-button:nth-of-type(5)')).click();
    expect(await read('.debug-step')).toBe('Match found: 1–2');
    await driver.findElement(By.css('.debug-button:nth-of-type(2)')).click();
    await waitFor(async () => (await debugMark())?.[1].includes('match') ?? false, 5_000, 'the match mark');
    await chooseFlavor(driver, 'javascript');
  });

  it('finds in the program’s debug worker what the web view’s engine finds', async () => {
    const cases = generateStepperCases(77, 300);
    const answer = (await driver.executeAsyncScript(
      `const [cases, done] = arguments;
       const worker = new Worker('debug-worker.js', { type: 'module' });
       const rows = [];
       const timer = setTimeout(() => { worker.terminate(); done({ timedOut: rows.length }); }, 120000);
       worker.onerror = (event) => { clearTimeout(timer); done({ workerError: String(event.message) }); };
       const engine = (c) => {
         let regex;
         try { regex = new RegExp(c.source, c.flags + 'd'); } catch (e) { return 'error'; }
         const m = regex.exec(c.text);
         return m ? m.indices.flatMap((p) => (p ? p : [-1, -1])) : null;
       };
       worker.onmessage = (event) => {
         const { id, result } = event.data;
         const c = cases[id];
         const match = result.match && [result.match.start, result.match.end, ...result.match.groups.flatMap((g) => (g ? [g.start, g.end] : [-1, -1]))];
         rows.push({ id, engine: engine(c), stepper: result.error !== undefined ? (result.error.startsWith('The debugger') ? 'refused' : 'error') : result.stopped ? 'stopped' : match });
         if (rows.length === cases.length) { clearTimeout(timer); worker.terminate(); done(rows); }
       };
       cases.forEach((c, id) => worker.postMessage({ id, flavor: 'javascript', source: c.source, flags: c.flags, text: c.text, optimized: false }));`,
      cases,
    )) as { id: number; engine: unknown; stepper: unknown }[] | object;
    if (!Array.isArray(answer)) throw new Error(`the debug worker did not answer: ${JSON.stringify(answer)}`);
    const differences = answer
      .filter((row) => row.stepper !== 'refused' && JSON.stringify(row.engine) !== JSON.stringify(row.stepper))
      .map((row) => `${JSON.stringify(cases[row.id])}: engine ${JSON.stringify(row.engine)}, stepper ${JSON.stringify(row.stepper)}`);
    expect(differences).toEqual([]);
    expect(answer.filter((row) => row.stepper === 'refused').length).toBeLessThan(cases.length / 50);
  });
});

describe('the engine check', () => {
  it('reports how JavaScriptCore does on the 41 cases, opened from Help’s JavaScript engine topic', async () => {
    await driver.findElement(By.id('help')).click();
    await driver.findElement(By.css('#help-javascript-engine .help-action')).click();
    await waitFor(async () => (await read('.engine-check-body p'))?.startsWith('JavaScriptCore agrees') ?? false, 30_000, 'the report');
    expect(await read('.engine-check-body p')).toBe(
      'JavaScriptCore agrees with ECMAScript on 40 of 41 cases that engines have been known to get differently.',
    );
    expect(await driver.executeScript(`return [...document.querySelectorAll('.engine-check-list li')].map((li) => li.className + ' ' + li.querySelector('strong').textContent)`)).toEqual([
      'known catastrophic backtracking still finds a later match',
    ]);
  });
});
