/**
 * Type-ahead on a closed select that goes by whole names first: the letters typed within a second
 * choose the option named exactly so, and only where none is, the first whose name begins with
 * them. A select's own type-ahead takes the first that begins with them, so "Java" reaches
 * JavaScript when it is listed before Java.
 */

/** How long the letters typed join into one name. */
export const typeAheadPause = 1000;

/** Takes over `select`'s type-ahead; a choice changes its value and sends `change`, as a pick does. */
export function typeAheadByName(select: HTMLSelectElement): void {
  let typed = '';
  let last = -Infinity;
  select.addEventListener('keydown', (event) => {
    if (event.key.length !== 1 || event.ctrlKey || event.metaKey || event.altKey) return;
    // A space begins no name: it opens the list, as it does without a name being typed.
    if (event.key === ' ' && typed === '') return;
    const now = event.timeStamp;
    typed = now - last > typeAheadPause ? event.key : typed + event.key;
    last = now;
    event.preventDefault();
    const wanted = typed.toLocaleLowerCase();
    const options = [...select.options].filter((option) => !option.disabled && option.value !== '');
    const name = (option: HTMLOptionElement) => (option.textContent ?? '').trim().toLocaleLowerCase();
    const found = options.find((option) => name(option) === wanted) ?? options.find((option) => name(option).startsWith(wanted));
    if (!found || found.value === select.value) return;
    select.value = found.value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}
