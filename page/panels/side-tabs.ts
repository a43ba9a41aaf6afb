/**
 * The side panel's tab row when it is short of room: `fitTabs` first sets each tab's name under its
 * icon, then shows icons alone and moves tabs that do not fit into the "more" menu, and the More
 * button opens that menu with every tab and the panel's own buttons.
 */

export interface SideTabs {
  fitTabs(): void;
  openMoreMenu(): void;
  closeMoreMenu(): void;
}

const displayed = (element: HTMLElement) => !element.hidden && getComputedStyle(element).display !== 'none';

export function createSideTabs(
  row: HTMLElement,
  more: HTMLElement,
  tabs: readonly HTMLElement[],
  positionButton: HTMLElement,
  foldButton: HTMLElement,
  selectTab: (index: number) => void,
): SideTabs {
  const menu = document.createElement('div');
  menu.className = 'menu side-more-menu';
  menu.setAttribute('role', 'menu');
  menu.hidden = true;
  document.body.append(menu);

  function fits(): boolean {
    const style = getComputedStyle(row);
    if (style.flexDirection === 'column') return row.scrollWidth <= row.clientWidth + 1;
    const children = [...row.children].filter((c): c is HTMLElement => c instanceof HTMLElement && displayed(c));
    const gap = parseFloat(style.columnGap) || 0;
    const widths = children.reduce((sum, child) => sum + child.getBoundingClientRect().width, 0);
    const room = row.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
    return widths + gap * Math.max(0, children.length - 1) + 5 <= room;
  }

  function fitTabs(): void {
    for (const element of row.querySelectorAll('.overflowed')) element.classList.remove('overflowed');
    row.classList.remove('compact', 'stacked');
    if (!displayed(more)) {
      if (fits()) return;
      // Each tab keeps its name where the row has room for it: a small name under the icon takes
      // less width than a name beside it. Only where even that does not fit do the names go.
      row.classList.add('stacked');
      if (fits()) return;
      row.classList.replace('stacked', 'compact');
    }
    const candidates = [...tabs].reverse().filter((tab) => tab.getAttribute('aria-selected') !== 'true');
    for (const element of [...candidates, positionButton, foldButton]) {
      if (fits()) return;
      if (displayed(element)) element.classList.add('overflowed');
    }
  }

  function item(label: string, icon: Element | null, run: () => void, checked?: boolean): HTMLElement {
    const entry = document.createElement('button');
    entry.type = 'button';
    entry.setAttribute('role', checked === undefined ? 'menuitem' : 'menuitemradio');
    if (checked !== undefined) entry.setAttribute('aria-checked', String(checked));
    if (icon) entry.append(icon.cloneNode(true));
    entry.append(label);
    entry.addEventListener('click', () => {
      closeMoreMenu();
      run();
    });
    return entry;
  }

  function openMoreMenu(): void {
    const entries: HTMLElement[] = [];
    tabs.forEach((tab, index) => {
      if (tab.hidden) return;
      const label = tab.querySelector('.tab-label')?.textContent ?? tab.id.replace(/^tab-/, '');
      const count = tab.querySelector('.count')?.textContent ?? '';
      entries.push(item(count ? `${label} (${count})` : label, tab.querySelector('.tab-icon'), () => selectTab(index), tab.getAttribute('aria-selected') === 'true'));
    });
    const separator = document.createElement('div');
    separator.setAttribute('role', 'separator');
    entries.push(separator);
    if (displayed(positionButton) || positionButton.classList.contains('overflowed')) {
      entries.push(item(positionButton.title || positionButton.getAttribute('data-tip') || '', positionButton.querySelector('svg'), () => positionButton.click()));
    }
    entries.push(item(foldButton.title || foldButton.getAttribute('data-tip') || '', foldButton.querySelector('svg'), () => foldButton.click()));
    menu.replaceChildren(...entries);
    const anchor = more.getBoundingClientRect();
    menu.style.top = `${anchor.bottom + 4}px`;
    menu.hidden = false;
    // At least 240 px from the right edge, and more when the menu is wider, so it never runs off.
    const room = Math.max(240, menu.getBoundingClientRect().width + 8);
    menu.style.left = `${Math.max(8, Math.min(anchor.left, window.innerWidth - room))}px`;
    more.setAttribute('aria-expanded', 'true');
    menu.querySelector<HTMLElement>('[role^="menuitem"]')?.focus();
  }

  function closeMoreMenu(): void {
    menu.hidden = true;
    more.setAttribute('aria-expanded', 'false');
  }

  more.addEventListener('click', () => (menu.hidden ? openMoreMenu() : closeMoreMenu()));
  document.addEventListener('pointerdown', (event) => {
    if (!menu.hidden && !menu.contains(event.target as Node) && !more.contains(event.target as Node)) closeMoreMenu();
  });
  menu.addEventListener('keydown', (event) => {
    const items = [...menu.querySelectorAll<HTMLElement>('[role^="menuitem"]')];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (event.key === 'Escape') {
      event.preventDefault();
      closeMoreMenu();
      more.focus();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    }
  });
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(() => fitTabs()).observe(row);
  // A change of a tab's count is fitted in the next frame, once for all the changes before it: the
  // fit reads the row's layout, and read in the task of the change (a run's result, a long
  // pattern's marks) it laid out there everything else that task had changed.
  let fitWaits = false;
  const fitSoon = () => {
    if (fitWaits) return;
    fitWaits = true;
    const fit = () => {
      fitWaits = false;
      fitTabs();
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(fit);
    else queueMicrotask(fit);
  };
  new MutationObserver(fitSoon).observe(row, { subtree: true, childList: true, characterData: true, attributeFilter: ['hidden'] });
  return { fitTabs, openMoreMenu, closeMoreMenu };
}
