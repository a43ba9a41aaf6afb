// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { codeSpans, createHelpDialog, helpTopics, renderBlock, versionText } from './help';
import { flavorIds, flavorOf, isPomsky, type FlavorId } from '../../flavors/registry';
import { replacementParserFor } from '../../flavors/replacement/index';
import { createChainPanel } from '../compare/chain-panel';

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

describe('Help’s lists, beside the program’s own', () => {
  const flavorsList = (context: Parameters<typeof helpTopics>[0]) => {
    const blocks = helpTopics(context).find((t) => t.id === 'flavors')!.blocks;
    return { intro: blocks[0] as string, entries: (blocks.find((b) => typeof b === 'object' && 'list' in b) as { list: string[] }).list };
  };
  const entryOf = (entries: string[], id: FlavorId) => {
    const row = flavorOf(id);
    return entries.find((entry) => entry.startsWith(`${row.engine?.label ?? row.label}: `));
  };
  const baseFlavors = flavorIds.filter((id) => !isPomsky(id));

  it('give every flavor its flags, as the flag row has them, and a group reference its replacement reads', () => {
    const { entries } = flavorsList(desktop);
    for (const id of baseFlavors) {
      const entry = entryOf(entries, id);
      expect(entry, id).toBeDefined();
      const flags = / the flags? ([^;]*);/.exec(entry!)![1];
      for (const [letter] of flavorOf(id).flags) expect(flags, `${id} ${letter}`).toMatch(new RegExp(`(^|, | and )${letter}\\b`));
      const parser = replacementParserFor(id);
      const references = codeSpans(entry!.slice(entry!.indexOf('; replacements with ') + 1)).filter((part) => part.code).map((part) => part.text);
      if (id === 'swift') {
        expect(entry).toContain('the replacement is text as it stands');
        continue;
      }
      const groups = [{ number: 1 }];
      expect(references.some((ref) => parser!(ref, groups).some((item) => item.kind === 'group')), `${id}: ${references.join(' ')}`).toBe(true);
    }
  });

  it('name as Glimmet’s own exactly the flavors marked with a star, and say where Java and JavaScript run', () => {
    const starred = baseFlavors.filter((id) => flavorOf(id).label.endsWith('*'));
    expect(starred.map((id) => flavorOf(id).label)).toEqual(['Emacs*', 'Swift*', 'VBScript*']);
    const { intro, entries } = flavorsList(desktop);
    for (const id of baseFlavors) {
      const own = entryOf(entries, id)!.includes('Glimmet’s own');
      expect(own, id).toBe(starred.includes(id));
      expect(intro.includes(flavorOf(id).label), id).toBe(starred.includes(id) || id === 'javascript' || id === 'java');
    }
    expect(intro).not.toMatch(/every engine|each flavor runs in the real engine of its language, compiled/i);
    expect(intro).toContain('Java on the JDK installed on this computer');
    expect(entryOf(entries, 'java')).toContain('JDK installed on this computer');
    // A build that carries a Java pack runs it there, not on a JDK.
    const withPack = flavorsList({ ...desktop, versions: { ...desktop.versions, java: '25' } });
    expect(withPack.intro).not.toContain('JDK');
    expect(entryOf(withPack.entries, 'java')).not.toContain('JDK');
  });

  it('leave the engines of Glimmet’s own code out of those compiled to WebAssembly', () => {
    const sentence = (intro: string) => intro.split(/(?<=\.) /).find((part) => part.includes('WebAssembly'));
    expect(sentence(flavorsList(desktop).intro)).toBe(
      'JavaScript runs in the web view’s own engine and Java on the JDK installed on this computer; ' +
        'Emacs* and VBScript* run in Glimmet’s own code, and the other engines are compiled to WebAssembly.',
    );
    expect(sentence(flavorsList({ ...desktop, desktop: false }).intro)).toBe(
      'JavaScript runs in this browser’s own engine; Emacs* and VBScript* run in Glimmet’s own code, and the other engines are compiled to WebAssembly.',
    );
  });

  it('begin no clause after a semicolon with a capital article', () => {
    for (const context of [desktop, { ...desktop, desktop: false, updates: true }]) {
      const texts = JSON.stringify(helpTopics(context));
      expect(texts.match(/; (?:A|An|The) [^;"]*/g) ?? []).toEqual([]);
    }
    expect(JSON.stringify(helpTopics(desktop))).toContain('; an Extract step keeps only the matches');
  });

  it('offer the Chain’s steps that its step menu offers, and no other', () => {
    const root = document.createElement('div');
    document.body.append(root);
    const panel = createChainPanel(root, {
      steps: () => [{ kind: 'replace', pattern: '', flags: 'g', replacement: '' }],
      flavor: () => 'javascript',
      input: () => null,
      onChange: () => {},
      useAsText: () => {},
      copy: () => {},
      client: { run: async () => 'timeout', stop() {} },
    });
    panel.stepsSet();
    const menu = [...root.querySelectorAll('.chain-kind option')].map((option) => option.textContent!);
    panel.hide();
    root.remove();
    expect(menu.length).toBeGreaterThan(0);
    const side = (helpTopics(desktop).find((t) => t.id === 'side')!.blocks[0] as { list: string[] }).list;
    const chain = side.find((entry) => entry.startsWith('Chain:'))!;
    const named = [...chain.matchAll(/\b(?:a|an) (\w+) step\b/gi)].map((m) => m[1]);
    expect(named).toEqual(menu);
    expect(chain).not.toMatch(/keep matching lines|and more/);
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

describe('the Collect topic', () => {
  it('names the Duplicates choices the Collect dialog offers, and nothing it does not do', () => {
    const text = helpTopics(desktop).find((topic) => topic.id === 'collect')!.blocks.filter((b) => typeof b === 'string').join(' ');
    for (const choice of ['Keep all', 'Remove duplicate lines', 'One per group']) expect(text).toContain(choice);
    expect(text).not.toMatch(/\bcount/);
  });
});
