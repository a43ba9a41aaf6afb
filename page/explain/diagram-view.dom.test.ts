// @vitest-environment happy-dom
import { execFileSync } from 'node:child_process';
import * as fs from 'node:fs';
import * as os from 'node:os';
import * as path from 'node:path';
import { inflateSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeFileHost } from '../../files/fake-file-host';
import { createFileBridge } from '../../files/file-bridge';
import { parsePattern } from '../../flavors/parse';
import type { PatternNode, Span } from '../../flavors/tree';
import { pageBody } from '../test-page';
import { createDiagramView, portableFonts, resolvedRule, steppedZoom, type DiagramView } from './diagram-view';
import { createDiagrams } from './diagrams';
import { drawRailroad } from '../../workbench/explain/railroad';

const tree = (pattern: string) => parsePattern(pattern, '', 'pcre2').root;
const noTitle = () => '';

/** Sets the width an element reports, as layout would. */
function setWidth(element: HTMLElement, width: number): void {
  Object.defineProperty(element, 'clientWidth', { configurable: true, get: () => width });
}

let element: HTMLElement;
let hovers: (Span | null)[];
let selects: Span[];
let view: DiagramView;

function makeView(): DiagramView {
  return createDiagramView(element, { hover: (s) => hovers.push(s), select: (s) => selects.push(s) });
}

beforeEach(() => {
  document.body.innerHTML = '<div id="d"></div>';
  element = document.getElementById('d')!;
  hovers = [];
  selects = [];
  view = makeView();
});

