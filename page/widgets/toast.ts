/**
 * Transient notices: one toast at a time at the bottom of the window, gone after 6 s. Its time stops
 * while the pointer is over it and starts again in full when the pointer leaves. At most one action.
 */

export const toastDuration = 6_000;

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  /** Removes the toast, but only while it is still the current one. */
  dismiss(): void;
}

let current: { element: HTMLElement; timer: ReturnType<typeof setTimeout> | undefined } | null = null;

function removeCurrent(): void {
  if (!current) return;
  clearTimeout(current.timer);
  current.element.remove();
  current = null;
}

/** Shows `message` (text, never HTML, or an element) as the one toast. */
export function showToast(message: string | Node, action?: ToastAction, duration = toastDuration): Toast {
  removeCurrent();
  const element = document.createElement('div');
  element.className = 'toast';
  element.setAttribute('role', 'status');
  element.append(message);
  if (action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'link-button';
    button.textContent = action.label;
    button.addEventListener('click', () => {
      if (current?.element === element) removeCurrent();
      action.run();
    });
    element.append(' ', button);
  }
  document.body.append(element);
  const mine = { element, timer: undefined as ReturnType<typeof setTimeout> | undefined };
  current = mine;
  const arm = () => {
    clearTimeout(mine.timer);
    mine.timer = setTimeout(() => {
      if (current === mine) removeCurrent();
    }, duration);
  };
  element.addEventListener('pointerenter', () => clearTimeout(mine.timer));
  element.addEventListener('pointerleave', arm);
  arm();
  return {
    dismiss() {
      if (current === mine) removeCurrent();
    },
  };
}
