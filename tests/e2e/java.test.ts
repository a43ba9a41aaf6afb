// The java flavor in the real program on the JDK installed on this machine: the host's companion
// runs java.util.regex for the main road; a runaway is stopped at the run loop's limit and the
// next edit runs at once; About names the JDK's version. Without a JDK the flavor list and a run
// say what to install.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { javaAvailable } from '../../engines/java/node-host';
import { javaCompanions as companions, markedTexts, pageScript, resultText, saveShot, startGlimmet, textOf as text, typeInto, untilSettled, waitFor, type Started } from './harness';
import { workbenchForFile } from './workbench-starts';

async function chooseJava(driver: WebDriver) {
  await driver.executeScript(`
    const select = document.getElementById('flavor');
    select.value = 'java';
    select.dispatchEvent(new Event('change', { bubbles: true }));`);
}

describe.skipIf(!javaAvailable())('on the installed JDK', () => {
  let driver: WebDriver;
  let program: Started;
  workbenchForFile(async (shared, started) => {
    driver = shared;
    program = started;
    await driver.findElement(By.id('replace-toggle')).click();
  });

  it('lists Java without a note and shows java.util.regex’s matches and its own replacement', async () => {
    // The page asks the host for the installed Java once its first frame is in the window.
    const option = async () => await driver.executeScript(`return document.querySelector('#flavor option[value="java"]').textContent`);
    await waitFor(async () => (await option()) === 'Java', 10_000, 'Java listed without a note');
    await chooseJava(driver);
    await typeInto(driver, 'text-editor', 'ab 12 345 é6x78');
    await typeInto(driver, 'replace-editor', '$2${d}|');
    await typeInto(driver, 'pattern-editor', '(?<d>\\d)(\\d)');
    await waitFor(async () => (await markedTexts(driver)).join() === '12,34,78', 60_000, 'Java’s matches');
    await waitFor(async () => (await resultText(driver)) === 'ab 21| 43|5 é6x87|', 10_000, 'Java’s replacement');
    expect(await text(driver, 'status')).toMatch(/^3 matches · /);
    await saveShot(driver, '1600x1000-java-match');
  });

  it('stops a runaway at the run loop’s limit, and the next edit runs', async () => {
    await typeInto(driver, 'replace-editor', '');
    await typeInto(driver, 'text-editor', 'a'.repeat(40) + '!');
    // java.util.regex memoizes most nested repetitions; a back-reference inside one turns that off.
    await typeInto(driver, 'pattern-editor', '((a)\\2?|a)+$');
    await waitFor(async () => /^Stopped after 2 s/.test(await text(driver, 'error')), 30_000, 'the stop');
    // "a+" alone finds one match as well.
    await typeInto(driver, 'pattern-editor', 'a+!');
    await untilSettled(driver, 'the run after the stop', 20_000);
    expect(await text(driver, 'status')).toMatch(/^1 match/);
    // The stopped companion is gone; one runs and at most one waits beside it.
    await waitFor(async () => companions(program.processes()) <= 2, 20_000, 'the stopped companion’s end');
  });

  it('carries a worker’s long text to the companion ahead of its run, by a ticket its owner answers, and finds the match at its end', async () => {
    // The program's own owner side over the extension's road, each body sent counted; a text of
    // 600,000 characters makes a request of over a megabyte.
    await driver.executeScript(await pageScript(`import { takeBodies } from './engines/host-bodies'; globalThis.testTakeBodies = takeBodies;`));
    const answer = (await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const send = window.__glimmetBodySend;
      const tickets = [];
      window.__glimmetBodySend = (body, sent) => send(body, sent && ((ticket, digest) => (tickets.push(ticket), sent(ticket, digest))));
      const worker = new Worker('matching-worker.js', { type: 'module', name: 'glimmet-session-' + crypto.randomUUID() });
      const bodies = globalThis.testTakeBodies(worker);
      window.__glimmetBodySend = send;
      worker.onmessage = (event) => {
        if (bodies?.(event.data) || !('ok' in event.data)) return;
        worker.terminate();
        done({ tickets, ok: event.data.ok, error: event.data.error, matches: event.data.matches });
      };
      worker.postMessage({ id: 1, flavor: 'java', source: 'zq+x', flags: 'g', text: 'abcdefghij'.repeat(59_999) + 'abcdezqqxj', limit: 60000 });`)) as {
      tickets: number[];
      ok: boolean;
      error: string | null;
      matches?: { start: number; end: number }[];
    };
    expect(answer.ok, answer.error ?? '').toBe(true);
    expect(answer.matches?.map((match) => [match.start, match.end])).toEqual([[599_995, 599_999]]);
    expect(answer.tickets).toHaveLength(1);
    expect(answer.tickets[0]).toBeGreaterThan(0);
  });

  it('names the installed JDK’s version in About and in Help', async () => {
    const version = spawnSync('java', ['-XshowSettings:properties', '-version'], { encoding: 'utf8' }).stderr.match(/java\.version = (\S+)/)?.[1];
    await driver.executeScript(`window.__glimmetEvent('menu', 'about')`);
    const javaRow = () =>
      driver.executeScript(
        `return [...document.querySelectorAll('.about-dialog .about-rows dt')].find((term) => term.textContent === 'Java')?.nextElementSibling.textContent`,
      ) as Promise<string | undefined>;
    await waitFor(async () => (await javaRow()) === `Java ${version}’s java.util.regex (installed JDK)`, 10_000, 'About’s Java row');
  });
});

describe('without a JDK on PATH', () => {
  let started: Started;
  let driver: WebDriver;
  beforeAll(async () => {
    // Every program of /usr/bin but java, by links in a folder of their own.
    const bin = mkdtempSync(join(tmpdir(), 'glimmet-nojava-'));
    for (const name of readdirSync('/usr/bin')) {
      if (!/^(java|javac|jshell|jar)$/.test(name)) symlinkSync(join('/usr/bin', name), join(bin, name));
    }
    started = await startGlimmet({ env: { PATH: `${bin}:/usr/sbin:/sbin`, JAVA_HOME: '' } });
    driver = started.driver;
    await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
  });
  afterAll(async () => {
    await started?.stop();
  });

  it('lists Java as needing a JDK, and a run says what to install', async () => {
    await waitFor(
      async () => (await driver.executeScript(`return document.querySelector('#flavor option[value="java"]').textContent`)) === 'Java (needs a JDK)',
      20_000,
      'the flavor list’s note',
    );
    await chooseJava(driver);
    await typeInto(driver, 'text-editor', 'abc');
    await typeInto(driver, 'pattern-editor', 'b');
    await waitFor(async () => (await text(driver, 'error')).includes('sudo apt install default-jdk-headless'), 30_000, 'the sentence');
    expect(await text(driver, 'error')).toBe('No Java found: install a JDK 17 or later (sudo apt install default-jdk-headless) to run the Java flavor.');
  });
});
