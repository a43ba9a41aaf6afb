/** The clipboard behind every Copy button. */

export const copyFeedbackTime = 1_200;

/** Puts `text` on the clipboard; answers whether it got there. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Some web views refuse the clipboard interface outside a user gesture; the copy command still works.
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    area.style.top = '0';
    document.body.append(area);
    area.select();
    let copied = false;
    try {
      copied = document.execCommand('copy');
    } catch {
      copied = false;
    }
    area.remove();
    return copied;
  }
}

const restoreTimers = new WeakMap<HTMLElement, { timer: ReturnType<typeof setTimeout>; own: string }>();

/** Copies what `text` gives at the moment of each click, and says "Copied" or "Failed" for a while. */
export function bindCopyButton(button: HTMLElement, text: () => string): void {
  button.addEventListener('click', async () => {
    const label = button.querySelector<HTMLElement>('.copy-label') ?? button;
    const pending = restoreTimers.get(button);
    // While feedback shows, the label's own text is the one remembered before it.
    const own = pending ? pending.own : (label.textContent ?? '');
    if (pending) clearTimeout(pending.timer);
    const ok = await copyText(text());
    button.classList.toggle('copied', ok);
    button.classList.toggle('copy-failed', !ok);
    label.textContent = ok ? 'Copied' : 'Failed';
    const timer = setTimeout(() => {
      restoreTimers.delete(button);
      label.textContent = own;
      button.classList.remove('copied', 'copy-failed');
    }, copyFeedbackTime);
    restoreTimers.set(button, { timer, own });
  });
}

/** A bar Copy button: an icon for narrow side panels and the label "Copy". */
export function makeBarCopyButton(title: string): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'copy-button bar-copy';
  button.title = title;
  const svgNs = 'http://www.w3.org/2000/svg';
  const icon = document.createElementNS(svgNs, 'svg');
  icon.setAttribute('class', 'copy-icon');
  icon.setAttribute('viewBox', '0 0 16 16');
  icon.setAttribute('aria-hidden', 'true');
  for (const d of ['M5.5 5.5h7v8h-7z', 'M3.5 10.5v-8h7']) {
    const path = document.createElementNS(svgNs, 'path');
    path.setAttribute('d', d);
    icon.append(path);
  }
  const label = document.createElement('span');
  label.className = 'copy-label';
  label.textContent = 'Copy';
  button.append(icon, label);
  return button;
}
