// Enter in a dialog's one-line field does what the dialog's primary button does. Left to itself,
// the web view submits a dialog's form with its first submit button, which in our dialogs is
// Cancel or Close (they stand first, on the left), so Enter would close the dialog and drop what
// was typed. A field with an Enter of its own (it prevents the default) keeps it.

const handled = new WeakSet<Document>();

/** The input types whose Enter submits a form; others (check boxes, buttons) have an Enter of their own. */
const submittingTypes = new Set(['text', 'search', 'url', 'email', 'tel', 'password', 'number']);

/** Makes Enter in a one-line field of any open dialog of `doc` press that dialog's primary button. Once per document. */
export function enterPressesPrimary(doc: Document = document): void {
  if (handled.has(doc)) return;
  handled.add(doc);
  doc.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.defaultPrevented || event.isComposing) return;
    if (event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
    const field = event.target;
    if (!(field instanceof HTMLInputElement) || !submittingTypes.has(field.type)) return;
    const dialog = field.closest('dialog');
    if (!dialog?.open) return;
    const primary = dialog.querySelector<HTMLButtonElement>('.dialog-buttons button.primary');
    if (!primary) return;
    event.preventDefault();
    if (!primary.disabled) primary.click();
  });
}
