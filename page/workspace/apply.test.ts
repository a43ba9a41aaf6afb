import { describe, expect, it, vi } from 'vitest';
import { pageStateOf } from '../../workbench/workspace/page-state';
import type { PageEvent } from '../../workbench/state/update';
import { createWorkspaceApply } from './apply';

describe('applying a workspace with notes', () => {
  it.each([
    ['with notes to list', [{ message: 'differs', severity: 'differs' as const }]],
    ['without a note (a conversion that only rewrote the pattern)', []],
  ])('shows their title in the convert bar after the pattern is in place, %s', async (_name, notes) => {
    const sent: PageEvent[] = [];
    const { applyWorkspace } = createWorkspaceApply({
      state: pageStateOf({ pattern: '', flags: 'g' }),
      send: (event) => sent.push(event),
      currentFlags: () => 'g',
    });
    applyWorkspace({ flavor: 'python', pattern: '(?P<user>\\w+)', flags: 'g' }, { notes: { title: 'In Python:', notes } });
    expect(sent.some((event) => event.type === 'conversionNotesAsked')).toBe(false);
    await vi.waitFor(() => expect(sent.at(-1)).toEqual({ type: 'conversionNotesAsked', title: 'In Python:', notes }));
    expect(sent.findIndex((event) => event.type === 'patternSet')).toBeLessThan(sent.length - 1);
  });
});
