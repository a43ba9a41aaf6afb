import { describe, expect, it } from 'vitest';
import { placeAt, placeBelow, placeBeside, type Box } from './placement';

const view = { width: 900, height: 600 };
const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, right: left + width, bottom: top + height });

describe('placing a popup inside the window', () => {
  it.each([
    ['below a button with room', box(100, 40, 60, 26), { width: 260, height: 300 }, { left: 100, top: 70, maxHeight: 522 }],
    ['moved in from the right edge', box(800, 40, 60, 26), { width: 260, height: 300 }, { left: 632, top: 70, maxHeight: 522 }],
    ['taller than the room below: it scrolls there when there is less room above', box(100, 40, 60, 26), { width: 260, height: 900 }, { left: 100, top: 70, maxHeight: 522 }],
    ['above a low button when it fits there', box(100, 500, 60, 26), { width: 260, height: 300 }, { left: 100, top: 196, maxHeight: 488 }],
    ['wider than the window: at the left margin', box(100, 40, 60, 26), { width: 1000, height: 100 }, { left: 8, top: 70, maxHeight: 522 }],
  ])('%s', (_, anchor, size, expected) => {
    expect(placeBelow(anchor, size, view)).toEqual(expected);
  });

  it.each([
    ['at the point', 50, 60, { width: 200, height: 300 }, { left: 50, top: 60, maxHeight: 584 }],
    ['past the bottom right corner', 890, 590, { width: 200, height: 300 }, { left: 692, top: 292, maxHeight: 584 }],
    ['taller than the window: at the top margin', 10, 300, { width: 200, height: 2000 }, { left: 10, top: 8, maxHeight: 584 }],
  ])('%s', (_, x, y, size, expected) => {
    expect(placeAt(x, y, size, view)).toEqual(expected);
  });

  it.each([
    ['to the right of its row', box(100, 100, 240, 28), { width: 280, height: 200 }, { left: 336, top: 96, maxHeight: 584 }],
    ['to the left when the right has no room', box(600, 100, 240, 28), { width: 280, height: 200 }, { left: 324, top: 96, maxHeight: 584 }],
    ['over its menu when neither side has room', box(200, 100, 500, 28), { width: 400, height: 200 }, { left: 492, top: 96, maxHeight: 584 }],
    ['moved up to end inside the window', box(100, 500, 240, 28), { width: 280, height: 300 }, { left: 336, top: 292, maxHeight: 584 }],
    ['taller than the window: from the top margin, scrolling', box(100, 500, 240, 28), { width: 280, height: 900 }, { left: 336, top: 8, maxHeight: 584 }],
  ])('a submenu %s', (_, row, size, expected) => {
    expect(placeBeside(row, size, view, 4)).toEqual(expected);
  });
});
