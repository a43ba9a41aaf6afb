// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { renderLicenses, type LicenseList } from './about';
import { aboutEngineRows, engineListText } from './engine-texts';

const versions = { pcre2: '10.42', go: '1.19.8', python: '3.14.2', dotnet: '', java: '', rust: '1.7.1', posix: '1.2.3', cpp: '14.0.6', lua: '5.4.4', vim: '9.0.1378', ruby: '3.1.2', re2: '2022-06-01', icu: '72.1', emacs: '28.2' };

describe('the engine rows', () => {
  it('are the nineteen, in order, each engine named by the version built and the rest “not in this build”', () => {
    expect(aboutEngineRows({ desktop: true, jsEngine: 'JavaScriptCore', versions })).toEqual([
      ['JavaScript', 'JavaScriptCore, the system’s own'],
      ['PCRE2', 'PCRE2 10.42'],
      ['Go', 'regexp, Go 1.19.8'],
      ['Python', 're, Python 3.14.2 in Pyodide'],
      ['.NET', 'not in this build'],
      ['Java', 'not in this build'],
      ['Rust', 'regex crate 1.7.1'],
      ['POSIX', 'regcomp and regexec, musl’s'],
      ['C++', 'std::regex, libc++’s'],
      ['Lua', 'string library, Lua 5.4.4'],
      ['Vim', 'regexp.c, Vim 9.0.1378'],
      ['Ruby', 'Onigmo, Ruby 3.1.2'],
      ['Perl', 'not in this build'],
      ['Swift', 'not in this build'],
      ['Emacs*', 'Glimmet’s own, checked against Emacs 28.2'],
      ['RE2', 'RE2 2022-06-01'],
      ['ICU', 'ICU4C 72.1’s regex, with its data'],
      ['VBScript*', 'Glimmet’s own, checked against VBScript.RegExp 5.5'],
      ['Pomsky', 'not in this build'],
    ]);
  });

  it.each([
    ['0.12 (Glimmet’s own Pomsky*)', 'Glimmet’s own Pomsky*, the compiler of Pomsky 0.12, into the engines above'],
    ['0.12', 'Pomsky 0.12’s compiler, into the engines above'],
  ])('Pomsky as the build names it, %j, reads %j', (pomsky, row) => {
    expect(aboutEngineRows({ desktop: true, jsEngine: null, versions: { ...versions, pomsky } }).at(-1)).toEqual(['Pomsky', row]);
  });

  const javascript: [boolean, string | null, string, string][] = [
    [true, 'JavaScriptCore', 'JavaScriptCore, the system’s own', 'JavaScript runs in the system’s WebKit, JavaScriptCore.'],
    [false, 'SpiderMonkey', 'SpiderMonkey', 'JavaScript runs in this browser’s own engine, SpiderMonkey.'],
    [false, null, 'This browser’s own', 'JavaScript runs in this browser’s own engine.'],
  ];
  it.each(javascript)('desktop %s, engine %s: the row reads %j and the list ends %j', (desktop, jsEngine, row, clause) => {
    const context = { desktop, jsEngine, versions };
    expect(aboutEngineRows(context)[0]).toEqual(['JavaScript', row]);
    expect(engineListText(context).endsWith(clause)).toBe(true);
  });

  it.each([
    [{ usable: true, version: '17.0.15' }, 'Java 17.0.15’s java.util.regex (installed JDK)', 'Java 17.0.15’s java.util.regex, in the JDK installed on this computer; '],
    [{ usable: true, version: '' }, 'java.util.regex of the installed JDK', 'java.util.regex of the installed JDK, in the JDK installed on this computer; '],
    [{ usable: false, version: '' }, 'needs a JDK 17 or later (sudo apt install default-jdk-headless)', null],
  ])('Java on the installed JDK %j reads %j in About', (installedJava, row, phrase) => {
    const context = { desktop: true, jsEngine: null, versions, installedJava };
    expect(aboutEngineRows(context).find(([label]) => label === 'Java')).toEqual(['Java', row]);
    const list = engineListText(context);
    if (phrase) expect(list).toContain(`each compiled to WebAssembly; ${phrase}Emacs*`);
    else expect(list).not.toContain('java.util.regex');
    // A build that carries a Java pack names the pack's Java, whatever is installed.
    expect(aboutEngineRows({ ...context, versions: { ...versions, java: '25' } }).find(([label]) => label === 'Java')).toEqual(['Java', 'java.util.regex, Java 25']);
  });

  it('the list names what the rows name, and nothing that is not built', () => {
    const context = { desktop: true, jsEngine: null, versions: { ...versions, perl: '5.36.0' } };
    const list = engineListText(context);
    expect(list.startsWith('PCRE2 10.42, Go 1.19.8’s regexp, Python 3.14.2’s re (in Pyodide), Rust’s regex crate 1.7.1, ')).toBe(true);
    expect(list).toContain('Ruby 3.1.2’s Onigmo, Perl 5.36.0 itself, Google’s RE2 (2022-06-01) and ICU 72.1’s regex, each compiled to WebAssembly; ');
    for (const [, value] of aboutEngineRows(context)) {
      const version = /\d[\d.-]*\d/.exec(value)?.[0];
      if (version && !value.includes('VBScript')) expect(list).toContain(version);
    }
    expect(list).not.toMatch(/\.NET|Java’s|Swift|Pomsky|TinyGo|Abseil/);
  });
});

