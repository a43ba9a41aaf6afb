// One pattern in every engine, in the real program: Compare groups the engines by what they found
// and lists those that can't run it with their own sentence; the Benchmark times the pattern with
// the engines' own figures; the Chain runs a replace and an extract step, and its "Use as text" is
// one edit that Ctrl+Z takes back.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { packMissingMessage } from '../../engines/hosted/pack-import';
import { engineLoaders, type EngineKey } from '../../engines/loaders';
import { untilSettled, waitFor } from './harness';
import { workbenchForFile } from './workbench-starts';
import { chooseFlavor, editorText, typeInto } from './workbench-page';

let driver: WebDriver;
workbenchForFile((shared) => {
  driver = shared;
});

const script = <T>(code: string, ...args: unknown[]) => driver.executeScript(code, ...args) as Promise<T>;
const click = (selector: string) => script<void>(`document.querySelector(arguments[0]).click()`, selector);

/** The engines this build leaves out, by the sentence their loader answers. */
// The .NET pack is built where the build machine has the .NET SDK, and the java flavor runs on an
// installed JDK: each says why it can't run only where it is missing.
const dotnetBuilt = existsSync(new URL('../../build/host/engines/dotnet/dotnet.js', import.meta.url).pathname);
const jdkInstalled = spawnSync('java', ['-version']).status === 0;
const absentNames = (Object.keys(engineLoaders) as EngineKey[]).filter((key) => engineLoaders[key].absent).map((key) => engineLoaders[key].name);

