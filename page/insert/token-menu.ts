/**
 * The insert menu: a list of tokens, actions and submenus under a button, rebuilt from the
 * catalog at every opening, opened by the button, at the caret or at the pointer, and placed inside
 * the window. One submenu is open at a time, beside its row, opened by the pointer resting on the
 * row or by the keys. Keys move through it; Escape or a press outside closes it. Labels go in as text.
 */
import { badgeElement } from '../explain/badge';
import { isAction, isNote, isSubmenu, tokenShown, type MenuEntry, type Token } from '../../workbench/insert/catalog';
import { closeOnPressOutside } from './outside';
import { applyPlacement, placeAt, placeBelow, placeBeside } from './placement';

export interface TokenMenu {
  /** Opens the menu at a point of the window. */
  openAt(x: number, y: number): void;
  close(): void;
  readonly element: HTMLElement;
}

/** The row's own button, not those of its submenu. */
const controlOf = (item: Element): HTMLButtonElement | null => item.querySelector<HTMLButtonElement>(':scope > button');
const submenuOf = (item: Element): HTMLUListElement | null => item.querySelector<HTMLUListElement>(':scope > ul');
const controlsOf = (ul: Element): HTMLButtonElement[] =>
  [...ul.children].map(controlOf).filter((b): b is HTMLButtonElement => !!b && !b.disabled);
const firstEnabled = (ul: Element): HTMLButtonElement | undefined => controlsOf(ul)[0];

