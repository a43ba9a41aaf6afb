/** The page's own dialogs close on a click on their backdrop (outside the dialog's box). */

export function closeOnBackdrop(dialog: HTMLDialogElement): void {
  dialog.addEventListener('click', (event) => {
    if (event.target !== dialog || !dialog.open) return;
    // A click on the dialog's own padding also targets the dialog element: only outside its box
    // is the backdrop.
    const box = dialog.getBoundingClientRect();
    const inside =
      event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    if (!inside) dialog.close();
  });
}