const list: LicenseList = {
  generated: '2026-12-13',
  groups: [
    {
      name: 'Engines',
      items: [
        { name: 'PCRE2', version: '10.42', license: 'BSD-3-Clause', texts: [0] },
        { name: 'Vim', version: '9.0', license: 'Vim', texts: [1, 2] },
      ],
    },
    { name: 'Packages', items: [{ name: 'crelt', version: '1.0.7', license: 'MIT', texts: [3] }] },
    { name: 'Host', items: [{ name: 'libfoo', version: '1', license: 'LGPL-2+', texts: [2] }] },
  ],
  texts: ['BSD text\n', 'Vim text\n', 'GPL text\n', 'MIT text\n'],
};

describe('the licence list', () => {
  beforeEach(() => document.body.replaceChildren());

  function view() {
    const shown = renderLicenses(list, true);
    document.body.append(...shown.nodes);
    const groups = [...document.querySelectorAll<HTMLDetailsElement>('.licenses-group')];
    const items = [...document.querySelectorAll<HTMLDetailsElement>('.licenses-item')];
    const visible = () => items.filter((item) => !item.hidden).map((item) => item.querySelector('.licenses-name')!.textContent);
    return { ...shown, groups, items, visible };
  }

  it('shows each group with its count, only the first open, and each item’s name, version and licence', () => {
    const { groups, items } = view();
    expect(groups.map((group) => [group.querySelector('summary')!.textContent, group.open])).toEqual([
      ['Engines 2', true], ['Packages 1', false], ['Host 1', false],
    ]);
    expect(items[1].querySelector('summary')!.textContent).toBe('Vim 9.0Vim');
  });

  it('searching “MIT” keeps the matching items and opens only the groups that still show one; clearing keeps those states', () => {
    const { search, groups, visible } = view();
    search('  MIT ');
    expect(visible()).toEqual(['crelt 1.0.7']);
    expect(groups.map((group) => [group.hidden, group.open])).toEqual([[true, false], [false, true], [true, false]]);
    search('');
    expect(visible()).toHaveLength(4);
    expect(groups.map((group) => [group.hidden, group.open])).toEqual([[false, false], [false, true], [false, false]]);
  });

  it('puts an item’s texts on the page when first opened, in order, once', () => {
    const { items } = view();
    const vim = items[1];
    expect(vim.querySelector('.licenses-text')).toBeNull();
    vim.open = true;
    vim.dispatchEvent(new Event('toggle'));
    vim.open = false;
    vim.dispatchEvent(new Event('toggle'));
    vim.open = true;
    vim.dispatchEvent(new Event('toggle'));
    const texts = vim.querySelectorAll('.licenses-text');
    expect(texts).toHaveLength(1);
    expect(texts[0].textContent).toBe('Vim text\n\n\n— — —\n\nGPL text\n');
  });

  it('offers the sources with a Copy button on the desktop and a link that cannot reach back in a browser', () => {
    const desktop = renderLicenses(list, true).nodes[1] as HTMLElement;
    expect(desktop.querySelector('.licenses-url')!.textContent).toBe('corvel.se/glimmet/source');
    expect(desktop.querySelector('button.licenses-copy')!.textContent).toBe('Copy');
    const browser = renderLicenses(list, false).nodes[1] as HTMLElement;
    const link = browser.querySelector('a')!;
    expect([link.href, link.target, link.rel]).toEqual(['https://corvel.se/glimmet/source', '_blank', 'noopener noreferrer']);
  });
});

