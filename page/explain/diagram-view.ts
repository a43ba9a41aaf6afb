/**
 * The railroad diagram in an element of the page: laid out to the element's width, zoomed,
 * linked to the pattern editor through its callbacks, and exportable as a standalone SVG file
 * whose colours and fonts are written out, so it draws the same in any viewer.
 */
import type { PatternNode, Span } from '../../flavors/tree';
import { drawRailroad, type TextMeasure } from '../../workbench/explain/railroad';

export const zoomSteps: readonly number[] = [0.5, 0.67, 0.8, 1, 1.25, 1.5, 2, 3];
const minZoom = 0.5;
const maxZoom = 3;
/** Width changes smaller than this do not lay the drawing out again. */
export const resizeThreshold = 24;
export const resizeDelay = 120;

/** The style variables written into an exported file, in this order. */
export const exportedVariables: readonly string[] = [
  '--text', '--muted', '--surface', '--bg', '--border', '--rx-class', '--period', '--rx-anchor',
  '--rx-escape', '--danger', '--rx-group', '--rx-quant', '--accent', '--selection', '--mono', '--sans',
];

const svgNamespace = 'http://www.w3.org/2000/svg';

export type TitleOf = (start: number, end: number) => string;

/** What a view draws: a pattern tree, whether the m flag is on, and its items' titles. */
export interface DiagramInput {
  tree: PatternNode;
  multiline: boolean;
  titleOf: TitleOf;
}

export interface DiagramCallbacks {
  /** The pointer is over an item (its span) or over none (null). */
  hover(span: Span | null): void;
  select(span: Span): void;
}

export interface DiagramView {
  /** Draws a tree, or empties the view for null. */
  render(tree: PatternNode | null, multiline: boolean, titleOf: TitleOf): void;
  /** What is drawn, or null. */
  drawn(): DiagramInput | null;
  zoom(): number;
  /** Clamps to 0.5–3, lays out again and tells every zoom listener. */
  setZoom(zoom: number): void;
  /** Zooms to the largest step at which the drawing fits the element whole, and never below `least`. */
  fit(least: number): void;
  /** One step up (1) or down (-1) along the zoom steps. */
  step(direction: 1 | -1): void;
  onZoom(listener: (zoom: number) => void): void;
  /** The standalone SVG text of the drawing at zoom 1, or "" when nothing is drawn. */
  svgFile(): string;
  /** Marks the smallest item that holds an editor selection. */
  markActive(start: number, end: number): void;
}

/** One canvas context per font, made once; its font is set only when the font changes. */
const contexts = new Map<'mono' | 'sans', { context: CanvasRenderingContext2D; font: string } | null>();

function contextFor(kind: 'mono' | 'sans', font: string): CanvasRenderingContext2D | null {
  if (!contexts.has(kind)) {
    let context: CanvasRenderingContext2D | null = null;
    try {
      context = document.createElement('canvas').getContext('2d');
    } catch {
      context = null;
    }
    contexts.set(kind, context ? { context, font: '' } : null);
  }
  const entry = contexts.get(kind);
  if (!entry) return null;
  // Setting a font makes the canvas look the family list up again: only when it changed.
  if (entry.font !== font) {
    entry.context.font = font;
    entry.font = font;
  }
  return entry.context;
}

