// The window's menu bar, over the probe page: the page sends a menu, and a chosen item (here by
// its key) reaches the page once, while the key itself does not.
import { execFileSync } from 'node:child_process';
import { By } from 'selenium-webdriver';
import { afterEach, describe, expect, it } from 'vitest';
import { invokeCommand, probeBinary, startGlimmet, waitFor, type Started } from './harness';
import { editorText, typeInto } from './workbench-page';

let running: Started[] = [];
afterEach(async () => {
  await Promise.all(running.map((s) => s.stop()));
  running = [];
});

async function start(options: Parameters<typeof startGlimmet>[0] = {}): Promise<Started> {
  const started = await startGlimmet(options);
  running.push(started);
  return started;
}

/**
 * Presses keys as a person would: through the X server (WebDriver's keys go to the web view
 * directly, past the window and its menu bar).
 */
async function pressKeys(s: Started, ...keys: string[]): Promise<void> {
  const window = await windowOf(s);
  execFileSync('xdotool', ['windowfocus', '--sync', window]);
  execFileSync('xdotool', ['key', '--clearmodifiers', ...keys]);
}

/** The X window of the program, found by its title as a window manager would. */
async function windowOf(s: Started): Promise<string> {
  const title = await s.driver.getTitle();
  return execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8' })
    .trim()
    .split('\n')[0];
}

/**
 * The mean brightness (0 dark to 1 white) of the window's top `rows` pixel rows, read from the X
 * server's own picture of the window (`xwd`), so what GTK drew rather than what the page asked.
 */
function topRowsBrightness(window: string, rows: number): number {
  const dump = execFileSync('xwd', ['-id', window, '-silent'], { maxBuffer: 64 << 20 });
  const field = (index: number) => dump.readUInt32BE(index * 4);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] = [
    field(0), field(4), field(5), field(7), field(11), field(12), field(19),
  ];
  if (bitsPerPixel !== 32) throw new Error(`xwd gave ${bitsPerPixel} bits a pixel; this reader takes 32`);
  const masks = [field(15), field(16), field(17)];
  const pixels = headerSize + colours * 12;
  let sum = 0;
  const shown = Math.min(rows, height);
  for (let y = 0; y < shown; y++) {
    for (let x = 0; x < width; x++) {
      const at = pixels + y * bytesPerLine + x * 4;
      const value = byteOrder === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at);
      for (const mask of masks) sum += (value & mask) / mask;
    }
  }
  return sum / (3 * width * shown);
}

async function probe(s: Started, what: 'probeEvents' | 'probeKeys'): Promise<unknown[]> {
  return (await s.driver.executeScript(`return window.${what}`)) as unknown[];
}

const menu = [
  {
    label: '_File',
    items: [
      { label: 'New', action: 'startOver', accelerator: 'CmdOrCtrl+N' },
      { label: 'Open Recent', items: [], recent: true },
      { predefined: 'Quit' },
    ],
  },
  { label: '_Edit', items: [{ predefined: 'Cut' }, { predefined: 'SelectAll' }] },
];

describe('menu bar', () => {
  it('hands the page an item chosen by its key once, and the key not at all', async () => {
    const s = await start({ binary: probeBinary });
    expect(await invokeCommand(s.driver, 'set_menu', { menu })).toEqual({ status: 200, body: 'null' });
    await waitFor(async () => (await s.driver.getTitle()) === 'Glimmet probe', 10000, 'the title');
    // A key the menu shows but does not bind (Select All) still reaches the page.
    await pressKeys(s, 'ctrl+n', 'ctrl+a');
    const menuEvents = async () => (await probe(s, 'probeEvents')).filter((e) => (e as { name: string }).name === 'menu');
    await waitFor(async () => (await probe(s, 'probeKeys')).includes('Ctrl+a'), 30000, 'Ctrl+A in the page');
    await waitFor(async () => (await menuEvents()).length > 0, 30000, 'the menu event');
    expect(await menuEvents()).toEqual([{ name: 'menu', payload: 'startOver' }]);
    expect((await probe(s, 'probeKeys')).filter((k) => k === 'Ctrl+n')).toEqual([]);
  });
});