export function createTokenMenu(button: HTMLElement, entries: () => MenuEntry[], pick: (token: Token) => void): TokenMenu {
  const menu = list([]);
  menu.classList.add('token-menu', 'placed');
  menu.hidden = true;
  button.after(menu);
  button.setAttribute('aria-haspopup', 'menu');
  button.setAttribute('aria-expanded', 'false');
  let returnFocus: HTMLElement | null = null;

  function close(): void {
    if (menu.hidden) return;
    closeSubmenus(menu);
    menu.hidden = true;
    button.setAttribute('aria-expanded', 'false');
    returnFocus?.focus();
  }

  function row(entry: MenuEntry): HTMLLIElement {
    const item = document.createElement('li');
    if (entry === '-') {
      item.className = 'menu-separator';
      item.setAttribute('role', 'separator');
      return item;
    }
    const control = document.createElement('button');
    control.type = 'button';
    control.setAttribute('role', 'menuitem');
    item.append(control);
    // The row under the pointer takes the focus, so that the keys go on from where the pointer is
    // and one row is lit at a time; a submenu's row opens its submenu, any other closes its siblings'.
    control.addEventListener('mouseenter', () => {
      control.focus({ preventScroll: true });
      if (item.classList.contains('has-submenu')) openSubmenu(item, false);
      else closeSubmenus(item.parentElement!);
    });
    if (isNote(entry)) {
      control.disabled = true;
      control.textContent = entry.label;
      return item;
    }
    const label = document.createElement('span');
    label.className = 'menu-label';
    label.textContent = entry.label;
    const hint = document.createElement('span');
    hint.className = 'menu-hint';
    if (isSubmenu(entry) || isAction(entry)) {
      control.append(badgeElement(entry.badge), label, hint);
    } else {
      const shown = tokenShown(entry);
      const glyph = entry.glyph ?? shown;
      const badge = badgeElement(entry.badge, glyph, entry.variant);
      control.append(badge, label, hint);
      if (shown !== badge.textContent) hint.textContent = shown;
    }
    if (isSubmenu(entry)) {
      item.classList.add('has-submenu');
      control.setAttribute('aria-haspopup', 'menu');
      control.setAttribute('aria-expanded', 'false');
      hint.textContent = '›';
      hint.setAttribute('aria-hidden', 'true');
      const nested = list(entry.submenu());
      nested.classList.add('token-menu', 'submenu', 'placed');
      nested.hidden = true;
      item.append(nested);
      control.addEventListener('click', () => openSubmenu(item, true));
    } else if (isAction(entry)) {
      control.addEventListener('click', () => {
        close();
        entry.run();
      });
    } else {
      control.addEventListener('click', () => {
        close();
        pick(entry);
      });
    }
    return item;
  }

  function list(rows: readonly MenuEntry[]): HTMLUListElement {
    const ul = document.createElement('ul');
    ul.className = 'menu';
    ul.setAttribute('role', 'menu');
    ul.append(...rows.map(row));
    return ul;
  }

  /** Shows a row's submenu beside it, after closing any other open in the same list. */
  function openSubmenu(item: HTMLElement, focusFirst: boolean): void {
    const nested = submenuOf(item);
    if (!nested) return;
    closeSubmenus(item.parentElement!, item);
    if (nested.hidden) {
      nested.hidden = false;
      nested.scrollTop = 0;
      controlOf(item)?.setAttribute('aria-expanded', 'true');
      const inset = parseFloat(getComputedStyle(nested).paddingTop) || 0;
      const row = controlOf(item)!.getBoundingClientRect();
      applyPlacement(nested, (size, view) => placeBeside(row, size, view, inset));
    }
    if (focusFirst) firstEnabled(nested)?.focus();
  }

  /** Closes the open submenus of a list and every submenu under them, except `keep`'s. */
  function closeSubmenus(ul: Element, keep?: Element): void {
    for (const item of ul.children) {
      const nested = submenuOf(item);
      if (!nested || item === keep || nested.hidden) continue;
      closeSubmenus(nested);
      nested.hidden = true;
      controlOf(item)?.setAttribute('aria-expanded', 'false');
    }
  }

  function open(at?: { x: number; y: number }): void {
    returnFocus = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : button;
    menu.replaceChildren(...entries().map(row));
    menu.classList.toggle('at-point', at !== undefined);
    menu.hidden = false;
    menu.scrollTop = 0;
    button.setAttribute('aria-expanded', 'true');
    const anchor = button.getBoundingClientRect();
    applyPlacement(menu, (size, view) => (at ? placeAt(at.x, at.y, size, view) : placeBelow(anchor, size, view)));
    firstEnabled(menu)?.focus();
  }

  button.addEventListener('click', () => (menu.hidden ? open() : close()));
  // A submenu is placed for where its row was; once the list under it scrolls, it closes.
  menu.addEventListener('scroll', () => closeSubmenus(menu));

  menu.addEventListener('keydown', (event) => {
    const control = event.target instanceof HTMLButtonElement ? event.target : null;
    const ul = control?.closest('ul');
    const parentRow = ul?.classList.contains('submenu') ? ul.parentElement : null;
    if (event.key === 'Escape') {
      event.preventDefault();
      // Escape closes the submenu the focus is in, and the whole menu from its first level.
      if (parentRow) {
        closeSubmenus(parentRow.parentElement!);
        controlOf(parentRow)?.focus();
      } else close();
      return;
    }
    if (!control || !ul) return;
    const siblings = controlsOf(ul);
    const index = siblings.indexOf(control);
    const hasSubmenu = control.parentElement?.classList.contains('has-submenu') === true;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const step = event.key === 'ArrowDown' ? 1 : -1;
      siblings[(index + step + siblings.length) % siblings.length]?.focus();
    } else if (event.key === 'Home' || event.key === 'End') {
      siblings[event.key === 'Home' ? 0 : siblings.length - 1]?.focus();
    } else if ((event.key === 'ArrowRight' || event.key === 'Enter' || event.key === ' ') && hasSubmenu) {
      openSubmenu(control.parentElement!, true);
    } else if (event.key === 'ArrowLeft' && parentRow) {
      closeSubmenus(parentRow.parentElement!);
      controlOf(parentRow)?.focus();
    } else return;
    event.preventDefault();
  });

  closeOnPressOutside(menu, button, close);

  return { openAt: (x, y) => open({ x, y }), close, element: menu };
}