function rootVariable(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

/**
 * A measure for one layout: texts at 12 px in the page's monospaced or proportional font, each
 * text measured once; 7.2 px per unit without a canvas.
 */
function canvasMeasure(): TextMeasure {
  const mono = contextFor('mono', `12px ${rootVariable('--mono') || 'monospace'}`);
  const sans = contextFor('sans', `12px ${rootVariable('--sans') || 'sans-serif'}`);
  if (!mono || !sans) return (text) => text.length * 7.2;
  const seen = new Map<string, number>();
  return (text, isMono) => {
    const key = (isMono ? 'm' : 's') + text;
    let width = seen.get(key);
    if (width === undefined) {
      width = (isMono ? mono : sans).measureText(text).width;
      seen.set(key, width);
    }
    return width;
  };
}

/** The zoom one step along the steps from the first step at least the current zoom. */
export function steppedZoom(zoom: number, direction: 1 | -1): number {
  let at = zoomSteps.findIndex((step) => step >= zoom - 0.001);
  if (at < 0) at = zoomSteps.length - 1;
  return zoomSteps[Math.min(zoomSteps.length - 1, Math.max(0, at + direction))];
}

/** A style sheet's text inside CDATA, so `&` and `<` in a rule stay text; "]]>" is split across sections. */
function cdata(text: string): string {
  return `<![CDATA[${text.replaceAll(']]>', ']]]]><![CDATA[>')}]]>`;
}

function attribute(text: string): string {
  return text.replace(/[&<>"]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&quot;'));
}

/** A colour variable as the page computes it now, in the browser's rgb() form. */
const computedColour = (name: string): string => colourOf(`var(${name})`);

/** The page's rules for the diagram (selectors starting with `.rr` as a whole class name), in sheet order. */
function diagramRules(): string[] {
  const rules: string[] = [];
  for (const sheet of Array.from(document.styleSheets)) {
    let list: CSSRuleList;
    try {
      list = sheet.cssRules;
    } catch {
      continue;
    }
    for (const rule of Array.from(list)) {
      const selector = (rule as CSSStyleRule).selectorText;
      if (typeof selector === 'string' && /^\.rr(?![A-Za-z0-9_])/.test(selector)) rules.push(rule.cssText);
    }
  }
  return rules;
}

/** Font names only other systems have: a file drawn elsewhere skips to the ones after them. */
const foreignFonts = new Set(['system-ui', '-apple-system', 'blinkmacsystemfont', 'ui-monospace', 'sf mono', 'menlo', 'monaco', 'consolas', 'cascadia mono', 'segoe ui']);

/**
 * The page's whole font list behind a font variable: the desktop program serves the page's style
 * sheet with each list cut to the fonts the computer has, and the whole list beside it as
 * `--mono-declared` or `--sans-declared`.
 */
function declaredFonts(name: '--mono' | '--sans'): string {
  return rootVariable(`${name}-declared`) || rootVariable(name);
}

/** A font list without the names of fonts that exist only on other systems. */
export function portableFonts(list: string): string {
  const kept = list
    .split(',')
    .map((name) => name.trim())
    .filter((name) => name !== '' && !foreignFonts.has(name.replace(/^["']|["']$/g, '').toLowerCase()));
  return kept.join(', ');
}

/** A text with each `var(--name[, fallback])` written as the name's value, else its fallback's, else kept. */
function withVariables(text: string, values: ReadonlyMap<string, string>): string {
  let out = '';
  let at = 0;
  for (let open = text.indexOf('var(', at); open >= 0; open = text.indexOf('var(', at)) {
    let depth = 0;
    let close = open + 3;
    let comma = -1;
    for (; close < text.length; close++) {
      const c = text[close];
      if (c === '(') depth++;
      else if (c === ')' && --depth === 0) break;
      else if (c === ',' && depth === 1 && comma < 0) comma = close;
    }
    if (close >= text.length) break;
    const name = text.slice(open + 4, comma < 0 ? close : comma).trim();
    const value = values.get(name) ?? (comma < 0 ? undefined : withVariables(text.slice(comma + 1, close).trim(), values));
    out += text.slice(at, open) + (value ?? text.slice(open, close + 1));
    at = close + 1;
  }
  return out + text.slice(at);
}

/**
 * A rule with every `var(…)` written as the value it stands for, and every `color-mix(…)` as the
 * colour it makes: viewers outside a browser (librsvg among them) know neither.
 */
export function resolvedRule(rule: string, values: ReadonlyMap<string, string>, colour: (expression: string) => string): string {
  const substituted = withVariables(rule, values);
  return substituted.replace(/color-mix\((?:[^()]|\([^()]*\))*\)/g, (mix) => colour(mix));
}

/** A colour expression as the page computes it, in the browser's rgb() form. */
function colourOf(expression: string): string {
  const probe = document.createElement('span');
  probe.style.color = expression;
  document.body.append(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return colour || expression;
}

/** The standalone file of a drawing's SVG text: its look written out after the opening tag, every value resolved. */
export function standaloneSvg(svg: string): string {
  const values = new Map<string, string>();
  for (const name of exportedVariables) {
    values.set(name, name === '--mono' || name === '--sans' ? portableFonts(declaredFonts(name)) : computedColour(name));
  }
  const style = diagramRules()
    .map((rule) => resolvedRule(rule, values, colourOf))
    .join(' ');
  const head = `<style>${cdata(style)}</style><rect width="100%" height="100%" fill="${attribute(values.get('--bg')!)}"/>`;
  const open = svg.indexOf('>') + 1;
  return svg.slice(0, open) + head + svg.slice(open);
}

/** Makes the view over an element; it watches the element's width and the pointer over it. */
export function createDiagramView(element: HTMLElement, callbacks: DiagramCallbacks): DiagramView {
  let input: DiagramInput | null = null;
  let zoom = 1;
  let laidOutWidth = 0;
  let svgText = '';
  const listeners: ((zoom: number) => void)[] = [];
  let resizeTimer: ReturnType<typeof setTimeout> | undefined;
  let hovered: Element | null = null;

  function layout(): void {
    if (!input) return;
    clearTimeout(resizeTimer);
    const width = element.clientWidth;
    laidOutWidth = width;
    const drawing = drawRailroad(input.tree, {
      measure: canvasMeasure(),
      multiline: input.multiline,
      titleOf: input.titleOf,
      width: Math.max((width - 8) / zoom, 240),
    });
    svgText = drawing.svg;
    const parsed = new DOMParser().parseFromString(svgText, 'image/svg+xml').documentElement;
    // Adopted, not copied: the parsed document is thrown away.
    const svg = document.adoptNode(parsed);
    svg.setAttribute('width', String(Math.round(drawing.width * zoom)));
    svg.setAttribute('height', String(Math.round(drawing.height * zoom)));
    for (const item of Array.from(svg.querySelectorAll('[data-title]'))) {
      const title = document.createElementNS(svgNamespace, 'title');
      title.textContent = item.getAttribute('data-title');
      item.prepend(title);
    }
    hovered = null;
    element.replaceChildren(svg);
  }

  function spanOf(item: Element): Span {
    return { start: Number(item.getAttribute('data-start')), end: Number(item.getAttribute('data-end')) };
  }

  function itemAt(target: EventTarget | null): Element | null {
    if (!(target instanceof Element)) return null;
    const item = target.closest('[data-start]');
    return item && element.contains(item) ? item : null;
  }

  element.addEventListener('mousemove', (event) => {
    const item = itemAt(event.target);
    if (item === hovered) return;
    hovered = item;
    callbacks.hover(item ? spanOf(item) : null);
  });
  element.addEventListener('mouseleave', () => {
    hovered = null;
    callbacks.hover(null);
  });
  element.addEventListener('click', (event) => {
    const item = itemAt(event.target);
    if (item) callbacks.select(spanOf(item));
  });
  element.addEventListener(
    'wheel',
    (event) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      if (event.deltaY < 0) view.step(1);
      else if (event.deltaY > 0) view.step(-1);
    },
    { passive: false },
  );

  if (typeof ResizeObserver !== 'undefined') {
    new ResizeObserver(() => {
      const width = element.clientWidth;
      // A hidden element measures 0 wide: it keeps its drawing until it is shown again.
      if (width === 0 || Math.abs(width - laidOutWidth) < resizeThreshold) return;
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(layout, resizeDelay);
    }).observe(element);
  }

  const view: DiagramView = {
    render(tree, multiline, titleOf) {
      if (!tree) {
        input = null;
        svgText = '';
        hovered = null;
        clearTimeout(resizeTimer);
        element.replaceChildren();
        return;
      }
      input = { tree, multiline, titleOf };
      layout();
    },
    drawn: () => input,
    zoom: () => zoom,
    setZoom(next) {
      zoom = Math.min(maxZoom, Math.max(minZoom, next));
      layout();
      for (const listener of listeners) listener(zoom);
    },
    step(direction) {
      view.setZoom(steppedZoom(zoom, direction));
    },
    fit(least) {
      // The largest step at which the drawing fits whole, tried from the largest down.
      for (const step of [...zoomSteps].reverse()) {
        if (step <= least) break;
        view.setZoom(step);
        const svg = element.querySelector('svg');
        if (svg && Number(svg.getAttribute('width')) <= element.clientWidth - 8 && Number(svg.getAttribute('height')) <= element.clientHeight - 8) return;
      }
      view.setZoom(least);
    },
    onZoom(listener) {
      listeners.push(listener);
    },
    svgFile: () => (svgText === '' ? '' : standaloneSvg(svgText)),
    markActive(start, end) {
      let best: Element | null = null;
      let bestSize = Infinity;
      for (const item of Array.from(element.querySelectorAll('[data-start]'))) {
        item.classList.remove('rr-active');
        const span = spanOf(item);
        const holds = start === end ? span.start <= start && start < span.end : span.start <= start && end <= span.end;
        if (holds && span.end - span.start < bestSize) {
          best = item;
          bestSize = span.end - span.start;
        }
      }
      best?.classList.add('rr-active');
    },
  };
  return view;
}
