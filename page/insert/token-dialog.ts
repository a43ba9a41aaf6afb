/**
 * The token dialog: asks for the values a token needs (a count, a hex code, a name, a group),
 * previews the text it will insert with its meaning in plain English, and keeps Insert disabled
 * while the values are not acceptable, saying why. At most one exists at a time.
 */
import { parsePattern } from '../../flavors/parse';
import type { FlavorId } from '../../flavors/registry';
import { closeOnBackdrop } from '../widgets/backdrop';
import { badgeElement } from '../explain/badge';
import { explainPattern } from '../../workbench/explain/explain';
import { tokenShown, type FormResult, type Token } from '../../workbench/insert/catalog';

export interface TokenDialogOptions {
  flavor: FlavorId;
  flags: string;
  insert(text: string): void;
  cancel(): void;
}

let current: HTMLDialogElement | null = null;

/** The plain-English meaning of a built text, read from the explanation of a small sample. */
export function tokenMeaning(token: Token, text: string, flavor: FlavorId, flags: string): string {
  const close = token.close ?? '';
  const sample =
    token.mode === 'suffix' ? `a${text}` : token.mode === 'wrap' ? `${text}${token.empty?.includes('|') ? 'a|b' : 'a'}${close}` : text;
  const rows = explainPattern(parsePattern(sample, flags, flavor), flags, flavor, sample);
  const first = rows[0];
  if (!first) return '';
  if (token.mode === 'suffix') return first.children.at(-1)?.label ?? first.label;
  return first.label;
}

export function openTokenDialog(token: Token, options: TokenDialogOptions): HTMLDialogElement {
  current?.remove();
  const form = token.form!;
  const dialog = document.createElement('dialog');
  dialog.className = 'dialog token-dialog';
  current = dialog;
  const body = document.createElement('form');
  body.method = 'dialog';

  const title = document.createElement('div');
  title.className = 'token-dialog-title';
  const heading = document.createElement('span');
  heading.textContent = token.label;
  title.append(badgeElement(token.badge, token.glyph ?? token.text, token.variant), heading);

  const fields = document.createElement('div');
  fields.className = 'token-fields';
  const controls: (HTMLInputElement | HTMLSelectElement)[] = [];
  for (const field of form.fields) {
    const label = document.createElement('label');
    label.className = 'token-field';
    const name = document.createElement('span');
    name.textContent = field.label;
    let control: HTMLInputElement | HTMLSelectElement;
    if (field.options) {
      const select = document.createElement('select');
      for (const option of field.options) select.append(new Option(option.label, option.value));
      select.disabled = field.options.length === 0;
      control = select;
    } else {
      const input = document.createElement('input');
      input.type = 'text';
      input.spellcheck = false;
      input.autocomplete = 'off';
      if (field.short) input.className = 'short';
      control = input;
    }
    control.name = field.id;
    control.value = field.value;
    controls.push(control);
    label.append(name, control);
    fields.append(label);
  }

  const preview = document.createElement('div');
  preview.className = 'token-preview';
  const code = document.createElement('code');
  const meaning = document.createElement('span');
  meaning.className = 'token-meaning';
  preview.append(code, meaning);
  const problem = document.createElement('p');
  problem.className = 'token-problem';
  problem.setAttribute('role', 'status');

  const buttons = document.createElement('div');
  buttons.className = 'dialog-buttons';
  const cancel = document.createElement('button');
  cancel.value = 'cancel';
  cancel.formNoValidate = true;
  cancel.textContent = 'Cancel';
  const insert = document.createElement('button');
  insert.value = 'insert';
  insert.className = 'primary';
  insert.textContent = 'Insert';
  buttons.append(cancel, insert);
  body.append(title, fields, preview, problem, buttons);
  dialog.append(body);
  document.body.append(dialog);

  let built: FormResult = { error: '' };
  function update(): void {
    const values = Object.fromEntries(controls.map((control) => [control.name, control.value]));
    built = form.build(values);
    if ('text' in built) {
      code.textContent = token.mode === 'wrap' ? tokenShown({ ...token, text: built.text }) : built.text;
      meaning.textContent = tokenMeaning(token, built.text, options.flavor, options.flags);
      problem.textContent = '';
      preview.hidden = false;
      insert.disabled = false;
    } else {
      preview.hidden = true;
      problem.textContent = built.error;
      insert.disabled = true;
    }
  }
  body.addEventListener('input', update);
  body.addEventListener('change', update);
  body.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    if (!insert.disabled) dialog.close('insert');
  });
  // A button's own submission closes the dialog with its value; the form never navigates.
  body.addEventListener('submit', (event) => {
    event.preventDefault();
    const submitter = (event as SubmitEvent).submitter as HTMLButtonElement | null;
    dialog.close(submitter?.value === 'insert' && !insert.disabled ? 'insert' : 'cancel');
  });
  dialog.addEventListener('close', () => {
    dialog.remove();
    if (current === dialog) current = null;
    if (dialog.returnValue === 'insert' && 'text' in built) options.insert(built.text);
    else options.cancel();
  });
  closeOnBackdrop(dialog);

  update();
  dialog.returnValue = '';
  dialog.showModal();
  const first = controls[0];
  first?.focus();
  if (first instanceof HTMLInputElement) first.select();
  return dialog;
}
