// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { createFakeShell } from './shell';
import { createFileBridge } from './file-bridge';

describe('the document title', () => {
  it('shows the name, marks edits and hides the plain product name', async () => {
    document.body.innerHTML = '<span id="doc-title"></span>';
    const files = createFileBridge(createFakeShell());
    const shown = document.getElementById('doc-title')!;

    files.setDocumentTitle('notes.txt', true);
    expect(document.title).toBe('*notes.txt');
    expect(shown.textContent).toBe('*notes.txt');
    expect(shown.hidden).toBe(false);

    files.setDocumentTitle('Glimmet', false);
    expect(document.title).toBe('Glimmet');
    expect(shown.hidden).toBe(true);
  });

});

describe('saving without the desktop program', () => {
  it('downloads the text under the default name with a type by extension', async () => {
    const clicked: { name: string; href: string }[] = [];
    const original = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
      clicked.push({ name: this.download, href: this.href });
    };
    const types: string[] = [];
    const made = vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      types.push((blob as Blob).type);
      return `blob:${types.length}`;
    });
    try {
      const files = createFileBridge(createFakeShell({}, { isDesktop: false }));
      expect(await files.saveTextFile('diagram.svg', '<svg/>', { name: 'SVG', extensions: ['svg'] })).toBe('diagram.svg');
      await files.saveTextFile('p.glimmet', '{}', { name: 'Project', extensions: ['glimmet', 'json'] });
      await files.saveTextFile('a.txt', 'a', { name: 'Text', extensions: ['txt'] });
      expect(clicked.map((link) => link.name)).toEqual(['diagram.svg', 'p.glimmet', 'a.txt']);
      expect(types).toEqual(['image/svg+xml', 'application/json', 'text/plain']);
    } finally {
      HTMLAnchorElement.prototype.click = original;
      made.mockRestore();
    }
  });
});
