// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createSideTabs } from './side-tabs';

function row() {
  document.body.innerHTML = `<div class="tabs"><button id="side-more"></button>
    <button id="tab-a" aria-selected="false"><svg class="tab-icon"></svg><span class="tab-label">Explain</span></button>
    <button id="tab-b" aria-selected="true"><span class="tab-label">Tests</span> <span class="count">3/4</span></button>
    <button id="tab-c" aria-selected="false" hidden><span class="tab-label">Hidden</span></button>
    <button id="pos" title="Move the panel below the text"></button><button id="fold" title="Fold the side panel (Ctrl+\\)"></button></div>`;
  const chosen: number[] = [];
  const $ = (id: string) => document.getElementById(id)!;
  const tabs = createSideTabs(document.querySelector('.tabs')!, $('side-more'), [$('tab-a'), $('tab-b'), $('tab-c')], $('pos'), $('fold'), (i) => chosen.push(i));
  return { tabs, chosen, $ };
}

describe('the More menu', () => {
  beforeEach(() => document.body.replaceChildren());

  it('lists the visible tabs with their counts, the selected one checked, then the panel’s buttons', () => {
    const { $ } = row();
    $('side-more').click();
    const menu = document.querySelector<HTMLElement>('.side-more-menu')!;
    expect(menu.hidden).toBe(false);
    expect($('side-more').getAttribute('aria-expanded')).toBe('true');
    const entries = [...menu.querySelectorAll('[role^="menuitem"]')];
    expect(entries.map((e) => e.textContent)).toEqual(['Explain', 'Tests (3/4)', 'Move the panel below the text', 'Fold the side panel (Ctrl+\\)']);
    expect(entries[1].getAttribute('aria-checked')).toBe('true');
    expect(document.activeElement).toBe(entries[0]);
  });

  it('choosing a tab closes the menu and selects it; Escape closes and focuses the More button', () => {
    const { chosen, $ } = row();
    $('side-more').click();
    document.querySelector<HTMLElement>('.side-more-menu [role^="menuitem"]')!.click();
    expect(chosen).toEqual([0]);
    expect(document.querySelector<HTMLElement>('.side-more-menu')!.hidden).toBe(true);
    $('side-more').click();
    document.querySelector('.side-more-menu')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(document.querySelector<HTMLElement>('.side-more-menu')!.hidden).toBe(true);
    expect(document.activeElement).toBe($('side-more'));
  });
});

describe('fitting the row after a change of its tabs', () => {
  beforeEach(() => document.body.replaceChildren());

  it('reads the layout once, in the next frame, for every change made before it', async () => {
    const frames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((run) => frames.push(run));
    try {
      const { $ } = row();
      const read = vi.spyOn(window, 'getComputedStyle');
      $('tab-b').querySelector('.count')!.textContent = '4/4';
      await Promise.resolve();
      $('tab-c').hidden = false;
      await Promise.resolve();
      // The task that changed the counts lays nothing out for the row.
      expect(read).not.toHaveBeenCalled();
      expect(frames.length).toBe(1);
      frames.shift()!(0);
      expect(read).toHaveBeenCalled();
      read.mockClear();
      $('tab-b').querySelector('.count')!.textContent = '3/4';
      await Promise.resolve();
      expect(frames.length).toBe(1);
      expect(read).not.toHaveBeenCalled();
    } finally {
      frame.mockRestore();
      vi.restoreAllMocks();
    }
  });
});
