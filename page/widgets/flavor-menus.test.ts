// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { createFlavorMenus, notInThisBuild } from './flavor-menus';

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
