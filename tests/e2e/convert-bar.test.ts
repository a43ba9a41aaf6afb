// Switching flavor in the program: the convert bar offers, applies or stays away as the setting
// says, Ctrl+Z takes an applied conversion back, the dialect select remembers the dialect last
// used with an engine, between JavaScript and PCRE2 the bar finds a string they disagree on, and
// a pattern written for Vim reaches Lua through three rewrites.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { saveShot, startGlimmet, untilSettled, waitFor, type Started } from './harness';

let started: Started;
let driver: WebDriver;

async function editorsReady() {
  await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
}

beforeAll(async () => {
  started = await startGlimmet();
  driver = started.driver;
  await editorsReady();
});
afterAll(async () => {
  await started?.stop();
});

const text = async (id: string) =>
  (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).textContent`)) as string;
const hidden = async (id: string) => (await driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).hidden`)) as boolean;
const pattern = async () => (await driver.executeScript(`return document.querySelector('#pattern-editor .cm-content').textContent`)) as string;

async function choose(select: 'flavor' | 'dialect', value: string) {
  await driver.executeScript(`
    const select = document.getElementById(${JSON.stringify(select)});
    select.value = ${JSON.stringify(value)};
    select.dispatchEvent(new Event('change', { bubbles: true }));`);
}

async function typePattern(value: string) {
  const content = await driver.findElement(By.css('#pattern-editor .cm-content'));
  await content.click();
  await content.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await content.sendKeys(value);
  await waitFor(async () => (await pattern()) === value, 5_000, 'the typed pattern');
}

/** The bar's notes once they give an example. */
const exampleNotes = () =>
  waitFor(
    async () => {
      const line = await text('convert-notes');
      return line.includes('For example, on ') ? line : '';
    },
    30_000,
    'an example',
  );

async function useSetting(flavorSwitch: 'offer' | 'convert' | 'keep') {
  await driver.executeScript(`localStorage.setItem('glimmet:settings', JSON.stringify({ flavorSwitch: ${JSON.stringify(flavorSwitch)} }))`);
  await driver.navigate().refresh();
  await editorsReady();
}

