// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';

const source = readFileSync(join(__dirname, 'theme.js'), 'utf8');
const run = () => new Function(source)();
const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
  root.className = '';
});

describe('theme script', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['system', null],
    ['sepia', null],
    [null, null],
  ])('"glimmet:theme" holding %s gives data-theme %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('glimmet:theme', stored);
    run();
    expect(root.getAttribute('data-theme')).toBe(expected);
    expect(localStorage.getItem('glimmet:theme')).toBe(stored);
  });

  it('storage that cannot be read leaves the system in charge', () => {
    const getItem = Storage.prototype.getItem;
    Object.defineProperty(localStorage, 'getItem', { value: () => { throw new Error('denied'); }, configurable: true });
    expect(run).not.toThrow();
    expect(root.hasAttribute('data-theme')).toBe(false);
    Object.defineProperty(localStorage, 'getItem', { value: getItem, configurable: true });
  });

  it('marks the root as desktop only when the desktop program serves the page', () => {
    run();
    expect(root.classList.contains('desktop')).toBe(false);
  });
});
