// Documents in the real program: a project handed on the command line, its Edited state and Save,
// text files refused with their sentence, share links in the address, and the pattern library kept
// in its file across a restart.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createDeflateRaw } from 'node:zlib';
import { By, Key, type WebDriver } from 'selenium-webdriver';
import { afterEach, describe, expect, it } from 'vitest';
import { readProject, writeProject } from '../../files/project';
import { base64UrlEncode, encodeShareLink } from '../../files/share-link';
import { freshHome, glimmetBinary, startGlimmet, waitFor, type Started } from './harness';
import { presets } from '../../workbench/insert/presets';

let running: Started[] = [];
afterEach(async () => {
  await Promise.all(running.map((s) => s.stop()));
  running = [];
});

async function start(options: Parameters<typeof startGlimmet>[0] = {}): Promise<Started> {
  const started = await startGlimmet(options);
  running.push(started);
  await waitFor(async () => (await started.driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
  return started;
}

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;
const pattern = (driver: WebDriver) => script<string>(driver, `return document.querySelector('#pattern-editor .cm-content').textContent`);
const fileLabel = (driver: WebDriver) => script<string>(driver, `return document.getElementById('text-file').textContent`);

function scratch(): string {
  return realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-e2e-docs-')));
}

/** A link of a zero run about `megabytes` MB long once inflated, compressed as the page compresses. */
async function bombLink(megabytes: number): Promise<string> {
  const deflate = createDeflateRaw({ level: 9 });
  const pieces: Buffer[] = [];
  deflate.on('data', (piece: Buffer) => pieces.push(piece));
  const done = new Promise((resolve) => deflate.on('end', resolve));
  const zeros = Buffer.alloc(1 << 20);
  for (let i = 0; i < megabytes; i++) {
    if (!deflate.write(zeros)) await new Promise((resolve) => deflate.once('drain', resolve));
  }
  deflate.end();
  await done;
  return `v1.${base64UrlEncode(Buffer.concat(pieces))}`;
}

describe('projects and text files', () => {
  it('opens a project from the command line, shows Edited after a change, and Ctrl+S writes it', async () => {
    const dir = scratch();
    const file = join(dir, 'work.glimmet');
    writeFileSync(file, writeProject({ workspace: { flavor: 'pcre2', pattern: 'b+', flags: 'g', text: 'abbbc' } }));
    const { driver } = await start({ args: [file] });
    await waitFor(async () => (await pattern(driver)) === 'b+', 15_000, 'the project’s pattern');
    await waitFor(async () => (await driver.getTitle()) === 'work.glimmet', 5_000, 'the project’s title');

    const editor = await driver.findElement(By.css('#pattern-editor .cm-content'));
    await editor.click();
    await editor.sendKeys(Key.END);
    await editor.sendKeys('c');
    await waitFor(async () => (await driver.getTitle()) === '*work.glimmet', 5_000, 'the Edited title');

    await editor.sendKeys(Key.chord(Key.CONTROL, 's'));
    await waitFor(async () => (await driver.getTitle()) === 'work.glimmet', 5_000, 'the saved title');
    const saved = readProject(readFileSync(file, 'utf8'));
    expect(saved.workspace).toMatchObject({ flavor: 'pcre2', pattern: 'b+c', flags: 'g', text: 'abbbc' });
  });

  it('refuses a text file over the cap and one with zero bytes, each with its sentence', async () => {
    const dir = scratch();
    const big = join(dir, 'big.log');
    writeFileSync(big, '');
    truncateSync(big, 52_428_801);
    const binary = join(dir, 'data.bin');
    writeFileSync(binary, Buffer.from([0x61, 0x00, 0x62]));
    const { driver, env } = await start({ args: [big] });
    await waitFor(async () => (await fileLabel(driver)) === 'big.log is 50.0 MB; files up to 50.0 MB can be opened.', 15_000, 'the size sentence');
    // A second start hands its file to the running program and ends.
    spawnSync(glimmetBinary, [binary], { cwd: dir, env, timeout: 20_000 });
    await waitFor(async () => (await fileLabel(driver)) === 'data.bin looks like a binary file, not text.', 15_000, 'the binary sentence');
  });
});

describe('share links', () => {
  it('applies a link in the address once and clears it; a bomb and markup change nothing and the page answers', async () => {
    const { driver } = await start();
    const markup = await encodeShareLink({ flavor: 'pcre2', pattern: '<img src=x onerror=alert(1)>', flags: 'g', text: '<b>x</b>' });
    await script(driver, 'location.hash = arguments[0]', markup);
    await waitFor(async () => (await pattern(driver)) === '<img src=x onerror=alert(1)>', 10_000, 'the link’s pattern');
    expect(await script<string>(driver, 'return location.hash')).toBe('');
    expect(await script<number>(driver, 'return document.querySelectorAll("img[onerror]").length')).toBe(0);

    const bomb = await bombLink(1_450);
    expect(bomb.length).toBeLessThanOrEqual(2_000_000);
    // Every pattern the editor shows from here on: links are applied in the order they come, so the
    // bomb, had it applied, would show before the link after it.
    await script(driver, `window.__patterns = [];
      const content = document.querySelector('#pattern-editor .cm-content');
      new MutationObserver(() => window.__patterns.push(content.textContent)).observe(content, { subtree: true, childList: true, characterData: true });`);
    await script(driver, 'location.hash = arguments[0]', bomb);
    // No link: the pattern stays, and the next link still applies.
    await script(driver, 'location.hash = arguments[0]', await encodeShareLink({ pattern: 'after', flags: '' }));
    await waitFor(async () => (await pattern(driver)) === 'after', 10_000, 'the link after the bomb');
    const shown = await script<string[]>(driver, 'return window.__patterns');
    expect(shown.filter((text) => text !== 'after' && text !== '<img src=x onerror=alert(1)>')).toEqual([]);
  });
});

describe('long share links', () => {
  it('copies a link longer than a text field holds whole, opens one pasted whole, and names each cap it passes', async () => {
    const { driver } = await start();
    // A hundred test cases of 10,000 characters that barely compress: a link of about a million characters.
    const noise = (seed: number) => createHash('sha512').update(String(seed)).digest('base64');
    const cases = Array.from({ length: 100 }, (_, i) => Array.from({ length: 113 }, (_, j) => noise(i * 1000 + j)).join('').slice(0, 10_000));
    await script(driver, 'location.hash = arguments[0]', await encodeShareLink({ pattern: 'shared', flags: '', tests: { match: cases, noMatch: [] } }));
    await waitFor(async () => (await pattern(driver)) === 'shared', 20_000, 'the link’s pattern');

    // What Copy link puts on the clipboard, caught as the page hands it over.
    await script(driver, `window.__copied = null; navigator.clipboard.writeText = async (text) => { window.__copied = text; };`);
    await driver.findElement(By.id('share')).click();
    await waitFor(async () => (await script<string>(driver, 'return document.getElementById("share-note").textContent')) !== '', 20_000, 'the link');
    await driver.findElement(By.id('share-copy')).click();
    await waitFor(async () => (await script<boolean>(driver, 'return window.__copied !== null')), 10_000, 'the copy');
    const copied = await script<string>(driver, 'return window.__copied');
    expect(copied.length).toBeGreaterThan(524_288);
    const note = await script<string>(driver, 'return document.getElementById("share-note").textContent');
    expect(note.startsWith(`${copied.length.toLocaleString('en')} characters.`)).toBe(true);

    // Pasted into Open a link, whole, it opens.
    const paste = (text: string) =>
      // A synthetic paste inserts nothing itself: where the page lets it through, the text is put in as a paste would.
      script(driver, `const data = new DataTransfer(); data.setData('text/plain', arguments[0]);
        const field = document.getElementById('share-open'); field.focus();
        field.value = ''; field.dispatchEvent(new Event('input', { bubbles: true }));
        if (field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))) {
          field.value = arguments[0]; field.dispatchEvent(new Event('input', { bubbles: true }));
        }`, text);
    const openNote = () => script<string>(driver, 'return document.getElementById("share-open-note").textContent');
    const reopened = copied.replace(/#.*/, `#${await encodeShareLink({ pattern: 'pasted', flags: '', tests: { match: cases, noMatch: [] } })}`);
    await paste(reopened);
    await driver.findElement(By.id('share-open-go')).click();
    await waitFor(async () => (await pattern(driver)) === 'pasted', 20_000, 'the pasted link');
    expect(await script<boolean>(driver, 'return document.getElementById("share-dialog").open')).toBe(false);

    // Over each cap, its own sentence, once the dialog has made its own link.
    await driver.findElement(By.id('share')).click();
    await waitFor(async () => (await script<string>(driver, 'return document.getElementById("share-note").textContent')) !== '', 30_000, 'the link again');
    await paste(`#v1.${'A'.repeat(2_000_001)}`);
    await driver.findElement(By.id('share-open-go')).click();
    await waitFor(async () => (await openNote()) !== '', 30_000, 'the note on a link too long');
    expect(await openNote()).toBe('That link can’t be opened: it is longer than 2,000,000 characters, more than Glimmet opens.');
    await paste(`#${await bombLink(5)}`);
    await driver.findElement(By.id('share-open-go')).click();
    await waitFor(async () => (await openNote()).includes('unpacks'), 30_000, 'the note on a bomb');
    expect(await openNote()).toBe('That link can’t be opened: it unpacks to more than 4,000,000 bytes, more than Glimmet opens.');
    await paste('https://example.com/#x');
    await driver.findElement(By.id('share-open-go')).click();
    await waitFor(async () => (await openNote()) === 'That isn’t a Glimmet link.', 30_000, 'the note on no link');
  });
});

describe('the pattern library', () => {
  const libraryFile = (home: string) => join(home, '.local/share/se.corvel.glimmet/library.json');

  /** Saves the workspace under a name, with the Save button or with Enter in the name field. */
  async function savePattern(driver: WebDriver, name: string, by: 'button' | 'enter' = 'button'): Promise<void> {
    await driver.findElement(By.id('tab-library')).click();
    await waitFor(async () => (await driver.findElements(By.css('#library-panel .lib-save'))).length > 0, 5_000, 'the library panel');
    await driver.findElement(By.css('#library-panel .lib-save')).click();
    await driver.findElement(By.id('save-name')).sendKeys(name);
    if (by === 'enter') await driver.findElement(By.id('save-name')).sendKeys(Key.ENTER);
    else await driver.findElement(By.css('#save-dialog button[value="save"]')).click();
  }

  const notes = (driver: WebDriver) => script<string[]>(driver, `return [...document.querySelectorAll('#library-panel .lib-note')].map((e) => e.textContent)`);
  const names = (driver: WebDriver) => script<string[]>(driver, `return [...document.querySelectorAll('#library-panel .lib-name')].map((e) => e.textContent)`);

  it('keeps a saved pattern across a restart', async () => {
    const first = await start();
    await savePattern(first.driver, 'Mine <b>');
    await waitFor(async () => (await names(first.driver)).includes('Mine <b>'), 5_000, 'the saved entry');
    const home = first.home;
    await first.stop();
    const { driver } = await start({ home });
    await driver.findElement(By.id('tab-library')).click();
    await waitFor(async () => (await names(driver)).includes('Mine <b>'), 10_000, 'the entry after a restart');
    expect(JSON.parse(readFileSync(libraryFile(home), 'utf8')).patterns[0].name).toBe('Mine <b>');
  });

  it('saves with Enter in the name field, as with the Save button', async () => {
    const { driver, home } = await start();
    await savePattern(driver, 'Entered', 'enter');
    await waitFor(async () => (await names(driver)).includes('Entered'), 5_000, 'the entry saved with Enter');
    expect(await script<boolean>(driver, `return document.getElementById('save-dialog').open`)).toBe(false);
    expect(JSON.parse(readFileSync(libraryFile(home), 'utf8')).patterns[0].name).toBe('Entered');
  });

  it('with a damaged library file shows none of its entries, refuses to save naming the place, and leaves the file as it was', async () => {
    const home = freshHome();
    mkdirSync(join(home, '.local/share/se.corvel.glimmet'), { recursive: true });
    const bytes = Buffer.from('{"format":"glimmet-library","version":1,"patterns":[{"id":"a","name":"\xff"}]}', 'latin1');
    writeFileSync(libraryFile(home), bytes);
    const sum = () => createHash('sha256').update(readFileSync(libraryFile(home))).digest('hex');
    const before = sum();
    const { driver } = await start({ home });
    await savePattern(driver, 'Will not be kept');
    await waitFor(async () => (await notes(driver)).some((n) => n.startsWith('The library file couldn’t be read (')), 5_000, 'the blocked sentence');
    expect((await notes(driver)).find((n) => n.startsWith('The library file'))).toMatch(/It’s at ~\/\.local\/share\/se\.corvel\.glimmet › library\.json\.$/);
    // Only the built-in presets are listed.
    expect((await names(driver)).filter((name) => !presets.some((preset) => preset.name === name))).toEqual([]);
    expect(sum()).toBe(before);
  });
});

describe('large documents', () => {
  it('parses a large project, share link and library file off the page’s main thread, and saves the project in slices', async () => {
    const home = freshHome();
    const started = await start({ home });
    const { driver, env } = started;
    // Every JSON text the page's main thread parses, by its length; the driver's own parsing of
    // what this test hands to the page is left out.
    await script(driver, `const parse = JSON.parse; window.__largestParse = 0;
      JSON.parse = function (text, ...rest) {
        if (typeof text === 'string' && text.length > window.__largestParse && !/evaluateJavaScriptFunction/.test(new Error().stack)) {
          window.__largestParse = text.length;
        }
        return parse.call(this, text, ...rest);
      };`);
    const largest = () => script<number>(driver, 'return window.__largestParse');
    const textLength = () => script<number>(driver, `return document.querySelector('#text-editor .cm-content').cmTile.root.view.state.doc.length`);
    const prose = (size: number) => Array.from({ length: Math.ceil(size / 60) }, (_, i) => `line ${i} of a large text, read as a whole document\n`).join('').slice(0, size);

    // A project of 8 MB handed over as a second start hands it.
    const dir = scratch();
    const file = join(dir, 'large.glimmet');
    // Its one Latin-1 letter, at the very end, is found by the run: the matching worker holds the
    // whole text as it was written.
    const text = `${prose(8_000_000)}fin é`;
    writeFileSync(file, writeProject({ workspace: { flavor: 'pcre2', pattern: 'é', flags: 'g', text } }));
    spawnSync(glimmetBinary, [file], { env, timeout: 20_000 });
    await waitFor(async () => (await textLength()) === text.length, 60_000, 'the project’s text');
    expect(await pattern(driver)).toBe('é');
    await waitFor(async () => /^1 match · /.test(await script<string>(driver, `return document.getElementById('status').textContent`)), 60_000, 'the run over the project’s text');

    // Edited and saved back: the file is byte for byte what the writer makes of the same state, a
    // timer of the page goes on firing while the bytes are made, and they cross by the extension.
    await script(driver, `document.querySelector('#text-editor .cm-content').cmTile.root.view.dispatch({ changes: { from: 0, insert: 'x' } })`);
    await waitFor(async () => (await driver.getTitle()) === '*large.glimmet', 10_000, 'the Edited title');
    await script(driver, `window.__writes = [];
      const send = window.fetch;
      window.fetch = function (input, init) {
        if (String(input).endsWith('/__ipc/write_file_atomically')) window.__writes.push({ ticket: init.headers['x-glimmet-body'] ?? null, body: init.body ? init.body.length : 0 });
        return send.call(this, input, init);
      };
      window.__ticks = [];
      const tick = () => { window.__ticks.push(performance.now()); if (window.__ticks.length < 5_000) setTimeout(tick, 0); };
      tick();
      window.__saveAsked = performance.now();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));`);
    await waitFor(async () => (await driver.getTitle()) === 'large.glimmet', 60_000, 'the saved title');
    expect(readFileSync(file).equals(Buffer.from(writeProject({ workspace: { flavor: 'pcre2', pattern: 'é', flags: 'g', text: `x${text}` } })))).toBe(true);
    const ticksWhileMade = await script<number>(driver, `const made = performance.getEntriesByName('glimmet: save written').at(-1).startTime;
      return window.__ticks.filter((at) => at > window.__saveAsked && at < made).length;`);
    expect(ticksWhileMade).toBeGreaterThan(1);
    // The bytes went to the host as a body sent ahead, named by its ticket, not in the request.
    expect(await script<{ ticket: string | null; body: number }[]>(driver, 'return window.__writes')).toEqual([{ ticket: expect.stringMatching(/^[1-9][0-9]*$/), body: 0 }]);

    // A link of a 3 MB text in the address.
    const linked = prose(3_000_000).replaceAll('line', 'link');
    await script(driver, 'location.hash = arguments[0]', await encodeShareLink({ pattern: 'linked', flags: '', text: linked }));
    await waitFor(async () => (await pattern(driver)) === 'linked', 60_000, 'the link’s pattern');
    expect(await textLength()).toBe(linked.length);

    // A library file of 5 MB that another session saved meanwhile: read again before a save.
    const patterns = Array.from({ length: 1_000 }, (_, i) => ({ id: `other:${i}`, name: `From elsewhere ${i}`, pattern: 'x', flags: '', sample: prose(5_000) }));
    writeFileSync(join(home, '.local/share/se.corvel.glimmet/library.json'), JSON.stringify({ format: 'glimmet-library', version: 1, patterns }, null, 2));
    await driver.findElement(By.id('tab-library')).click();
    await waitFor(async () => (await driver.findElements(By.css('#library-panel .lib-save'))).length > 0, 5_000, 'the library panel');
    await driver.findElement(By.css('#library-panel .lib-save')).click();
    await driver.findElement(By.id('save-name')).sendKeys('Saved here');
    await driver.findElement(By.css('#save-dialog button[value="save"]')).click();
    await waitFor(async () => {
      const names = await script<string[]>(driver, `return [...document.querySelectorAll('#library-panel .lib-name')].map((e) => e.textContent)`);
      return names.includes('Saved here') && names.includes('From elsewhere 0');
    }, 60_000, 'the entries of both sessions');

    // Nothing as large as any of them was parsed on the main thread.
    expect(await largest()).toBeLessThan(100_000);
  });
});
