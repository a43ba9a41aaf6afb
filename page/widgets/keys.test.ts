import { describe, expect, it } from 'vitest';
import { keyLabel } from './keys';

describe('keyLabel', () => {
  it.each([
    ['New (⌘N)', 'New (Ctrl+N)'],
    ['Previous (⇧⌘G)', 'Previous (Ctrl+Shift+G)'],
    ['⌥⌘I and ⌥↑', 'Ctrl+Alt+I and Alt+↑'],
    ['⌃Space ⇧Enter', 'Ctrl+Space Shift+Enter'],
    ['Open (⌥-click for the whole branch)', 'Open (Alt-click for the whole branch)'],
  ])('%s', (mac, other) => {
    expect(keyLabel(mac, false)).toBe(other);
    expect(keyLabel(mac, true)).toBe(mac);
  });
});
