import { describe, expect, it, vi } from 'vitest';
import { pageStateOf } from '../../workbench/workspace/page-state';
import { createWorkspaceApply } from './apply';

describe('applying a workspace with notes', () => {
  it.each([
    ['with notes to list', [{ message: 'differs', severity: 'differs' as const }]],
    ['without a note (a conversion that only rewrote the pattern)', []],
  ])('shows their title in the convert bar after the pattern is in place, %s', async (_name, notes) => {
    // The events sent and the commands asked, in their order.
    const sent: unknown[][] = [];
    const { applyWorkspace } = createWorkspaceApply({
      state: () => pageStateOf({ pattern: '', flags: 'g' }),
      send: (event) => sent.push([event.type]),
      commands: { run: (name, ...args) => sent.push([name, ...args]) },
      currentFlags: () => 'g',
    });
    applyWorkspace({ flavor: 'python', pattern: '(?P<user>\\w+)', flags: 'g' }, { notes: { title: 'In Python:', notes } });
    expect(sent.some(([name]) => name === 'showConversionNotes')).toBe(false);
    await vi.waitFor(() => expect(sent.at(-1)).toEqual(['showConversionNotes', 'In Python:', notes]));
    expect(sent.findIndex(([name]) => name === 'writePattern')).toBeLessThan(sent.length - 1);
  });
});