describe('zoom', () => {
  it.each([
    [1, 1, 1.25],
    [3, 1, 3],
    [0.5, -1, 0.5],
    [1.1, 1, 1.5],
    [1.1, -1, 1],
    [0.6, -1, 0.5],
    [2.5, 1, 3],
  ] as const)('from %s a step of %s gives %s', (from, direction, to) => {
    expect(steppedZoom(from, direction)).toBe(to);
  });

  it('clamps to 0.5–3 and tells every listener', () => {
    const seen: number[] = [];
    view.onZoom((z) => seen.push(z));
    view.setZoom(5);
    view.setZoom(0.1);
    view.setZoom(1.1);
    view.step(1);
    expect(seen).toEqual([3, 0.5, 1.1, 1.5]);
    expect(view.zoom()).toBe(1.5);
  });

  it('scales the drawn size but not the view box; redraws at once', () => {
    view.render(tree('abc'), false, noTitle);
    const svg = () => element.querySelector('svg')!;
    expect([svg().getAttribute('width'), svg().getAttribute('height')]).toEqual(['88', '54']);
    view.setZoom(1.25);
    expect([svg().getAttribute('width'), svg().getAttribute('height')]).toEqual(['110', '68']);
    expect(svg().getAttribute('viewBox')).toBe('0 0 88 54');
  });

  it('Ctrl and the wheel zoom; the wheel alone scrolls', () => {
    view.render(tree('a'), false, noTitle);
    const wheel = (deltaY: number, ctrlKey: boolean) => {
      const event = new WheelEvent('wheel', { deltaY, ctrlKey, cancelable: true, bubbles: true });
      // happy-dom's WheelEvent drops the modifier keys of its init.
      Object.defineProperty(event, 'ctrlKey', { value: ctrlKey });
      element.querySelector('rect')!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(wheel(-100, true)).toBe(true);
    expect(view.zoom()).toBe(1.25);
    expect(wheel(100, true)).toBe(true);
    expect(wheel(100, true)).toBe(true);
    expect(view.zoom()).toBe(0.8);
    expect(wheel(-100, false)).toBe(false);
    expect(view.zoom()).toBe(0.8);
  });
});

describe('layout', () => {
  const wide = Array.from({ length: 40 }, (_, i) => `(x${i})`).join('');

  it('lays out for max((width − 8) / zoom, 240)', () => {
    const viewBox = (width: number) => {
      const d = drawRailroad(tree(wide), { width });
      return `0 0 ${d.width} ${d.height}`;
    };
    setWidth(element, 200);
    view.render(tree(wide), false, noTitle);
    expect(element.querySelector('svg')!.getAttribute('viewBox')).toBe(viewBox(240));
    setWidth(element, 808);
    view.setZoom(1);
    expect(element.querySelector('svg')!.getAttribute('viewBox')).toBe(viewBox(800));
    view.setZoom(2);
    expect(element.querySelector('svg')!.getAttribute('viewBox')).toBe(viewBox(400));
  });

  it('items with a title get a title element first; the svg text keeps none', () => {
    view.render(tree('a(b)'), false, (s, e) => `span ${s}-${e}`);
    const box = element.querySelector('[data-start="0"]')!;
    expect(box.firstElementChild!.tagName.toLowerCase()).toBe('title');
    expect(box.firstElementChild!.textContent).toBe('span 0-1');
    expect(view.svgFile()).not.toContain('<title>');
  });

  it('render without a tree empties the view and forgets what it drew', () => {
    expect(view.svgFile()).toBe('');
    view.render(tree('a'), false, noTitle);
    expect(view.drawn()?.multiline).toBe(false);
    view.render(null, false, noTitle);
    expect(element.childNodes).toHaveLength(0);
    expect(view.drawn()).toBeNull();
    expect(view.svgFile()).toBe('');
  });

  it('text is inserted as SVG, never as markup', () => {
    view.render(tree('<img src=x onerror=alert(1)>'), false, () => '<b>"&"</b>');
    expect(element.querySelector('img, b')).toBeNull();
    expect(element.querySelector('text')!.textContent).toBe('<img␣src=x␣onerror=alert');
  });
});

describe('resizing', () => {
  let observed: (() => void)[];
  const realObserver = globalThis.ResizeObserver;

  beforeEach(() => {
    observed = [];
    globalThis.ResizeObserver = class {
      constructor(private readonly callback: () => void) {}
      observe() {
        observed.push(() => this.callback());
      }
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    globalThis.ResizeObserver = realObserver;
  });

  it('redraws 120 ms after the last change of 24 px or more; ignores smaller ones and a hidden element', async () => {
    const resizing = makeView();
    setWidth(element, 600);
    resizing.render(tree('abc'), false, noTitle);
    let draws = 0;
    new MutationObserver(() => draws++).observe(element, { childList: true });
    const resize = async (width: number) => {
      setWidth(element, width);
      observed.forEach((fire) => fire());
      await Promise.resolve();
    };
    const drawnSvg = () => element.querySelector('svg');
    const first = drawnSvg();
    await resize(620);
    await vi.advanceTimersByTimeAsync(500);
    expect(drawnSvg()).toBe(first);
    await resize(0);
    await vi.advanceTimersByTimeAsync(500);
    expect(drawnSvg()).toBe(first);
    await resize(630);
    await vi.advanceTimersByTimeAsync(100);
    await resize(640);
    await vi.advanceTimersByTimeAsync(119);
    expect(drawnSvg()).toBe(first);
    await vi.advanceTimersByTimeAsync(1);
    expect(drawnSvg()).not.toBe(first);
    expect(draws).toBe(1);
  });
});

describe('pointer and the active item', () => {
  it('hover gives the nearest item with a span, null outside and on leaving; a click selects', () => {
    view.render(tree('(ab)c'), false, noTitle);
    const text = element.querySelector('[data-start="1"] text')!;
    text.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
    element.querySelector('path')!.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
    text.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    element.dispatchEvent(new MouseEvent('mouseleave'));
    expect(hovers).toEqual([{ start: 1, end: 3 }, null, null]);
    expect(selects).toEqual([{ start: 1, end: 3 }]);
  });

  const active = () => [...element.querySelectorAll('.rr-active')].map((e) => `${e.getAttribute('data-start')}-${e.getAttribute('data-end')}`);

  it.each([
    // pattern, selection, the marked span
    ['x(ab)c', [3, 3], ['2-4']],
    ['x(ab)c', [1, 1], ['1-5']],
    ['x(ab)c', [2, 4], ['2-4']],
    ['x(ab)c', [1, 5], ['1-5']],
    ['x(ab)c', [0, 6], []],
    ['x(ab)c', [4, 6], []],
    ['x(ab)c', [6, 6], []],
    ['(a)(a)', [1, 1], ['1-2']],
  ] as const)('%s at %j marks %j', (pattern, [start, end], marked) => {
    view.render(tree(pattern), false, noTitle);
    view.markActive(0, 1);
    view.markActive(start, end);
    expect(active()).toEqual(marked);
  });
});

describe('the exported file', () => {
  const nasty = ['a&b<c>"d"', '\x01\x02\x7f', '\ud800x\udfff', '\ufffe\uffff', '[&<>"]', '(?<n>x)\\k<n>'];

  function exported(pattern: string, css: string): string {
    const style = document.createElement('style');
    style.textContent = css;
    document.head.append(style);
    try {
      view.render(tree(pattern), false, (s, e) => `“${pattern.slice(s, e)}”`);
      return view.svgFile();
    } finally {
      style.remove();
    }
  }

  it.each(nasty)('%j is a well-formed file with its style and background first', (pattern) => {
    const css = '.rr .rr-track { stroke: red; } .rr text[data-x="a&b<c"]::after { content: "]]>"; } .rrx { fill: blue; } .other { fill: green; }';
    const file = exported(pattern, css);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmet-svg-'));
    try {
      fs.writeFileSync(path.join(dir, 'diagram.svg'), file);
      execFileSync('xmllint', ['--noout', path.join(dir, 'diagram.svg')], { stdio: 'pipe' });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    const head = file.match(/^<svg[^>]*>(<style>[\s\S]*?<\/style>)(<rect [^>]*\/>)/);
    expect(head).not.toBeNull();
    expect(head![2]).toMatch(/^<rect width="100%" height="100%" fill="[^"]*"\/>$/);
    const style = head![1];
    expect(style).toContain('stroke: red');
    // The copied rule with "&", "<" and "]]>" stays text inside the CDATA sections.
    expect(style).toContain('a&b<c');
    expect(style).toContain(']]]]><![CDATA[>');
    expect(style).not.toContain('.rrx');
    expect(style).not.toContain('.other');
  });
});

/** The pixels of an 8-bit RGB or RGBA PNG, as rsvg-convert writes it. */
function readPng(bytes: Buffer): { width: number; height: number; at(x: number, y: number): number[] } {
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  expect([bytes[24], bytes[28]]).toEqual([8, 0]);
  const size = ({ 2: 3, 6: 4 } as Record<number, number>)[bytes[25]];
  expect(size).toBeDefined();
  const chunks: Buffer[] = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(bytes.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * size;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= size ? pixels[y * stride + x - size] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= size && y > 0 ? pixels[(y - 1) * stride + x - size] : 0;
      const guess = left + up - corner;
      const nearest =
        Math.abs(guess - left) <= Math.abs(guess - up) && Math.abs(guess - left) <= Math.abs(guess - corner) ? left : Math.abs(guess - up) <= Math.abs(guess - corner) ? up : corner;
      const base = [0, left, up, (left + up) >> 1, nearest][filter];
      pixels[y * stride + x] = (value + base) & 0xff;
    }
  }
  return { width, height, at: (x, y) => [...pixels.subarray(y * stride + x * size, y * stride + x * size + size)] };
}

describe('the exported file outside a browser', () => {
  it.each([
    ['fill: var(--text);', 'fill: #111;'],
    ['stroke: var(--rx-anchor, var(--accent));', 'stroke: #a00;'],
    ['stroke: var(--unknown, #0f0);', 'stroke: #0f0;'],
    ['fill: color-mix(in srgb, var(--text) 40%, transparent);', 'fill: mixed(color-mix(in srgb, #111 40%, transparent));'],
    ['font: 12px var(--mono);', 'font: 12px "DejaVu Sans Mono", monospace;'],
  ])('%s is written %s', (rule, expected) => {
    const values = new Map([['--text', '#111'], ['--rx-anchor', '#a00'], ['--mono', '"DejaVu Sans Mono", monospace']]);
    expect(resolvedRule(rule, values, (mix) => `mixed(${mix})`)).toBe(expected);
  });

  it('names only fonts that exist on Linux and elsewhere', () => {
    expect(portableFonts('ui-monospace, "SF Mono", Menlo, Consolas, "Cascadia Mono", "DejaVu Sans Mono", monospace')).toBe('"DejaVu Sans Mono", monospace');
    expect(portableFonts('system-ui, -apple-system, "Segoe UI", Cantarell, "Noto Sans", sans-serif')).toBe('Cantarell, "Noto Sans", sans-serif');
  });

  /** The saved file of the drawing of "ab" under the page's style sheet, followed by `moreStyle`. */
  function savedFile(moreStyle = ''): string {
    const style = document.createElement('style');
    style.textContent = fs.readFileSync(path.resolve('page/styles.css'), 'utf8') + moreStyle;
    document.head.append(style);
    try {
      view.render(tree('ab'), false, noTitle);
      return view.svgFile();
    } finally {
      style.remove();
    }
  }

  it('names the page\'s whole font lists where the desktop program cut them to the fonts it has', () => {
    const file = savedFile(':root { --mono: "DejaVu Sans Mono", monospace; --mono-declared: Menlo, "DejaVu Sans Mono", "Noto Sans Mono", monospace; }');
    expect(file).toContain('"DejaVu Sans Mono", "Noto Sans Mono", monospace');
    expect(file).not.toContain('Menlo');
  });

  it('draws its boxes in librsvg: colours resolved, no var() left', () => {
    const file = savedFile();
    expect(file).not.toContain('var(');
    expect(file).not.toMatch(/SF Mono|Menlo|-apple-system/);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glimmet-svg-'));
    try {
      fs.writeFileSync(path.join(dir, 'diagram.svg'), file);
      execFileSync('rsvg-convert', ['-o', path.join(dir, 'diagram.png'), path.join(dir, 'diagram.svg')], { stdio: 'pipe' });
      const png = readPng(fs.readFileSync(path.join(dir, 'diagram.png')));
      const background = png.at(0, 0);
      // The first box's rectangle: its left edge, halfway down, is drawn in a colour of its own.
      const box = /<g class="rr-part[^"]*"[^>]*><rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)"/.exec(file)!;
      const [x, y, , height] = box.slice(1).map(Number);
      const edge = png.at(Math.round(x), Math.round(y + height / 2));
      expect(edge).not.toEqual(background);
      let drawn = 0;
      for (let py = 0; py < png.height; py++) for (let px = 0; px < png.width; px++) if (png.at(px, py).join() !== background.join()) drawn++;
      expect(drawn).toBeGreaterThan(100);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('the diagram dialog', () => {
  let root: string;
  beforeEach(() => {
    root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'glimmet-diagram-')));
    document.body.innerHTML = pageBody;
  });
  afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

  it.each([
    // the large view's room, the panel's zoom, the zoom it opens at
    [[1400, 900], 1, '300%'],
    [[60, 60], 1, '100%'],
    [[100, 100], 1.25, '125%'],
  ] as const)('opens in %j at the largest zoom that fits, never below the panel’s %d: %s', (room, panelZoom, expected) => {
    const diagrams = createDiagrams({ hover() {}, select() {}, files: () => createFileBridge(createFakeFileHost(root).shell) });
    const large = document.getElementById('diagram-large')!;
    setWidth(large, room[0]);
    Object.defineProperty(large, 'clientHeight', { configurable: true, get: () => room[1] });
    diagrams.small.render(tree('ab') as PatternNode, false, noTitle);
    diagrams.small.setZoom(panelZoom);
    document.getElementById('diagram-open')!.click();
    expect(document.getElementById('diagram-large-zoom')!.textContent).toBe(expected);
  });

  it('opens with the small diagram, zooms, and saves through the atomic write', async () => {
    const host = createFakeFileHost(root);
    const target = path.join(root, 'diagram.svg');
    let offered: unknown;
    host.shell.handle('dialog_save_file', (args) => ((offered = args), target));
    const spans: (Span | null)[] = [];
    const diagrams = createDiagrams({
      hover: (s) => spans.push(s),
      select() {},
      files: () => createFileBridge(host.shell),
    });
    await diagrams.save();
    expect(host.shell.calls).toHaveLength(0);

    const dialog = document.getElementById('diagram-dialog') as HTMLDialogElement;
    document.getElementById('diagram-open')!.click();
    expect(dialog.open).toBe(false);
    diagrams.small.render(tree('a+b') as PatternNode, true, noTitle);
    document.getElementById('diagram-open')!.click();
    expect(dialog.open).toBe(true);
    expect(diagrams.large.drawn()?.multiline).toBe(true);
    expect(document.querySelector('#diagram-large svg.rr')).not.toBeNull();

    document.getElementById('diagram-large-zoom-in')!.click();
    expect(document.getElementById('diagram-large-zoom')!.textContent).toBe('125%');
    document.getElementById('diagram-zoom-out')!.click();
    expect(document.getElementById('diagram-zoom')!.textContent).toBe('80%');
    document.getElementById('diagram-zoom')!.click();
    expect(document.getElementById('diagram-zoom')!.textContent).toBe('100%');

    document.getElementById('diagram-save')!.click();
    await vi.waitFor(() => expect(document.querySelector('.toast')?.textContent).toContain(`Saved as ${target}.`));
    expect(offered).toEqual({ defaultPath: 'diagram.svg', filters: [{ name: 'SVG image', extensions: ['svg'] }] });
    expect(host.shell.calls.map((c) => c.command)).toContain('write_text_file_atomically');
    expect(fs.readFileSync(target, 'utf8')).toBe(diagrams.large.svgFile());

    document.getElementById('diagram-close')!.click();
    expect(dialog.open).toBe(false);
    await vi.waitFor(() => expect(spans.at(-1)).toBeNull());
  });
});
