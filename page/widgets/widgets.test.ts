// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bindCopyButton, makeBarCopyButton } from './copy';
import { createSplitter, readLayoutSizes } from './splitter';
import { showToast } from './toast';
import { installTooltips, placeTooltip, resetTooltipsForTests } from './tooltips';

const toasts = () => [...document.querySelectorAll('.toast')];

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it('shows one at a time; the first one’s timer does not remove the second', () => {
    showToast('first');
    vi.advanceTimersByTime(900);
    showToast('second');
    expect(toasts().map((t) => t.textContent)).toEqual(['second']);
    vi.advanceTimersByTime(5_500);
    expect(toasts()).toHaveLength(1);
    vi.advanceTimersByTime(600);
    expect(toasts()).toHaveLength(0);
  });

  it('stops its time under the pointer and starts it again in full when the pointer leaves', () => {
    showToast('held');
    const toast = toasts()[0];
    vi.advanceTimersByTime(3_000);
    toast.dispatchEvent(new Event('pointerenter'));
    vi.advanceTimersByTime(10_000);
    expect(toast.isConnected).toBe(true);
    toast.dispatchEvent(new Event('pointerleave'));
    vi.advanceTimersByTime(5_999);
    expect(toast.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toast.isConnected).toBe(false);
  });

  it('its one action removes the toast, then runs; dismiss acts only on the current toast', () => {
    const run = vi.fn(() => expect(toasts()).toHaveLength(0));
    showToast('Started over.', { label: 'Undo', run });
    const button = toasts()[0].querySelector('button')!;
    expect(button.textContent).toBe('Undo');
    button.click();
    expect(run).toHaveBeenCalledOnce();
    const old = showToast('old');
    showToast('new');
    old.dismiss();
    expect(toasts().map((t) => t.textContent)).toEqual(['new']);
  });

  it('puts a message into the page as text, never as markup', () => {
    showToast('<img src=x onerror=alert(1)>');
    expect(toasts()[0].querySelector('img')).toBeNull();
    expect(toasts()[0].textContent).toBe('<img src=x onerror=alert(1)>');
  });
});

describe('copy buttons', () => {
  afterEach(() => vi.useRealTimers());

  it('says Copied, and back to Copy after 1.2 s even when clicked twice', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const button = makeBarCopyButton('Copy the matches');
    document.body.append(button);
    let n = 0;
    bindCopyButton(button, () => `text ${++n}`);
    const label = button.querySelector('.copy-label')!;
    button.click();
    await vi.advanceTimersByTimeAsync(500);
    expect(label.textContent).toBe('Copied');
    expect(button.classList.contains('copied')).toBe(true);
    button.click();
    await vi.advanceTimersByTimeAsync(1_199);
    expect(label.textContent).toBe('Copied');
    await vi.advanceTimersByTimeAsync(1);
    expect(label.textContent).toBe('Copy');
    expect(button.className).toBe('copy-button bar-copy');
    expect(writeText.mock.calls).toEqual([['text 1'], ['text 2']]);
  });

  it('says Failed when neither the clipboard nor the copy command work', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: async () => Promise.reject(new Error('denied')) },
      configurable: true,
    });
    (document as unknown as { execCommand: () => boolean }).execCommand = () => false;
    const button = document.createElement('button');
    button.textContent = 'Copy';
    bindCopyButton(button, () => 'x');
    button.click();
    await vi.waitFor(() => expect(button.textContent).toBe('Failed'));
    expect(button.classList.contains('copy-failed')).toBe(true);
    expect(document.querySelector('textarea')).toBeNull();
  });
});

describe('splitter', () => {
  function layout(width: number, height: number) {
    const container = document.createElement('div');
    const handle = document.createElement('div');
    const panel = document.createElement('div');
    container.append(document.createElement('div'), handle, panel);
    document.body.append(container);
    const rect = (w: number, h: number) => ({ width: w, height: h, left: 0, top: 0, right: w, bottom: h, x: 0, y: 0, toJSON() {} }) as DOMRect;
    container.getBoundingClientRect = () => rect(width, height);
    handle.getBoundingClientRect = () => rect(10, 10);
    panel.getBoundingClientRect = () => rect(300, 200);
    return { container, handle, panel };
  }
  beforeEach(() => localStorage.clear());

  it('reads only finite, non-negative stored sizes, clamped; other values give the defaults', () => {
    localStorage.setItem('glimmet:layout:side', '{"width":"700","height":1e9}');
    expect(readLayoutSizes('side')).toEqual({ height: 100_000 });
    localStorage.setItem('glimmet:layout:side', '{"width":-5,"height":320.4}');
    expect(readLayoutSizes('side')).toEqual({ height: 320 });
    localStorage.setItem('glimmet:layout:side', 'not json');
    expect(readLayoutSizes('side')).toEqual({});
    localStorage.setItem('glimmet:layout:side', '[1]');
    expect(readLayoutSizes('side')).toEqual({});
  });

  it('arrow keys grow and shrink within the bounds, and a double-click forgets only that direction', () => {
    const { container, handle } = layout(1000, 600);
    let rows = false;
    localStorage.setItem('glimmet:layout:side', '{"height":250}');
    createSplitter(handle, container, { name: 'side', rows: () => rows });
    expect(container.style.getPropertyValue('--side-height')).toBe('250px');
    expect(handle.getAttribute('aria-orientation')).toBe('vertical');
    handle.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft' }));
    expect(container.style.getPropertyValue('--side-width')).toBe('324px');
    expect(JSON.parse(localStorage.getItem('glimmet:layout:side')!)).toEqual({ height: 250, width: 324 });
    handle.dispatchEvent(new MouseEvent('dblclick'));
    expect(container.style.getPropertyValue('--side-width')).toBe('');
    expect(container.style.getPropertyValue('--side-height')).toBe('250px');
    rows = true;
    handle.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown' }));
    expect(container.style.getPropertyValue('--side-height')).toBe('176px');
  });

  it('a drag keeps 160 px for the other side and at least 220 px for the panel', () => {
    const { container, handle } = layout(1000, 600);
    createSplitter(handle, container, { name: 'side', rows: () => false });
    handle.setPointerCapture = () => {};
    handle.dispatchEvent(new PointerEvent('pointerdown', { button: 0, pointerId: 1, clientX: 700 }));
    expect(document.body.classList.contains('resizing-columns')).toBe(true);
    handle.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 0 }));
    expect(container.style.getPropertyValue('--side-width')).toBe(`${1000 - 10 - 160}px`);
    handle.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, clientX: 990 }));
    expect(container.style.getPropertyValue('--side-width')).toBe('220px');
    handle.dispatchEvent(new PointerEvent('pointerup', { pointerId: 1 }));
    expect(document.body.classList.contains('resizing-columns')).toBe(false);
    expect(JSON.parse(localStorage.getItem('glimmet:layout:side')!)).toEqual({ width: 220 });
  });
});

