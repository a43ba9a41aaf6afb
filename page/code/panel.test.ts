// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { createCodePanel } from './panel';

describe('the Code tab’s language list', () => {
  it('takes a language typed by its whole name: "Java" is Java, not JavaScript listed before it', () => {
    const element = document.createElement('div');
    document.body.replaceChildren(element);
    const chosen: string[] = [];
    const panel = createCodePanel(element, {
      language: null,
      operation: 'find',
      input: () => ({ flavor: 'javascript', pattern: 'a', flags: 'g', replacement: '', replacementEscapes: false }),
      text: () => '',
      onChange: (language) => void chosen.push(language),
      highlight: async () => null,
    });
    panel.render();
    const select = element.querySelector<HTMLSelectElement>('.code-language')!;
    const labels = [...select.options].map((option) => option.textContent);
    expect(labels.indexOf('JavaScript')).toBeLessThan(labels.indexOf('Java'));
    for (const key of 'Java') select.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true }));
    expect(select.value).toBe('java');
    expect(chosen.at(-1)).toBe('java');
  });
});
