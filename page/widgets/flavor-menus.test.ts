// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { engineFlavors, flavorMenuOrder, flavorOf, type FlavorId } from '../../flavors/registry';
import { createFlavorMenus, keyChoiceSettle, notInThisBuild } from './flavor-menus';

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

describe('choosing a flavor', () => {
  afterEach(() => vi.useRealTimers());

  /** The flavor list in the page, and the choices it hands on: [flavor, whether the pattern takes the focus]. */
  function list() {
    const flavors = document.createElement('select');
    document.body.replaceChildren(flavors);
    const chosen: [FlavorId, boolean][] = [];
    createFlavorMenus(flavors, document.createElement('select'), (flavor, focus) => void chosen.push([flavor, focus]), {});
    /** A key on the closed list, which changes its value to `value` as its type-ahead or an arrow does. */
    const key = (key: string, value?: string) => {
      flavors.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      if (value === undefined) return;
      flavors.value = value;
      flavors.dispatchEvent(new Event('change', { bubbles: true }));
    };
    return { flavors, chosen, key };
  }

  it('a choice in the open list is made at once, and the pattern takes the focus', () => {
    const { flavors, chosen } = list();
    flavors.value = 'ruby';
    flavors.dispatchEvent(new Event('change', { bubbles: true }));
    expect(chosen).toEqual([['ruby', true]]);
  });

  it('letters typed on the closed list are one choice, made on Enter, which gives the pattern the focus', () => {
    vi.useFakeTimers();
    const { chosen, key } = list();
    key('p', 'pcre2');
    vi.advanceTimersByTime(1);
    key('y', 'python');
    vi.advanceTimersByTime(1);
    key('t', 'python');
    vi.advanceTimersByTime(keyChoiceSettle - 10);
    expect(chosen).toEqual([]);
    key('Enter');
    expect(chosen).toEqual([['python', true]]);
    vi.advanceTimersByTime(keyChoiceSettle * 2);
    expect(chosen).toEqual([['python', true]]);
  });

  it.each([
    ['the focus leaving the list', (flavors: HTMLSelectElement) => flavors.dispatchEvent(new FocusEvent('blur'))],
    ['a second without a key', () => vi.advanceTimersByTime(keyChoiceSettle)],
  ])('letters typed on the closed list are chosen on %s, the focus left where it is', (_name, then) => {
    vi.useFakeTimers();
    const { flavors, chosen, key } = list();
    key('ArrowDown', 'go');
    vi.advanceTimersByTime(1);
    key('ArrowDown', 'rust');
    vi.advanceTimersByTime(1);
    then(flavors);
    expect(chosen).toEqual([['rust', false]]);
  });

  it('Enter on the list with no choice pending opens it as usual', () => {
    const { chosen, flavors } = list();
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    flavors.dispatchEvent(enter);
    expect(enter.defaultPrevented).toBe(false);
    expect(chosen).toEqual([]);
  });
});
