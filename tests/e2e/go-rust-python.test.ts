// The go, rust and python flavors in the real program: Go's regexp and the regex crate compiled
// to WebAssembly, and CPython's re in the Pyodide pack served from the `engines` folder next to
// the program. Also what happens without packs: the .NET flavor, which has none in this build, and
// Python with its folder missing, fail to load without harming anything else, while Java runs on
// the installed JDK (when there is one).
import { cpSync, mkdtempSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { javaAvailable } from '../../engines/java/node-host';
import { packMissingMessage } from '../../engines/hosted/pack-import';
import { glimmetBinary, markedTexts, resultText, startGlimmet, textOf as text, typeInto, untilSettled, type Started } from './harness';
import { workbenchForFile } from './workbench-starts';



/** One worker kept on the page across calls, so that later runs meet the engines it loaded (or failed to). */
async function askWorker(driver: WebDriver, request: object): Promise<Record<string, unknown>> {
  return (await driver.executeAsyncScript(
    `const [request, done] = arguments;
     window.__keptWorker ??= new Worker('matching-worker.js', { type: 'module' });
     const worker = window.__keptWorker;
     const timer = setTimeout(() => done({ timedOut: true }), 90000);
     worker.onmessage = (event) => {
       if (event.data.id === request.id && 'ok' in event.data) { clearTimeout(timer); done(event.data); }
     };
     worker.postMessage(request);`,
    request,
  )) as Record<string, unknown>;
}

describe('in the workbench', () => {
  let driver: WebDriver;
  workbenchForFile(async (shared) => {
    driver = shared;
    await driver.findElement(By.id('replace-toggle')).click();
  });

  it.each([
    ['go', '(?P<d>\\d)(\\d)', '${2}$d'],
    ['rust', '(?P<d>\\d)(\\d)', '$2$d'],
    ['python', '(?P<d>\\d)(\\d)', '\\2\\g<d>'],
  ])('%s shows its matches and its own replacement', async (flavor, pattern, replacement) => {
    await driver.executeScript(`
      const select = document.getElementById('flavor');
      select.value = ${JSON.stringify(flavor)};
      select.dispatchEvent(new Event('change', { bubbles: true }));`);
    // WebKitWebDriver types no character beyond U+FFFF, so the subject stays in the BMP.
    await typeInto(driver, 'text-editor', 'ab 12 345 é6x78');
    await typeInto(driver, 'replace-editor', replacement);
    await typeInto(driver, 'pattern-editor', pattern);
    // Python's pack is a whole runtime: its first load takes seconds. The flavor before ran the
    // same pattern to the same marks and text before it was typed again: the page's sign, not the
    // marks, says that this flavor's run of it has answered.
    await untilSettled(driver, `${flavor}’s matches and replacement`, 120_000);
    expect(await markedTexts(driver)).toEqual(['12', '34', '78']);
    expect(await resultText(driver)).toBe('ab 21 435 é6x87');
    expect(await text(driver, 'status')).toMatch(/^3 matches · (< 1|\d+(\.\d+)?) ms$/);
  });

  it('hands Python’s compiled module from one worker to the next, which runs on it after the first has ended', async () => {
    // Loading Python's runtime in a worker can take longer than a script's usual 30 s on a busy machine.
    await driver.manage().setTimeouts({ script: 100_000 });
    const outcome = (await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      // A run's answer, and the compiled modules the worker told of on the way.
      const ask = (worker, request) => new Promise((resolve) => {
        const told = [];
        worker.onmessage = (event) => {
          if (typeof event.data.compiledModule === 'string') told.push(event.data);
          else if (event.data.id === request.id && 'ok' in event.data) resolve({ answer: event.data, told });
        };
        worker.postMessage(request);
      });
      const request = (id) => ({ id, flavor: 'python', source: 'b+', flags: 'g', text: 'abba' });
      (async () => {
        const first = new Worker('matching-worker.js', { type: 'module' });
        const one = await ask(first, request(1));
        first.terminate();
        const second = new Worker('matching-worker.js', { type: 'module' });
        for (const message of one.told) second.postMessage(message);
        const two = await ask(second, request(2));
        second.terminate();
        done({
          first: one.answer,
          told: one.told.map((message) => [message.compiledModule, message.module instanceof WebAssembly.Module]),
          second: two.answer,
          toldAgain: two.told.length,
        });
      })().catch((failure) => done({ failure: String(failure) }));`)) as Record<string, unknown>;
    expect(outcome.first).toMatchObject({ ok: true, matches: [{ start: 1, end: 3 }] });
    expect(outcome.told).toEqual([[expect.stringMatching(/\/pyodide\/pyodide\.asm\.wasm$/), true]]);
    // The second worker compiled nothing of its own.
    expect(outcome.second).toMatchObject({ ok: true, matches: [{ start: 1, end: 3 }] });
    expect(outcome.toldAgain).toBe(0);
  });
});

describe('without packs', () => {
  let started: Started;
  let folder: string;
  beforeAll(async () => {
    // The program alone in a folder of its own: no `engines` folder beside it.
    folder = mkdtempSync(join(tmpdir(), 'glimmet-nopacks-'));
    copyFileSync(glimmetBinary, join(folder, 'glimmet'));
    started = await startGlimmet({ binary: join(folder, 'glimmet') });
    // Loading Python's runtime in a worker can take longer than a script's usual 30 s on a busy machine.
    await started.driver.manage().setTimeouts({ script: 100_000 });
  });
  afterAll(async () => {
    await started?.stop();
  });

  it('fails .NET and Python harmlessly, runs Java on the installed JDK, and loads Python once its folder is in place', async () => {
    const driver = started.driver;
    const request = (id: number, flavor: string) => ({ id, flavor, source: 'b+', flags: 'g', text: 'abba' });

    const dotnet = await askWorker(driver, request(1, 'dotnet'));
    const java = await askWorker(driver, request(2, 'java'));
    const python = await askWorker(driver, request(3, 'python'));
    // Each says that its engine isn't in this build and where its pack goes, not the web view's
    // "Importing a module script failed."
    expect(dotnet).toEqual({ id: 1, ok: false, unavailable: true, error: packMissingMessage('.NET', 'dotnet') });
    expect(python).toEqual({ id: 3, ok: false, unavailable: true, error: packMissingMessage('Python', 'pyodide') });
    if (javaAvailable()) expect(java).toMatchObject({ id: 2, ok: true, matches: [{ start: 1, end: 3 }] });
    else expect(java).toMatchObject({ id: 2, ok: false, unavailable: true, error: expect.stringContaining('sudo apt install default-jdk-headless') });
    // Other flavors in the same worker are untouched.
    expect(await askWorker(driver, request(4, 'go'))).toMatchObject({ ok: true, matches: [{ start: 1, end: 3 }] });

    cpSync(join(dirname(glimmetBinary), 'engines'), join(folder, 'engines'), { recursive: true });
    const loaded = await askWorker(driver, request(5, 'python'));
    expect(loaded).toMatchObject({ ok: true, matches: [{ start: 1, end: 3 }] });
  });
});
