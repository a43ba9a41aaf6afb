// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { codeSpans, createHelpDialog, helpTopics, renderBlock, versionText } from './help';

const desktop = { desktop: true, jsEngine: 'JavaScriptCore', versions: { pcre2: '10.42', emacs: '28.2' } };

describe('code spans', () => {
  const cases: [string, string, string][] = [
    // text, then the spans as [code] and plain runs as they stand
    ['a `b` c', 'a [b] c', 'one backtick opens and closes'],
    ['a lone ` stays', 'a lone ` stays', 'a backtick that opens no span'],
    ['`` \\` ``', '[\\`]', 'two backticks around spaces show a backtick'],
    ['``a`b``', '[a`b]', 'a shorter run inside a span is its text'],
    ['`a``', '`a``', 'a run of another length does not close'],
    ['``', '``', 'an empty span is no span'],
    ['`a\nb`', '`a\nb`', 'no line break in a span'],
    ['`` a ``', '[a]', 'one space off each end'],
    ['` a `', '[ a ]', 'single backticks keep their spaces'],
  ];
  it.each(cases)('%j → %j (%s)', (text, expected) => {
    expect(codeSpans(text).map((part) => (part.code ? `[${part.text}]` : part.text)).join('')).toBe(expected);
  });
});

describe('the key table', () => {
  const keys = helpTopics(desktop).find((topic) => topic.id === 'keys')!.blocks[0];
  const rows = (mac: boolean) =>
    [...renderBlock(keys, mac).querySelectorAll('tr')].map((row) =>
      [...row.cells[0].querySelectorAll('kbd')].map((kbd) => kbd.textContent).join(' | '),
    );

  it('names Ctrl, Alt and Shift outside the Mac, each chord in a key of its own', () => {
    const shown = rows(false);
    for (const expected of ['Ctrl+Shift+O', 'Ctrl+Alt+O', 'Ctrl+Space', 'Alt+↑ | Alt+↓', 'Ctrl+G | Ctrl+Shift+G', 'Ctrl+,', 'Ctrl+\\', 'F1', 'Esc']) {
      expect(shown).toContain(expected);
    }
  });

  it('keeps the glyphs on a Mac', () => {
    expect(rows(true)).toEqual(expect.arrayContaining(['⇧⌘O', '⌥⌘O', '⌃Space', '⌥↑ | ⌥↓']));
  });
});

describe('the topics', () => {
  it('are the fourteen, about just before keys, with the version and the engines of this build', () => {
    const topics = helpTopics(desktop);
    expect(topics.map((topic) => topic.id)).toEqual([
      'start', 'pattern', 'flavors', 'javascript-engine', 'emacs-star', 'vbscript-star', 'replace', 'side', 'files',
      'collect', 'share', 'settings', 'about', 'keys',
    ]);
    const about = topics.find((topic) => topic.id === 'about')!;
    expect(about.blocks[0]).toBe(`Glimmet ${versionText}.`);
    expect(about.blocks[1]).toBe(
      'Regular expression engines: PCRE2 10.42, each compiled to WebAssembly; Emacs*, Glimmet’s own engine for Emacs’s ' +
        'regular expressions, checked against Emacs 28.2; VBScript*, Glimmet’s own engine for VBScript.RegExp, checked against ' +
        'Windows’ own; JavaScript runs in the system’s WebKit, JavaScriptCore.',
    );
  });

  it('speak of this platform: WebKitGTK’s engine and Settings in the Edit menu', () => {
    const text = JSON.stringify(helpTopics(desktop));
    expect(text).toContain('JavaScriptCore, in WebKitGTK');
    expect(text).toContain('Edit → Settings… (⌘,)');
    expect(text).not.toMatch(/V8|Windows’ own engine|Explorer/);
    // The desktop program hides the page's gear: Help names only the way in it has.
    expect(text).not.toMatch(/gear|on the web/);
    expect(JSON.stringify(helpTopics({ ...desktop, desktop: false }))).toContain('gear button');
  });
});

describe('what the program does, as Help says it', () => {
  const topic = (id: string, context: Parameters<typeof helpTopics>[0]) =>
    JSON.stringify(helpTopics(context).find((t) => t.id === id)!.blocks);

  it('speaks of no web version, and of no update check or setting where the build has none', () => {
    const text = JSON.stringify(helpTopics(desktop));
    expect(text).not.toMatch(/web version|the page says/);
    expect(topic('about', desktop)).toContain('This build never looks for new versions');
    expect(topic('about', desktop)).not.toMatch(/maker’s site|Settings/);
    expect(topic('settings', desktop)).not.toMatch(/new version/);
  });

  it('names the update check and its setting where the build has them', () => {
    const offered = { ...desktop, updates: true };
    expect(topic('about', offered)).toContain('asks the maker’s site only whether there is a new version; Settings → General → Updates');
    expect(topic('settings', offered)).toContain('when Glimmet looks for a new version');
  });

  it('in a browser says that searching folders takes the desktop program', () => {
    expect(topic('files', { ...desktop, desktop: false })).toContain('A web browser cannot search folders');
    expect(topic('about', { ...desktop, desktop: false })).not.toMatch(/new version/);
  });
});

describe('the dialog', () => {
  let button: HTMLButtonElement;
  beforeEach(() => {
    document.body.replaceChildren();
    button = document.createElement('button');
    document.body.append(button);
  });

  function make(actions = {}) {
    const help = createHelpDialog(button, actions, desktop);
    const dialog = document.querySelector<HTMLDialogElement>('dialog.help-dialog')!;
    return { help, dialog, content: dialog.querySelector<HTMLElement>('.help-content')! };
  }

  it('lists one link per topic and one section each, with the actions at their topics’ ends', () => {
    const run = vi.fn();
    const { dialog } = make({ about: { label: 'Third-party licenses', run } });
    const links = [...dialog.querySelectorAll<HTMLAnchorElement>('.help-nav a')];
    expect(links).toHaveLength(14);
    expect(links[3].getAttribute('href')).toBe('#help-javascript-engine');
    const about = dialog.querySelector('#help-about')!;
    const action = about.lastElementChild as HTMLButtonElement;
    expect(action.className).toBe('copy-button help-action');
    action.click();
    expect(run).toHaveBeenCalledOnce();
    expect(dialog.querySelectorAll('.help-action')).toHaveLength(1);
  });

  it('opens from its button and F1; F1 while open goes back to the start; an unknown topic opens at the start', () => {
    const { help, dialog, content } = make();
    button.click();
    expect(dialog.open).toBe(true);
    content.scrollTop = 300;
    const f1 = new KeyboardEvent('keydown', { key: 'F1', cancelable: true });
    window.dispatchEvent(f1);
    expect(f1.defaultPrevented).toBe(true);
    expect(content.scrollTop).toBe(0);
    content.scrollTop = 300;
    help.open('no-such-topic');
    expect(dialog.open).toBe(true);
    expect(content.scrollTop).toBe(0);
  });

  it('a section link does not change the page’s address', () => {
    const { dialog } = make();
    const before = location.href;
    const link = dialog.querySelector<HTMLAnchorElement>('.help-nav a[href="#help-keys"]')!;
    const click = new MouseEvent('click', { cancelable: true, bubbles: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(location.href).toBe(before);
  });
});
