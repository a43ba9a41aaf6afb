/**
 * Where a popup goes on the screen: below its button, at a point, or beside the row that opens a
 * submenu, always kept a margin inside the window, with the height it may take before it scrolls.
 * Pure arithmetic over boxes, so that every case can be tested without a screen.
 */

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  /** The most the popup may be high; past it, it scrolls. */
  maxHeight: number;
}

/** The margin kept between a popup and the window's edges. */
export const edge = 8;
/** The gap between a button and the popup it opens. */
const gap = 4;
/** How far a submenu overlaps the menu it comes from, so the pointer crosses no gap. */
const overlap = 4;

/** A start kept inside [edge, room - edge - length], or at the edge when the popup is longer than the room. */
const clamp = (start: number, length: number, room: number): number => Math.max(edge, Math.min(start, room - edge - length));

/** Below the anchor, or above it when the popup does not fit below and there is more room above. */
export function placeBelow(anchor: Box, size: Size, view: Size): Placement {
  const below = view.height - edge - (anchor.bottom + gap);
  const above = anchor.top - gap - edge;
  const left = clamp(anchor.left, size.width, view.width);
  if (size.height <= below || below >= above) return { left, top: anchor.bottom + gap, maxHeight: Math.max(0, below) };
  const height = Math.min(size.height, above);
  return { left, top: anchor.top - gap - height, maxHeight: above };
}

/** With its top left corner at a point, moved in as far as it must to stay inside the window. */
export function placeAt(x: number, y: number, size: Size, view: Size): Placement {
  const maxHeight = view.height - 2 * edge;
  return { left: clamp(x, size.width, view.width), top: clamp(y, Math.min(size.height, maxHeight), view.height), maxHeight };
}

/**
 * Beside a menu row: to its right, or to its left when the right has no room for it; level with the
 * row, moved up as far as it must to end inside the window. `inset` is the menu's own top padding,
 * so that the submenu's first row lines up with the row that opened it.
 */
export function placeBeside(row: Box, size: Size, view: Size, inset = 0): Placement {
  const maxHeight = view.height - 2 * edge;
  const height = Math.min(size.height, maxHeight);
  const right = row.right - overlap;
  const left = row.left + overlap - size.width;
  let x: number;
  if (right + size.width <= view.width - edge) x = right;
  else if (left >= edge) x = left;
  else x = clamp(right, size.width, view.width);
  return { left: x, top: clamp(row.top - inset, height, view.height), maxHeight };
}

/** Puts a shown popup where `place` says, from its size as drawn and the window's. */
export function applyPlacement(popup: HTMLElement, place: (size: Size, view: Size) => Placement): void {
  popup.style.maxHeight = '';
  const box = popup.getBoundingClientRect();
  const view = { width: window.innerWidth, height: window.innerHeight };
  const at = place({ width: box.width, height: box.height }, view);
  popup.style.left = `${at.left}px`;
  popup.style.top = `${at.top}px`;
  popup.style.maxHeight = `${at.maxHeight}px`;
}
