// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { enterPressesPrimary } from './dialog-enter';

/** A dialog as the page writes them: Cancel first, the primary button last. */
function dialogWith(fields: string): { dialog: HTMLDialogElement; primary: ReturnType<typeof vi.fn>; cancel: ReturnType<typeof vi.fn> } {
  const dialog = document.createElement('dialog');
  dialog.innerHTML = `<form method="dialog">${fields}<div class="dialog-buttons"><button type="submit" value="cancel" formnovalidate>Cancel</button><button type="submit" value="save" class="primary">Save</button></div></form>`;
  document.body.append(dialog);
  dialog.setAttribute('open', '');
  const primary = vi.fn((event: Event) => event.preventDefault());
  const cancel = vi.fn((event: Event) => event.preventDefault());
  dialog.querySelector('.primary')!.addEventListener('click', primary);
  dialog.querySelector('[value="cancel"]')!.addEventListener('click', cancel);
  return { dialog, primary, cancel };
}

const press = (target: Element, init: KeyboardEventInit = {}) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init }));

describe('Enter in a dialog', () => {
  beforeEach(() => {
    document.body.replaceChildren();
    enterPressesPrimary(document);
    // Made once per document: a second call adds no second press.
    enterPressesPrimary(document);
  });

  it('in a one-line field presses the primary button once, not the first one', () => {
    const { dialog, primary, cancel } = dialogWith('<input id="name" type="text"><input id="what" type="search">');
    for (const id of ['name', 'what']) press(dialog.querySelector(`#${id}`)!);
    expect(primary).toHaveBeenCalledTimes(2);
    expect(cancel).not.toHaveBeenCalled();
  });

  it.each([
    ['a text area', '<textarea id="f"></textarea>', {}],
    ['a check box', '<input id="f" type="checkbox">', {}],
    ['a chord', '<input id="f" type="text">', { ctrlKey: true }],
    ['a field with an Enter of its own', '<input id="f" type="text" data-own>', {}],
  ])('leaves %s alone', (_, fields, init) => {
    const { dialog, primary } = dialogWith(fields);
    const field = dialog.querySelector('#f')!;
    if (field.hasAttribute('data-own')) field.addEventListener('keydown', (event) => event.preventDefault());
    press(field, init);
    expect(primary).not.toHaveBeenCalled();
  });

  it('does nothing with a primary button that is disabled, nor in a dialog without one', () => {
    const { dialog, primary } = dialogWith('<input id="f" type="text">');
    dialog.querySelector<HTMLButtonElement>('.primary')!.disabled = true;
    const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    dialog.querySelector('#f')!.dispatchEvent(event);
    expect(primary).not.toHaveBeenCalled();
    // Not submitted with Cancel either.
    expect(event.defaultPrevented).toBe(true);
    const plain = document.createElement('dialog');
    plain.innerHTML = '<input id="g" type="text">';
    document.body.append(plain);
    plain.setAttribute('open', '');
    const loose = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    plain.querySelector('#g')!.dispatchEvent(loose);
    expect(loose.defaultPrevented).toBe(false);
  });
});