describe('Compare, Benchmark and Chain in the program', () => {
  it('groups JavaScript with PCRE2 and lists the engines that can’t run it with their sentence', async () => {
    await typeInto(driver, 'text-editor', 'a1 b22 c333');
    await typeInto(driver, 'pattern-editor', '[a-c]\\d+');
    // The pattern's own run shown first: Compare's "as here" is the flavor's run of the same.
    await untilSettled(driver, 'the run of [a-c]\\d+');
    await click('#tab-compare');
    // The panel is made once its code has loaded, which may be after the click.
    await waitFor(async () => /^24 engines/.test(await script<string>(`return document.querySelector('.compare-status')?.textContent ?? ''`)), 240_000, 'every engine');
    const view = await script<{ same: string[]; title: string; failed: string[]; pending: number }>(`
      const root = document.getElementById('compare-panel');
      const same = root.querySelector('.compare-group.same');
      return {
        same: [...same.querySelectorAll('.compare-flavor')].map((b) => b.textContent),
        title: same.querySelector('h3').textContent,
        failed: [...root.querySelectorAll('.compare-errors li')].map((li) => li.textContent),
        pending: root.querySelectorAll('.compare-group.pending').length,
      };`);
    expect(view.same).toEqual(expect.arrayContaining(['JavaScript', 'PCRE2']));
    expect(view.title).toBe('3 matches, as here');
    expect(view.pending).toBe(0);
    // Exactly the engines this build leaves out say so, each with its own sentence.
    const notBuilt = view.failed.filter((line) => line.endsWith('isn’t part of this build.'));
    const named = notBuilt.map((line) => /The (.+) engine isn’t part of this build\.$/.exec(line)![1]);
    expect([...new Set(named)].sort()).toEqual([...absentNames].sort());
    // The hosted engines whose packs this build lacks say so and where the pack would go, rather
    // than the web view's "Importing a module script failed."
    if (dotnetBuilt) expect(view.failed.filter((line) => line.startsWith('.NET '))).toEqual([]);
    else expect(view.failed).toContain(`.NET ${packMissingMessage('.NET', 'dotnet')}`);
    const java = view.failed.find((line) => line.startsWith('Java '));
    if (jdkInstalled) expect(java).toBeUndefined();
    else expect(java).toMatch(/^Java /);
  });

  it('times the pattern in every engine, with a fastest row and failed cells for engines left out', async () => {
    await click('.compare-benchmark');
    await waitFor(async () => await script<boolean>(`return document.getElementById('benchmark-dialog').open`), 5_000, 'the dialog');
    await script<void>(`
      const scope = document.querySelector('.benchmark-scope');
      scope.value = 'written';
      scope.dispatchEvent(new Event('change'));`);
    await script<void>(`[...document.querySelectorAll('#benchmark-dialog .dialog-buttons button')].find((b) => b.textContent === 'Run').click()`);
    await waitFor(
      async () => /^\d+ runs on /.test(await script<string>(`return document.querySelector('.benchmark-status').textContent`)),
      300_000,
      'every cell',
    );
    const table = await script<{ fastest: number; times: string[]; errors: string[] }>(`
      const root = document.getElementById('benchmark-dialog');
      return {
        fastest: root.querySelectorAll('tr.fastest').length,
        times: [...root.querySelectorAll('.benchmark-time')].map((e) => e.textContent),
        errors: [...root.querySelectorAll('tr.failed .benchmark-error')].map((e) => e.textContent),
      };`);
    expect(table.fastest).toBeGreaterThanOrEqual(1);
    expect(table.times.length).toBeGreaterThanOrEqual(2);
    for (const time of table.times) expect(time).toMatch(/^(< )?[\d.,]+ (µs|ms|s)$/);
    for (const name of absentNames) expect(table.errors).toContain(`The ${name} engine isn’t part of this build.`);
    if (dotnetBuilt) expect(table.errors).not.toContain(packMissingMessage('.NET', 'dotnet'));
    else expect(table.errors).toContain(packMissingMessage('.NET', 'dotnet'));
    if (jdkInstalled) {
      // Java's companion times its runs to the microsecond: its figure is told and ranked like the others'.
      const java = await script<{ time: string; relative: string }>(`
        const row = [...document.querySelectorAll('#benchmark-dialog tbody tr')].find((r) => r.cells[0].textContent === 'Java');
        return { time: row.querySelector('.benchmark-time').textContent, relative: row.querySelector('.benchmark-relative').textContent };`);
      expect(java.time).toMatch(/^[\d.,]+ (µs|ms|s)$/);
      expect(java.relative).toMatch(/^(fastest|×[\d.]+)$/);
    }
    await script<void>(`document.getElementById('benchmark-dialog').close()`);
  });

  it('chains a replace and an extract step, and takes back “Use as text” with Ctrl+Z', async () => {
    await typeInto(driver, 'text-editor', 'a1 b22 c333');
    await typeInto(driver, 'pattern-editor', 'b');
    await click('#tab-chain');
    await waitFor(async () => await script<boolean>(`return document.querySelector('.chain-add button') !== null`), 10_000, 'the chain panel');
    await click('.chain-add button:nth-child(1)');
    await click('.chain-add button:nth-child(2)');
    const fill = async (index: number, field: string, value: string) => {
      const input = (await driver.findElements(By.css(`.chain-input.${field}`)))[index];
      await input.sendKeys(value);
    };
    await fill(0, 'pattern', '\\d');
    await fill(0, 'replacement', '#');
    await fill(1, 'pattern', '#+');
    const output = () => script<string>(`return document.querySelector('.chain-output').value`);
    await waitFor(async () => (await output()) === '#\n##\n###\n', 20_000, 'the chain’s output');
    expect(await script<string[]>(`return [...document.querySelectorAll('.chain-status')].map((e) => e.textContent)`)).toEqual([
      '6 replacements',
      '3 matches kept',
    ]);
    await click('.chain-out-head .copy-button:nth-of-type(2)');
    await waitFor(async () => (await editorText(driver, 'text-editor')).startsWith('#'), 10_000, 'the output as text');
    const content = await driver.findElement(By.css('#text-editor .cm-content'));
    await content.click();
    await content.sendKeys(Key.chord(Key.CONTROL, 'z'));
    await waitFor(async () => (await editorText(driver, 'text-editor')) === 'a1 b22 c333', 10_000, 'the old text back');
  });

  it('stops at a replace step whose replacement the engine refuses, with the engine’s words', async () => {
    await chooseFlavor(driver, 'pcre2');
    await untilSettled(driver, 'the PCRE2 run');
    await script<void>(
      `const input = document.querySelectorAll('.chain-input.replacement')[0];
      input.value = arguments[0];
      input.dispatchEvent(new Event('input', { bubbles: true }));`,
      '${9}',
    );
    const shown = () =>
      script<{ statuses: string[]; error: boolean; output: string; count: string }>(`return {
        statuses: [...document.querySelectorAll('.chain-status')].map((e) => e.textContent),
        error: document.querySelector('.chain-status').classList.contains('error'),
        output: document.querySelector('.chain-output').value,
        count: document.querySelector('.chain-out-count').textContent,
      }`);
    // The refusal, and the step after it and the output as the refusal leaves them, in one look.
    const refused = (await waitFor(async () => {
      const now = await shown();
      return now.statuses[0].startsWith('Replacement: ') && now.count === 'A step can’t run' ? now : null;
    }, 20_000, 'PCRE2’s refusal'))!;
    expect(refused).toEqual({ statuses: [expect.stringMatching(/^Replacement: /), ''], error: true, output: '', count: 'A step can’t run' });
  });
});