describe('the dialogs', () => {
  beforeEach(() => {
    document.body.replaceChildren();
    vi.resetModules();
  });

  it('a list that cannot be loaded says why, and opening again neither reloads nor builds another dialog', async () => {
    const { openLicensesDialog } = await import('./about');
    const fetchList = vi.fn(async () => new Response('', { status: 404 }));
    openLicensesDialog(fetchList);
    const body = document.querySelector('.licenses-body')!;
    await vi.waitFor(() => expect(body.textContent).toBe('Couldn’t load the licenses (404).'));
    document.querySelector<HTMLDialogElement>('.licenses-dialog')!.close();
    openLicensesDialog(fetchList);
    expect(fetchList).toHaveBeenCalledOnce();
    expect(document.querySelectorAll('.licenses-dialog')).toHaveLength(1);
    expect(document.querySelector<HTMLDialogElement>('.licenses-dialog')!.open).toBe(true);
  });

  it('a list that is not JSON says so', async () => {
    const { openLicensesDialog } = await import('./about');
    openLicensesDialog(async () => new Response('<html>', { status: 200 }));
    const body = document.querySelector('.licenses-body')!;
    await vi.waitFor(() => expect(body.textContent).toMatch(/^Couldn’t load the licenses \(.+\)\.$/));
  });

  it('About shows the version and the rows, and its button opens the licences over it', async () => {
    const { openAboutDialog } = await import('./about');
    vi.stubGlobal('fetch', async () => new Response('', { status: 500 }));
    openAboutDialog();
    const about = document.querySelector<HTMLDialogElement>('.about-dialog')!;
    expect(about.getAttribute('aria-label')).toBe('About Glimmet');
    expect(about.querySelector('.about-version')!.textContent).toBe('Version 0.9.18 (RC 1)');
    const terms = [...about.querySelectorAll('.about-rows dt')];
    expect(terms).toHaveLength(19);
    expect(terms[0].className).toBe('about-gap');
    openAboutDialog();
    expect(about.querySelectorAll('.about-rows dt')).toHaveLength(19);
    expect(document.querySelectorAll('.about-dialog')).toHaveLength(1);
    [...about.querySelectorAll('button')].find((button) => button.textContent === 'Third-party licenses…')!.click();
    // About stays beneath, for closing the licences to come back to.
    expect(about.open).toBe(true);
    expect(document.querySelector<HTMLDialogElement>('.licenses-dialog')!.open).toBe(true);
    vi.unstubAllGlobals();
  });
});

describe('the maker’s mark', () => {
  it('is the maker’s name drawn as a wordmark, several times wider than tall, not a round sign that reads as a spinner', () => {
    const svg = readFileSync(join(__dirname, '../corvel.svg'), 'utf8');
    const [, , width, height] = /viewBox="([^"]+)"/.exec(svg)![1].split(/\s+/).map(Number);
    expect(width / height).toBeGreaterThan(2.5);
    // Six letters: c, o, r, v, e, l.
    expect(svg.match(/<(path|circle)\b/g)).toHaveLength(6);
  });
});
