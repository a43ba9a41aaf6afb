// A hit in the Files view in the real program, in Replace mode: clicked, its file opens in the text
// at the hit and the result below shows the hit's replacement, scrolled to and marked; coming back
// to the Files view shows the list as it was, without searching the folder again.
import { mkdirSync, mkdtempSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { WebDriver } from 'selenium-webdriver';
import { afterEach, describe, expect, it } from 'vitest';
import { saveShot, waitFor, type Started } from './harness';
import { startWithFolderOpen } from './workbench-starts';

let running: Started[] = [];
afterEach(async () => {
  await Promise.all(running.map((s) => s.stop()));
  running = [];
});

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;

describe('a hit opened from the Files view', () => {
  it('is scrolled to and marked in the result, and the list stands as it was on the way back', async () => {
    const folder = realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-e2e-hit-')));
    // Ten files of 400 lines; the hit in each is far down, at line 300.
    for (let f = 0; f < 10; f++) {
      const lines = Array.from({ length: 400 }, (_, i) => (i === 299 ? `status half-installed pkg${f}` : `status installed other${i}`));
      writeFileSync(join(folder, `log${f}.txt`), lines.join('\n') + '\n');
    }
    const again = await startWithFolderOpen(folder, { flavor: 'javascript', pattern: 'status (half-\\w+)', flags: 'g', replace: true, replacement: '#define $1' });
    running.push(again);
    const { driver } = again;
    const summary = () => script<string>(driver, `return document.querySelector('#files-view .files-status').textContent`);
    await waitFor(async () => /^10 matches in 10 files/.test(await summary()), 120_000, `the folder's summary (last: ${await summary().catch(() => '?')})`);
    // The time shown is settled in the frame after the list is drawn.
    await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
    const before = await summary();
    await script(driver, `
      window.__statuses = [];
      const status = document.querySelector('#files-view .files-status');
      new MutationObserver(() => window.__statuses.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
      document.querySelectorAll('#files-view .files-line')[3].click();`);
    // The result shows the hit's replacement, scrolled into sight and marked.
    const marked = () =>
      script<{ mark: string; scrolled: number; line: string } | null>(driver, `
        const mark = document.querySelector('#result-editor .m-current');
        if (!mark || document.getElementById('result-pane').hidden) return null;
        const scroller = document.querySelector('#result-editor .cm-scroller');
        const box = scroller.getBoundingClientRect();
        const at = mark.getBoundingClientRect();
        if (at.top < box.top || at.bottom > box.bottom) return null;
        return { mark: mark.textContent, scrolled: scroller.scrollTop, line: mark.closest('.cm-line').textContent };`);
    const seen = await waitFor(marked, 30_000, 'the hit marked in sight in the result');
    expect(seen!.mark).toBe('#define half-installed');
    expect(seen!.line).toMatch(/^#define half-installed pkg\d$/);
    expect(seen!.scrolled).toBeGreaterThan(0);
    await saveShot(driver, 'files-hit-result');

    // Back to the Files view: the list as it was, and no search.
    await script(driver, `document.getElementById('mode-files').click();`);
    await waitFor(async () => script<boolean>(driver, `return !document.getElementById('files-view').hidden`), 10_000, 'the Files view');
    await script(driver, `return new Promise((done) => setTimeout(done, 1500));`);
    expect(await summary()).toBe(before);
    expect(await script<string[]>(driver, `return window.__statuses.filter((s) => s.startsWith('Searching'))`)).toEqual([]);
  }, 300_000);
});