describe('tooltip', () => {
  const win = { width: 1000, height: 800 };

  it('goes below when it fits, above near the bottom edge, and stays 8 px inside the window', () => {
    expect(placeTooltip({ top: 100, bottom: 126, left: 100, width: 26 }, { width: 80, height: 30 }, win)).toEqual({
      top: 133, left: 73, side: 'below', arrowLeft: 40,
    });
    expect(placeTooltip({ top: 760, bottom: 786, left: 100, width: 26 }, { width: 80, height: 30 }, win).side).toBe('above');
    const edge = placeTooltip({ top: 100, bottom: 126, left: 980, width: 18 }, { width: 120, height: 30 }, win);
    expect(edge.left).toBe(1000 - 8 - 120);
    expect(edge.arrowLeft).toBe(110);
  });

  it('shows after the rest delay, at once within the warm window, takes title changes and hides on a key', async () => {
    vi.useFakeTimers();
    resetTooltipsForTests();
    installTooltips();
    const a = document.createElement('button');
    a.title = 'First';
    const b = document.createElement('button');
    b.title = 'Second';
    b.textContent = 'B';
    document.body.append(a, b);
    a.dispatchEvent(new PointerEvent('pointerover', { bubbles: true, pointerType: 'mouse' }));
    expect(a.hasAttribute('title')).toBe(false);
    expect(a.getAttribute('aria-label')).toBe('First');
    vi.advanceTimersByTime(449);
    const tip = () => document.getElementById('tooltip');
    expect(tip()?.classList.contains('shown') ?? false).toBe(false);
    vi.advanceTimersByTime(1);
    expect(tip()!.classList.contains('shown')).toBe(true);
    expect(tip()!.textContent).toBe('First');

    a.title = 'Copied';
    await vi.advanceTimersByTimeAsync(0);
    expect(tip()!.textContent).toBe('Copied');

    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    expect(tip()!.classList.contains('shown')).toBe(false);

    a.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: b }));
    expect(a.title).toBe('Copied');
    expect(a.hasAttribute('aria-label')).toBe(false);
    b.dispatchEvent(new PointerEvent('pointerover', { bubbles: true, pointerType: 'mouse' }));
    vi.advanceTimersByTime(0);
    expect(tip()!.classList.contains('shown')).toBe(true);
    expect(tip()!.textContent).toBe('Second');
    expect(b.hasAttribute('aria-label')).toBe(false);
    vi.useRealTimers();
  });

  it('keeps a select’s title away while its list is open, so the web view draws no tooltip of its own over the list', () => {
    resetTooltipsForTests();
    installTooltips();
    const select = document.createElement('select');
    select.title = 'Whose regex engine runs the pattern';
    const other = document.createElement('button');
    document.body.append(select, other);
    select.dispatchEvent(new PointerEvent('pointerover', { bubbles: true, pointerType: 'mouse' }));
    // A click opens the list: the select has the focus, and the pointer leaves for the list.
    select.focus();
    select.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: null }));
    expect(select.hasAttribute('title')).toBe(false);
    select.blur();
    other.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerType: 'mouse' }));
    expect(select.title).toBe('Whose regex engine runs the pattern');
    expect(select.hasAttribute('data-tip')).toBe(false);
  });

  it('gives a select’s new title back, not its old one, once the pointer left where the chosen row was', async () => {
    resetTooltipsForTests();
    installTooltips();
    const select = document.createElement('select');
    select.title = 'JavaScript';
    const other = document.createElement('button');
    document.body.append(select, other);
    select.dispatchEvent(new PointerEvent('pointerover', { bubbles: true, pointerType: 'mouse' }));
    select.focus();
    select.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: null }));
    // A row is chosen: the owner names the new choice, and the focus goes on to another editor.
    select.title = 'PCRE2';
    other.focus();
    expect(select.hasAttribute('title')).toBe(false);
    // The pointer moves, still over the select, then off it.
    select.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerType: 'mouse' }));
    expect(select.hasAttribute('title')).toBe(false);
    select.title = 'Perl';
    await Promise.resolve();
    expect(select.hasAttribute('title')).toBe(false);
    other.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerType: 'mouse' }));
    expect(select.title).toBe('Perl');
    expect(select.hasAttribute('data-tip')).toBe(false);
  });
});
