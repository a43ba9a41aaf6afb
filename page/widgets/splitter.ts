/**
 * Draggable splitters. The sized panel is the container's last element child; its size is kept in
 * the container's CSS variable `--<name>-width` or `--<name>-height` and stored under
 * "glimmet:layout:<name>" as `LayoutSizes`.
 */
import { isPlainObject, readFiniteNumber } from '../../files/records';
import { readStoredJson, writeStored } from '../host/storage';

/** The sizes one splitter keeps, in pixels. */
export interface LayoutSizes {
  width?: number;
  height?: number;
}

export const minPanelSize = { rows: 100, columns: 220 } as const;
export const keepSize = 160;
export const arrowStep = 24;
/** Stored sizes beyond this are damage, not a window size. */
const largestStoredSize = 100_000;

export interface SplitterOptions {
  name: string;
  /** True when the container is laid out in rows: the handle sizes the panel's height. */
  rows: () => boolean;
  /** A media query whose changes re-apply the sizes. */
  watch?: MediaQueryList;
}

export interface Splitter {
  apply(): void;
}

function readSize(value: unknown): number | undefined {
  const n = readFiniteNumber(value);
  return n === undefined || n < 0 ? undefined : Math.round(Math.min(n, largestStoredSize));
}

/** Reads a splitter's stored sizes; anything that is not a finite, non-negative number is dropped. */
export function readLayoutSizes(name: string): LayoutSizes {
  const stored = readStoredJson(`glimmet:layout:${name}`);
  if (!isPlainObject(stored)) return {};
  const sizes: LayoutSizes = {};
  const width = readSize(stored.width);
  const height = readSize(stored.height);
  if (width !== undefined) sizes.width = width;
  if (height !== undefined) sizes.height = height;
  return sizes;
}

export function createSplitter(handle: HTMLElement, container: HTMLElement, options: SplitterOptions): Splitter {
  const sizes = readLayoutSizes(options.name);
  const panel = () => container.lastElementChild as HTMLElement | null;
  const store = () => void writeStored(`glimmet:layout:${options.name}`, JSON.stringify(sizes));
  const thickness = (rows: boolean) => {
    const box = handle.getBoundingClientRect();
    return rows ? box.height : box.width;
  };

  // The panel's size as the handle's value, read once the page is laid out for its next frame:
  // read at once, it would lay the whole page out in the middle of a change (at start, of the
  // page's making), and again once the change is done.
  let valueFrame: number | undefined;
  function showValue(): void {
    valueFrame = undefined;
    const box = panel()?.getBoundingClientRect();
    handle.setAttribute('aria-valuenow', String(Math.round(box ? (options.rows() ? box.height : box.width) : 0)));
  }

  function apply(): void {
    const rows = options.rows();
    for (const [key, value] of [['width', sizes.width], ['height', sizes.height]] as const) {
      const property = `--${options.name}-${key}`;
      if (value !== undefined) container.style.setProperty(property, `${value}px`);
      else container.style.removeProperty(property);
    }
    handle.setAttribute('aria-orientation', rows ? 'horizontal' : 'vertical');
    if (typeof requestAnimationFrame !== 'function') showValue();
    else valueFrame ??= requestAnimationFrame(showValue);
  }

  function setSize(n: number): void {
    const rows = options.rows();
    const box = container.getBoundingClientRect();
    const room = (rows ? box.height : box.width) - thickness(rows);
    const least = rows ? minPanelSize.rows : minPanelSize.columns;
    // The lower bound wins when the room is too small for both.
    const size = Math.round(Math.max(least, Math.min(n, room - keepSize)));
    if (rows) sizes.height = size;
    else sizes.width = size;
    apply();
  }

  function presentSize(rows: boolean): number {
    const box = panel()?.getBoundingClientRect();
    return box ? (rows ? box.height : box.width) : 0;
  }

  handle.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const rows = options.rows();
    const box = container.getBoundingClientRect();
    const edge = rows ? box.bottom : box.right;
    const half = thickness(rows) / 2;
    handle.setPointerCapture?.(event.pointerId);
    const bodyClass = rows ? 'resizing-rows' : 'resizing-columns';
    document.body.classList.add(bodyClass);
    const move = (e: PointerEvent) => setSize(edge - (rows ? e.clientY : e.clientX) - half);
    const end = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', end);
      handle.removeEventListener('pointercancel', end);
      document.body.classList.remove(bodyClass);
      store();
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', end);
    handle.addEventListener('pointercancel', end);
  });

  handle.addEventListener('keydown', (event) => {
    const rows = options.rows();
    const grow = rows ? 'ArrowUp' : 'ArrowLeft';
    const shrink = rows ? 'ArrowDown' : 'ArrowRight';
    if (event.key !== grow && event.key !== shrink) return;
    event.preventDefault();
    setSize(presentSize(rows) + (event.key === grow ? arrowStep : -arrowStep));
    store();
  });

  handle.addEventListener('dblclick', () => {
    if (options.rows()) delete sizes.height;
    else delete sizes.width;
    apply();
    store();
  });

  options.watch?.addEventListener('change', apply);
  window.addEventListener('resize', apply);
  apply();
  return { apply };
}
