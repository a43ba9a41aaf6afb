/**
 * The page-wide tooltip: every element with a non-empty title shows this one instead of the web
 * view's own. While an element is the target its title is moved into `data-tip` (so the web view
 * shows nothing of its own) and given back when it is released.
 */

export const tooltipDelay = 450;
export const tooltipWarmWindow = 300;
const gap = 7;
const margin = 8;
const arrowInset = 10;

interface Target {
  element: HTMLElement;
  labelled: boolean;
  observer: MutationObserver;
}

let tooltip: HTMLElement | null = null;
let tipText: HTMLElement | null = null;
let arrow: HTMLElement | null = null;
let current: Target | null = null;
let shown = false;
let timer: ReturnType<typeof setTimeout> | undefined;
let lastHidden = -Infinity;
let installed = false;
// An element whose title waits for the pointer to move off it (see `withhold`).
let withheld: { element: HTMLElement; finish(): void } | null = null;

const supportsPopover = () => typeof HTMLElement !== 'undefined' && 'showPopover' in HTMLElement.prototype;

function ensureTooltip(): HTMLElement {
  if (tooltip) return tooltip;
  tooltip = document.createElement('div');
  tooltip.className = 'tooltip';
  tooltip.id = 'tooltip';
  tooltip.setAttribute('role', 'tooltip');
  if (supportsPopover()) tooltip.setAttribute('popover', 'manual');
  tipText = document.createElement('span');
  arrow = document.createElement('span');
  arrow.className = 'tooltip-arrow';
  tooltip.append(tipText, arrow);
  document.body.append(tooltip);
  return tooltip;
}

/** The nearest element from `node` up that has a title or a kept tip. */
function targetOf(node: EventTarget | null): HTMLElement | null {
  let element = node instanceof Element ? node : null;
  while (element) {
    if (element instanceof HTMLElement && (element.hasAttribute('title') || element.hasAttribute('data-tip'))) return element;
    element = element.parentElement;
  }
  return null;
}

/** Places the tooltip below the element, or above when it fits only there. Exported for tests. */
export function placeTooltip(
  anchor: { top: number; bottom: number; left: number; width: number },
  size: { width: number; height: number },
  window: { width: number; height: number },
): { top: number; left: number; side: 'below' | 'above'; arrowLeft: number } {
  const fitsBelow = anchor.bottom + gap + size.height <= window.height - margin;
  const fitsAbove = anchor.top - gap - size.height >= margin;
  const side = fitsBelow || !fitsAbove ? 'below' : 'above';
  const top = side === 'below' ? anchor.bottom + gap : anchor.top - gap - size.height;
  const centre = anchor.left + anchor.width / 2;
  const left = Math.max(margin, Math.min(centre - size.width / 2, window.width - margin - size.width));
  const arrowLeft = Math.max(arrowInset, Math.min(centre - left, size.width - arrowInset));
  return { top: Math.round(top), left: Math.round(left), side, arrowLeft: Math.round(arrowLeft) };
}

function place(): void {
  if (!current || !tooltip || !tipText || !arrow) return;
  tipText.textContent = current.element.getAttribute('data-tip') ?? '';
  const box = current.element.getBoundingClientRect();
  const own = tooltip.getBoundingClientRect();
  const spot = placeTooltip(box, own, { width: window.innerWidth, height: window.innerHeight });
  tooltip.style.top = `${spot.top}px`;
  tooltip.style.left = `${spot.left}px`;
  tooltip.dataset.side = spot.side;
  arrow.style.left = `${spot.arrowLeft}px`;
}

function show(): void {
  if (!current) return;
  if (!current.element.isConnected) {
    release();
    return;
  }
  const element = ensureTooltip();
  tipText!.textContent = current.element.getAttribute('data-tip') ?? '';
  if (supportsPopover() && !element.matches(':popover-open')) {
    try {
      element.showPopover();
    } catch {
      // A popover that cannot open still shows as a fixed element.
    }
  }
  place();
  element.classList.add('shown');
  shown = true;
}

function hide(): void {
  clearTimeout(timer);
  if (!shown || !tooltip) return;
  tooltip.classList.remove('shown');
  if (supportsPopover()) {
    try {
      tooltip.hidePopover();
    } catch {
      // Already hidden.
    }
  }
  shown = false;
  lastHidden = performance.now();
}