describe('the flavor switch and the convert bar', () => {
  it('offers the conversion, and Keep leaves the pattern written for the first flavor', async () => {
    await useSetting('offer');
    await choose('flavor', 'javascript');
    await typePattern('\\u0041.b');
    await choose('flavor', 'posix-ere');
    // Right after start the conversion code may still be on its way; the offer follows it.
    await waitFor(async () => !(await hidden('convert-bar')), 5_000, 'the convert bar');
    expect(await text('convert-title')).toBe('Written for JavaScript? In POSIX ERE it would be:');
    expect(await text('convert-pattern')).toBe('A.b  (gm)');
    expect(await text('convert-apply')).toBe('Convert');
    await driver.findElement(By.id('convert-keep')).click();
    expect(await hidden('convert-bar')).toBe(true);
    await choose('flavor', 'go');
    expect(await text('convert-title')).toBe('Written for JavaScript? In Go it would be:');
    expect(await pattern()).toBe('\\u0041.b');
  });

  it('converts at once with "convert", and Ctrl+Z gives the pattern back', async () => {
    await useSetting('convert');
    await choose('flavor', 'pcre2');
    await typePattern('\\Aa++');
    await choose('flavor', 'javascript');
    await waitFor(async () => (await pattern()) === '^a+', 5_000, 'the converted pattern');
    await waitFor(async () => !(await hidden('convert-bar')), 5_000, 'the notes');
    expect(await text('convert-title')).toBe('Converted to JavaScript, with these differences:');
    expect(await text('convert-notes')).toContain('JavaScript has no possessive quantifiers like ++, so they become greedy ones');
    const content = await driver.findElement(By.css('#pattern-editor .cm-content'));
    await content.sendKeys(Key.chord(Key.CONTROL, 'z'));
    await waitFor(async () => (await pattern()) === '\\Aa++', 5_000, 'the pattern back');
  });

  it('stays away with "keep"', async () => {
    await useSetting('keep');
    await choose('flavor', 'javascript');
    await typePattern('a++');
    await choose('flavor', 'pcre2');
    expect(await hidden('convert-bar')).toBe(true);
    expect(await pattern()).toBe('a++');
  });

  it('offers Vim to Lua, three rewrites through PCRE2 and JavaScript, with its notes, and Convert applies it', async () => {
    await useSetting('offer');
    await choose('flavor', 'vim');
    await typePattern('^a\\d\\+');
    await choose('flavor', 'lua');
    await waitFor(async () => !(await hidden('convert-bar')), 5_000, 'the convert bar');
    expect(await text('convert-title')).toBe('Written for Vim? In Lua it would be:');
    expect(await text('convert-pattern')).toMatch(/^\^a%d\+/);
    expect(await text('convert-notes')).toContain('Lua has no multiline mode: ^ and $ are the text’s start and end only');
    await driver.findElement(By.id('convert-apply')).click();
    await waitFor(async () => (await pattern()) === '^a%d+', 5_000, 'the converted pattern');
  });

  it('remembers the dialect last used with an engine', async () => {
    await useSetting('keep');
    await choose('flavor', 'cpp-ecmascript');
    expect(await hidden('dialect')).toBe(false);
    await choose('dialect', 'cpp-grep');
    await choose('flavor', 'javascript');
    expect(await hidden('dialect')).toBe(true);
    await choose('flavor', 'cpp-ecmascript');
    const dialect = (await driver.executeScript(`return document.getElementById('dialect').value`)) as string;
    expect(dialect).toBe('cpp-grep');
    expect((await driver.executeScript(`return document.getElementById('flavor').value`)) as string).toBe('cpp-ecmascript');
  });

  it('shows a string on which PCRE2 and JavaScript differ', async () => {
    await useSetting('offer');
    await choose('flavor', 'pcre2');
    await typePattern('a.b');
    await choose('flavor', 'javascript');
    // The offer comes once the conversion's code has loaded, which may be after the switch.
    const title = 'It reads the same in JavaScript, with these differences:';
    await waitFor(async () => !(await hidden('convert-bar')) && (await text('convert-title')) === title, 15_000, `the offer "${title}"`);
    const example = await exampleNotes();
    expect(example).toMatch(/For example, on “a.+b”: PCRE2 finds “a.+b”, JavaScript nothing\. Add to the text/);
  });

  it('shows what a replacement that loses its group references makes in Swift*, never calling it a corner case', async () => {
    await useSetting('offer');
    await choose('flavor', 'pcre2');
    const replacing = async () => (await driver.executeScript(`return document.getElementById('replace-toggle').getAttribute('aria-pressed')`)) === 'true';
    if (!(await replacing())) await driver.findElement(By.id('replace-toggle')).click();
    await waitFor(replacing, 5_000, 'Replace mode');
    await driver.executeScript(`const view = document.querySelector('#replace-editor .cm-content').cmTile.root.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: '<$1>' } });`);
    await typePattern('(\\d)');
    // Every text the example's line shows from the switch on.
    await driver.executeScript(`window.__witnessSeen = [];
      const notes = document.getElementById('convert-notes');
      new MutationObserver(() => { const item = notes.querySelector('.witness'); if (item) window.__witnessSeen.push(item.textContent); })
        .observe(notes, { subtree: true, childList: true, characterData: true });`);
    await choose('flavor', 'swift');
    const example = await exampleNotes();
    expect(example).toContain('Swift’s replacing(_:with:) puts its text in as it is');
    expect(example).toMatch(/For example, on “[^”]*\d[^”]*”: PCRE2 makes “[^”]*<\d>[^”]*”, Swift\* “[^”\d]*<>[^”\d]*”\. Add to the text/);
    const seen = (await driver.executeScript('return window.__witnessSeen')) as string[];
    expect(seen.filter((line) => line.includes('corner case'))).toEqual([]);
    await saveShot(driver, '1600x1000-convert-bar-swift-replacement');
  });

  it('never says Python is still loading once Python has run: the example comes when the search’s own copy is in', async () => {
    await useSetting('offer');
    await choose('flavor', 'python');
    await typePattern('a.b');
    // Python's engine has loaded in the workbench and answered the pattern.
    await untilSettled(driver, 'Python’s run of the pattern', 120_000);
    expect(await text('status')).toMatch(/^\d+ match(es)? · /);
    await driver.executeScript(`window.__witnessSeen = [];
      const notes = document.getElementById('convert-notes');
      new MutationObserver(() => { const item = notes.querySelector('.witness'); if (item) window.__witnessSeen.push(item.textContent); })
        .observe(notes, { subtree: true, childList: true, characterData: true });`);
    await choose('flavor', 'javascript');
    const example = await waitFor(
      async () => {
        const line = await text('convert-notes');
        return line.includes('For example, on ') ? line : '';
      },
      120_000,
      'an example',
    );
    expect(example).toMatch(/For example, on “a.+b”: Python finds “a.+b”, JavaScript nothing\. Add to the text/);
    const seen = (await driver.executeScript('return window.__witnessSeen')) as string[];
    expect(seen.filter((line) => line.includes('still loading'))).toEqual([]);
  });
});
