// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { engineFlavors, flavorMenuOrder, flavorOf } from '../../flavors/registry';
import { createFlavorMenus, notInThisBuild } from './flavor-menus';

/** An option's own title, before the note that follows its first sentence. */
const flavorTitleOf = (option: HTMLOptionElement) => option.title.split('. No Java')[0];

describe('the flavor list', () => {
  const versions = { pcre2: '10.42', python: '3.14.2', dotnet: '', java: '' };
  const options = () => {
    const flavors = document.createElement('select');
    createFlavorMenus(flavors, document.createElement('select'), () => {}, versions);
    return new Map([...flavors.querySelectorAll('option')].map((option) => [option.value, option]));
  };

  it.each([
    ['dotnet', '.NET (not in this build)'],
    ['java', 'Java (not in this build)'],
    ['python', 'Python'],
    ['pcre2', 'PCRE2'],
    ['go', 'Go'],
  ])('lists %s as “%s”', (flavor, text) => {
    expect(options().get(flavor)?.textContent).toBe(text);
  });

  it('puts a note learned after start in place of what the build said, and takes it away again', () => {
    const flavors = document.createElement('select');
    const menus = createFlavorMenus(flavors, document.createElement('select'), () => {}, versions);
    const java = flavors.querySelector<HTMLOptionElement>('option[value="java"]')!;
    menus.note('java', { suffix: ' (needs a JDK)', title: 'No Java found: install one.' });
    expect([java.textContent, java.title]).toEqual(['Java (needs a JDK)', `${flavorTitleOf(java)}. No Java found: install one.`]);
    menus.note('java', null);
    expect([java.textContent, java.title.endsWith('install one.')]).toEqual(['Java', false]);
  });

  it('says why in the title of a flavor not in this build', () => {
    expect(options().get('java')?.title).toMatch(/\. Its engine isn’t part of this build\.$/);
    expect(options().get('python')?.title).not.toContain('this build');
  });

  it('takes only an empty version for an engine not built (a build without the list marks nothing)', () => {
    expect(notInThisBuild('dotnet', versions)).toBe(true);
    expect(notInThisBuild('dotnet', {})).toBe(false);
    expect(notInThisBuild('python', versions)).toBe(false);
  });
});

/**
 * Text as GLib's markup parser reads it outside any element: the text it stands for, or null where
 * the parser would refuse it (a `<` that isn't an element it knows, an `&` that begins no entity).
 */
function readMarkupText(markup: string): string | null {
  if (markup.includes('<')) return null;
  const entities: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
  let failed = false;
  const text = markup.replace(/&([^;]*);?/g, (whole, name: string) => {
    if (whole.endsWith(';') && name in entities) return entities[name];
    failed = true;
    return whole;
  });
  return failed ? null : text;
}

describe('the tips of the lists GTK draws', () => {
  it('hands GTK every flavor’s and dialect’s description as markup that reads back as the description', () => {
    const flavors = document.createElement('select');
    const dialects = document.createElement('select');
    const menus = createFlavorMenus(flavors, dialects, () => {}, { java: '' }, true);
    const shown = new Map<string, string>();
    for (const option of flavors.querySelectorAll('option')) shown.set(option.value, option.title);
    for (const id of flavorMenuOrder) {
      menus.show(id);
      for (const option of dialects.querySelectorAll('option')) shown.set(`dialect ${option.value}`, option.title);
    }
    for (const id of flavorMenuOrder) {
      const row = flavorOf(id);
      const expected = engineFlavors(id)[0] !== id ? null : row.engine ? `${row.engine.label}, in ${engineFlavors(id).length} dialects` : row.title;
      if (expected !== null && id !== 'javascript' && id !== 'java') expect(readMarkupText(shown.get(id)!), id).toBe(expected);
      if (row.engine) expect(readMarkupText(shown.get(`dialect ${id}`)!), `dialect ${id}`).toBe(row.title);
    }
    // Texts with each character markup gives a meaning: Ruby's, Vim's and Emacs's name `\g<name>`, `\@<=` and `\_<`.
    expect([...shown.values()].some((title) => title.includes('&lt;'))).toBe(true);
    menus.note('java', { suffix: ' (needs a JDK)', title: 'Set JAVA_HOME to a JDK <17 or newer> & start again.' });
    const java = flavors.querySelector<HTMLOptionElement>('option[value="java"]')!;
    expect(readMarkupText(java.title)).toMatch(/\. Set JAVA_HOME to a JDK <17 or newer> & start again\.$/);
    for (const group of flavors.querySelectorAll('optgroup')) expect(readMarkupText(group.label)).toBe(group.label);
  });

  it('leaves them as they are in a browser, which reads them as text', () => {
    const flavors = document.createElement('select');
    createFlavorMenus(flavors, document.createElement('select'), () => {}, {}, false);
    expect(flavors.querySelector<HTMLOptionElement>('option[value="ruby"]')!.title).toBe(flavorOf('ruby').title);
  });
});
