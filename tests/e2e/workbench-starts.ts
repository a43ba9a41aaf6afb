// Starting the workbench in end-to-end tests: each start waits for the editors, and every
// program a test started is stopped after it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { By, type WebDriver } from 'selenium-webdriver';
import { freshHome, startGlimmet, waitFor, type Started } from './harness';

async function untilEditors(driver: WebDriver): Promise<void> {
  await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
}

/**
 * For one test file whose tests share one program: starts it before them, waits for its editors,
 * then hands its driver to `ready` (which may prepare the page further); stops it after them.
 */
export function workbenchForFile(ready: (driver: WebDriver, started: Started) => void | Promise<void>): void {
  let started: Started | undefined;
  beforeAll(async () => {
    started = await startGlimmet();
    await untilEditors(started.driver);
    await ready(started.driver, started);
  });
  afterAll(async () => {
    await started?.stop();
  });
}

/**
 * For one test file: answers a `start` that starts the program (over `home`, a fresh one by
 * default) and waits for its editors; every program started this way is stopped after each test.
 */
export function workbenchStarts(): (home?: string) => Promise<Started> {
  let running: Started[] = [];
  afterEach(async () => {
    await Promise.all(running.map((s) => s.stop()));
    running = [];
  });
  return async (home) => {
    const started = await startGlimmet({ home });
    running.push(started);
    await untilEditors(started.driver);
    return started;
  };
}

/**
 * Starts the program as it starts again after a session that ended with `folder` open in the Files
 * view and the page state `record`: a first start leaves its own record, which is written over and
 * kept as that start ends. Answers the second start, which the caller stops.
 */
export async function startWithFolderOpen(folder: string, record: Record<string, unknown>): Promise<Started> {
  const home = freshHome();
  mkdirSync(join(home, '.local/state/se.corvel.glimmet'), { recursive: true });
  writeFileSync(join(home, '.local/state/se.corvel.glimmet/file-scope'), `folder\t${folder}\n`);
  const first = await startGlimmet({ home });
  try {
    await waitFor(async () => first.driver.executeScript(`return localStorage.getItem('glimmet:v1') !== null`), 60_000, 'the first record');
    await first.driver.executeScript(`localStorage.setItem('glimmet:v1', arguments[0]);`, JSON.stringify({ ...record, textMode: 'files', folder }));
  } finally {
    await first.stop();
  }
  return startGlimmet({ home });
}