describe('menu bar of the workbench', () => {
  /** Whether the menu bar is in place: it then takes its height of the window from the page. */
  const menuSent = (s: Started) => s.driver.executeScript(`return innerHeight < outerHeight`) as Promise<boolean>;
  const folded = (s: Started) =>
    s.driver.executeScript(`return document.querySelector('.workspace').classList.contains('side-hidden')`) as Promise<boolean>;

  it('folds the side panel once for one Ctrl+\\, and Ctrl+Q keeps the edit typed just before', async () => {
    const s = await start();
    await waitFor(() => menuSent(s), 60000, 'the menu bar');
    expect(await folded(s)).toBe(false);
    // Were the key handled by both the menu and the page, the panel would fold and unfold again.
    await pressKeys(s, 'ctrl+backslash', 'ctrl+g');
    await waitFor(() => folded(s), 30000, 'the panel to fold');
    await pressKeys(s, 'ctrl+g');
    expect(await folded(s)).toBe(true);

    // A key typed, then at once Quit: well inside the page's 300 ms wait before it saves.
    await typeInto(s.driver, 'pattern-editor', 'kept\\d');
    await pressKeys(s, 'plus', 'ctrl+q');
    await waitFor(async () => (await s.driver.getTitle().then(() => false, () => true)), 30000, 'the window to close');
    // Until the program has ended, a new start would hand itself over to it.
    await s.stop();
    const again = await start({ home: s.home });
    expect(await editorText(again.driver, 'pattern-editor')).toBe('kept\\d+');
  });

  it('undoes and redoes from the Edit menu in the focused editor, and in a focused text field', async () => {
    const s = await start();
    await waitFor(() => menuSent(s), 60000, 'the menu bar');
    const pattern = () => editorText(s.driver, 'pattern-editor');
    await typeInto(s.driver, 'pattern-editor', 'abc');
    await waitFor(async () => (await pattern()) === 'abc', 30000, 'the typed pattern');
    // Alt+E opens the Edit menu on its first row, Undo; Redo is the row below.
    await pressKeys(s, 'alt+e', 'Return');
    await waitFor(async () => (await pattern()) !== 'abc', 30000, 'the pattern undone');
    await pressKeys(s, 'alt+e', 'Down', 'Return');
    await waitFor(async () => (await pattern()) === 'abc', 30000, 'the pattern redone');

    await s.driver.executeScript(`document.getElementById('save-dialog').showModal(); document.getElementById('save-name').focus()`);
    // The name is typed through the web view's own queue: on a loaded machine the X server's first
    // key press just after the menu's keyboard grab ends can miss the page (its release arrives, its
    // press never does), and the menu, not typing, is what this test is about.
    await s.driver.findElement(By.id('save-name')).sendKeys('dates');
    const field = () => s.driver.executeScript(`return document.getElementById('save-name').value`) as Promise<string>;
    await waitFor(async () => (await field()) === 'dates', 30000, 'the typed name');
    await pressKeys(s, 'alt+e', 'Return');
    await waitFor(async () => (await field()) === '', 30000, 'the name undone');
    expect(await pattern()).toBe('abc');
  });

  it('draws the bar dark in the dark theme and light again in the light one, as the X server shows it', async () => {
    const s = await start();
    await waitFor(() => menuSent(s), 60000, 'the menu bar');
    const window = await windowOf(s);
    const barRows = (await s.driver.executeScript('return outerHeight - innerHeight')) as number;
    const chooseTheme = async (label: string) => {
      const current = () => s.driver.executeScript(`return document.getElementById('theme').getAttribute('aria-label')`);
      for (let clicks = 0; (await current()) !== label; clicks++) {
        if (clicks === 3) throw new Error(`the theme button never showed "${label}"`);
        await s.driver.executeScript(`document.getElementById('theme').click()`);
      }
    };
    await chooseTheme('Theme: dark');
    await waitFor(async () => topRowsBrightness(window, barRows) < 0.35, 30000, 'the bar drawn dark');
    await chooseTheme('Theme: light');
    await waitFor(async () => topRowsBrightness(window, barRows) > 0.5, 30000, 'the bar drawn light');
  });
});