/** Gives an element back the title it had before it was the target. */
function giveBack(element: HTMLElement, labelled: boolean): void {
  const tip = element.getAttribute('data-tip');
  if (tip !== null) element.setAttribute('title', tip);
  element.removeAttribute('data-tip');
  if (labelled) element.removeAttribute('aria-label');
  if (element.getAttribute('aria-describedby') === 'tooltip') element.removeAttribute('aria-describedby');
}

/**
 * Keeps an element's title away until the pointer moves off it: a title given back while the
 * pointer rests on the element would be drawn by the web view as its own tooltip there, until the
 * pointer moves. A title the owner sets meanwhile is the one given back.
 */
function withhold(element: HTMLElement, labelled: boolean): void {
  const takeOwnersTitle = () => {
    const next = element.getAttribute('title');
    if (next === null) return;
    element.setAttribute('data-tip', next);
    element.removeAttribute('title');
  };
  takeOwnersTitle();
  const observer = new MutationObserver(takeOwnersTitle);
  observer.observe(element, { attributes: true, attributeFilter: ['title'] });
  const finish = () => {
    observer.disconnect();
    document.removeEventListener('pointermove', moved, true);
    if (withheld?.element === element) withheld = null;
    giveBack(element, labelled);
  };
  const moved = (event: PointerEvent) => {
    if (!(event.target instanceof Node && element.contains(event.target))) finish();
  };
  document.addEventListener('pointermove', moved, true);
  withheld?.finish();
  withheld = { element, finish };
}

function release(): void {
  clearTimeout(timer);
  if (current) {
    const { element, labelled, observer } = current;
    observer.disconnect();
    if (element instanceof HTMLSelectElement && document.activeElement === element) {
      // A select whose list was just opened: the pointer left for the list. Given back now, the
      // title would be drawn by the web view as its own tooltip, over the list's first rows; it
      // waits until the select lets go of the focus, once the list has closed, and the pointer,
      // left where the chosen row was, has moved off the select.
      element.addEventListener('blur', () => withhold(element, labelled), { once: true });
    } else giveBack(element, labelled);
  }
  current = null;
  hide();
}

function begin(element: HTMLElement): void {
  if (current?.element === element) return;
  release();
  if (withheld?.element === element) withheld.finish();
  const title = element.getAttribute('title') ?? '';
  if (title.trim() === '') return;
  element.setAttribute('data-tip', title);
  element.removeAttribute('title');
  const labelled = !element.hasAttribute('aria-label') && (element.textContent ?? '').trim() === '';
  if (labelled) element.setAttribute('aria-label', title);
  element.setAttribute('aria-describedby', 'tooltip');
  const observer = new MutationObserver(() => {
    const next = element.getAttribute('title');
    if (next === null || current?.element !== element) return;
    // The owner set a new title: take it over, and redraw a tooltip that shows.
    element.setAttribute('data-tip', next);
    element.removeAttribute('title');
    if (shown) place();
  });
  observer.observe(element, { attributes: true, attributeFilter: ['title'] });
  current = { element, labelled, observer };
  const wait = performance.now() - lastHidden < tooltipWarmWindow ? 0 : tooltipDelay;
  timer = setTimeout(show, wait);
}

/** Installs the tooltip for the whole page; later calls do nothing. */
export function installTooltips(): void {
  if (installed) return;
  installed = true;
  document.addEventListener('pointerover', (event) => {
    if (event.pointerType === 'touch') return;
    const target = targetOf(event.target);
    if (target && (target.hasAttribute('title') || target === withheld?.element)) begin(target);
    else if (!target) release();
  });
  document.addEventListener('pointerout', (event) => {
    if (!current) return;
    const to = event.relatedTarget;
    if (!(to instanceof Node) || !current.element.contains(to)) {
      if (event.target instanceof Node && current.element.contains(event.target)) release();
    }
  });
  document.addEventListener('focusin', (event) => {
    const target = targetOf(event.target);
    if (target && target.hasAttribute('title') && target.matches(':focus-visible')) begin(target);
  });
  document.addEventListener('focusout', (event) => {
    if (!current) return;
    const to = event.relatedTarget;
    if (!(to instanceof Node) || !current.element.contains(to)) release();
  });
  document.addEventListener('pointerdown', hide, true);
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.key !== 'Shift' && event.key !== 'Tab') hide();
    },
    true,
  );
  document.addEventListener('scroll', hide, true);
  window.addEventListener('blur', release);
}

/** Forgets every state; for tests. */
export function resetTooltipsForTests(): void {
  release();
  withheld?.finish();
  tooltip?.remove();
  tooltip = tipText = arrow = null;
  lastHidden = -Infinity;
}
