// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { pageBody } from '../test-page';
import { wireNoticeHelp } from './commands';

beforeEach(() => {
  document.body.innerHTML = pageBody;
});

describe('the notice help buttons', () => {
  it('open Help at their topics, and stay hidden while there is no Help', () => {
    wireNoticeHelp(undefined);
    expect(document.getElementById('engine-warning-help')!.hidden).toBe(true);
    const open = vi.fn();
    wireNoticeHelp({ open });
    document.getElementById('engine-warning-help')!.click();
    document.getElementById('emacs-notice-help')!.click();
    expect(open.mock.calls).toEqual([['javascript-engine'], ['emacs-star']]);
  });
});
