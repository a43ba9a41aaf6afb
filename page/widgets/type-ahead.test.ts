// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { typeAheadByName } from './type-ahead';

describe('type-ahead by name', () => {
  function list(names: string[]) {
    const select = document.createElement('select');
    const option = (label: string, value: string) => Object.assign(document.createElement('option'), { textContent: label, value });
    const prompt = option('Choose a language…', '');
    prompt.disabled = true;
    select.append(prompt, ...names.map((name) => option(name, name.toLowerCase())));
    document.body.replaceChildren(select);
    select.value = '';
    typeAheadByName(select);
    const changes: string[] = [];
    select.addEventListener('change', () => changes.push(select.value));
    const type = (letters: string) => {
      for (const key of letters) select.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true }));
    };
    return { select, changes, type };
  }

  it.each([
    ['Java', ['JavaScript', 'TypeScript', 'Java', 'Kotlin'], 'java'],
    ['javas', ['JavaScript', 'TypeScript', 'Java', 'Kotlin'], 'javascript'],
    ['k', ['JavaScript', 'TypeScript', 'Java', 'Kotlin'], 'kotlin'],
    ['c', ['C#', 'C++', 'C'], 'c'],
  ])('%j chooses %s’s %s', (typed, names, value) => {
    const { select, type } = list(names);
    type(typed);
    expect(select.value).toBe(value);
  });

  it('sends one change for each new choice, and none for a letter that finds nothing or the same', () => {
    const { changes, type } = list(['JavaScript', 'Java']);
    type('java');
    type('x');
    expect(changes).toEqual(['javascript', 'java']);
  });
});
