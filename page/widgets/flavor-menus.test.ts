// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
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
