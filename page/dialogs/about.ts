// The About dialog (version, which engine answers for each flavor, the maker) and the licences
// dialog (every open-source component the build ships, with its licence texts, from the page's
// file /third-party-licenses.json, made when the program is built). Both are built on first use
// and kept for the page's lifetime. Licence texts enter the page as text, and only when their
// item is first opened.
import { jsEngine } from '../../engines/javascript/detect';
import { closeOnBackdrop } from '../widgets/backdrop';
import { copyFeedbackTime, copyText } from '../widgets/copy';
import { button, element } from '../widgets/element';
import { aboutEngineRows } from './engine-texts';
import { versionText } from '../host/version';
import { isMac } from '../widgets/keys';
import { makerSite, sourcePage } from '../workspace/maker';
import { runsInDesktopShell } from '../host/shell';
import { askInstalledJava, knownInstalledJava } from '../host/installed-java';
import type { Shell } from '../../files/shell';
import { messageOf } from '../../engines/contract';

const copyright = '© 2026 Corvel';

/** One component of the licence list. */
export interface LicenseItem {
  name: string;
  version: string;
  license: string;
  /** Indexes into the list's `texts`, in display order. */
  texts: number[];
}

/** The licence list as the build writes it. */
export interface LicenseList {
  generated: string;
  groups: { name: string; items: LicenseItem[] }[];
  texts: string[];
}

let aboutDialog: { dialog: HTMLDialogElement; version: HTMLElement; rows: HTMLElement } | null = null;

/** The engine rows, with the installed JDK as last described by the host. */
function showEngineRows(rows: HTMLElement): void {
  const entries = aboutEngineRows({ desktop: runsInDesktopShell(), jsEngine, installedJava: knownInstalledJava() });
  rows.replaceChildren(
    ...entries.flatMap(([label, value], i) => {
      const term = element('dt', i === 0 ? 'about-gap' : '', label);
      const definition = element('dd', i === 0 ? 'about-gap' : '', value);
      return [term, definition];
    }),
  );
}

/**
 * Builds the About dialog on first use, refreshes its version and engine rows, and shows it. With
 * the desktop program's `shell`, the host is asked again about the installed JDK (Java may have
 * run, or been installed, since) and the rows follow its answer.
 */
export function openAboutDialog(shell?: Shell): void {
  if (!aboutDialog) aboutDialog = buildAboutDialog();
  const { dialog, version, rows } = aboutDialog;
  version.textContent = `Version ${versionText}`;
  showEngineRows(rows);
  if (shell) void askInstalledJava(shell).then(() => showEngineRows(rows));
  if (dialog.open) return;
  dialog.showModal();
  // Opening focuses the licenses button at the foot, which scrolls a dialog taller than a low
  // window down to it (now or as the focus is revealed at the next frame): the dialog opens at its
  // top, name and version, instead.
  dialog.scrollTop = 0;
  requestAnimationFrame(() => (dialog.scrollTop = 0));
}

function buildAboutDialog(): NonNullable<typeof aboutDialog> {
  const dialog = element('dialog', 'dialog about-dialog');
  dialog.setAttribute('aria-label', 'About Glimmet');
  const logo = element('div', 'about-logo');
  logo.setAttribute('aria-hidden', 'true');
  logo.append(element('span', 'logo-period', '.'), element('span', 'logo-asterisk', '*'));
  const version = element('p', 'about-version');
  const rows = element('dl', 'about-rows');
  const licenses = button('copy-button', 'Third-party licenses…');
  // The licences open over About, which stays open beneath them: Escape or Close in the licences
  // comes back here, and a second Escape closes About.
  licenses.addEventListener('click', () => openLicensesDialog());
  const foot = element('div', 'about-foot');
  const maker = element('div', 'about-maker');
  maker.setAttribute('role', 'img');
  maker.setAttribute('aria-label', 'Corvel');
  foot.append(
    maker,
    element('p', '', `${makerSite} · ${copyright}`),
    element('p', '', `Nothing you type leaves your ${isMac ? 'Mac' : 'computer'}.`),
  );
  dialog.append(logo, element('h1', '', 'Glimmet'), version, rows, licenses, foot);
  closeOnBackdrop(dialog);
  document.body.append(dialog);
  return { dialog, version, rows };
}

let licensesDialog: HTMLDialogElement | null = null;

/**
 * Builds the licences dialog and loads the list on first use; later calls show the same dialog
 * again as it was left (no reload, the search kept). A list that cannot be loaded leaves its
 * failure in the dialog until the page is loaded again.
 */
export function openLicensesDialog(fetchList: (path: string) => Promise<Response> = (path) => fetch(path)): void {
  if (licensesDialog) {
    if (!licensesDialog.open) licensesDialog.showModal();
    return;
  }
  const dialog = element('dialog', 'dialog licenses-dialog');
  dialog.setAttribute('aria-label', 'Third-party licenses');
  licensesDialog = dialog;
  const head = element('div', 'licenses-head');
  const close = button('copy-button', 'Close');
  close.addEventListener('click', () => dialog.close());
  head.append(element('span', 'licenses-title', 'Third-party licenses'), close);
  const search = element('input', 'licenses-search');
  search.type = 'search';
  search.placeholder = 'Search by name or license';
  search.setAttribute('aria-label', 'Search the licenses');
  const body = element('div', 'licenses-body', 'Loading…');
  dialog.append(head, search, body);
  closeOnBackdrop(dialog);
  document.body.append(dialog);
  dialog.showModal();

  void (async () => {
    let list: LicenseList;
    try {
      const response = await fetchList('/third-party-licenses.json');
      if (!response.ok) throw new Error(String(response.status));
      list = (await response.json()) as LicenseList;
      const view = renderLicenses(list);
      body.replaceChildren(...view.nodes);
      search.addEventListener('input', () => view.search(search.value));
    } catch (error) {
      body.textContent = `Couldn’t load the licenses (${messageOf(error)}).`;
    }
  })();
}

/** The licence list's nodes and its search. */
export interface LicensesView {
  nodes: Node[];
  /** Hides the items whose name and licence do not contain the query (trimmed, case ignored). */
  search(query: string): void;
}

/** Builds the licence list's content: the note, the source offer and one section per group. */
export function renderLicenses(list: LicenseList, desktop: boolean = runsInDesktopShell()): LicensesView {
  const groups: { details: HTMLDetailsElement; items: { details: HTMLDetailsElement; words: string }[] }[] = [];
  for (const [g, group] of list.groups.entries()) {
    const details = element('details', 'licenses-group');
    details.open = g === 0;
    const summary = element('summary', '', `${group.name} `);
    summary.append(element('span', 'licenses-count', String(group.items.length)));
    details.append(summary);
    const items = group.items.map((item) => {
      const itemDetails = element('details', 'licenses-item');
      const itemSummary = element('summary');
      itemSummary.append(element('span', 'licenses-name', `${item.name} ${item.version}`), element('span', 'licenses-license', item.license));
      itemDetails.append(itemSummary);
      itemDetails.addEventListener('toggle', () => {
        if (!itemDetails.open || itemDetails.querySelector('.licenses-text')) return;
        const texts = item.texts.map((index) => list.texts[index] ?? '');
        itemDetails.append(element('pre', 'licenses-text', texts.join('\n\n— — —\n\n')));
      });
      details.append(itemDetails);
      return { details: itemDetails, words: `${item.name} ${item.license}`.toLowerCase() };
    });
    groups.push({ details, items });
  }
  const nodes: Node[] = [
    element('p', 'licenses-note', 'Glimmet includes the following open-source software, under these licenses.'),
    sourceOffer(desktop),
    ...groups.map((group) => group.details),
  ];
  return {
    nodes,
    search(text: string): void {
      const query = text.trim().toLowerCase();
      for (const group of groups) {
        let shown = false;
        for (const item of group.items) {
          const visible = query === '' || item.words.includes(query);
          if (item.details.hidden === visible) item.details.hidden = !visible;
          shown ||= visible;
        }
        group.details.hidden = query !== '' && !shown;
        if (query !== '') group.details.open = shown;
      }
    },
  };
}

/** The note saying where the sources are, with a Copy button on the desktop and a link in a browser. */
function sourceOffer(desktop: boolean): HTMLElement {
  const note = element(
    'p',
    'licenses-note',
    'Some of these licenses (the GPL, the MPL and Perl’s) ask that the source code be available. It is, in the exact versions Glimmet is built from, at ',
  );
  const shown = sourcePage.replace(/^https?:\/\//, '');
  if (desktop) {
    const copy = button('copy-button licenses-copy', 'Copy');
    let timer: ReturnType<typeof setTimeout> | undefined;
    copy.addEventListener('click', async () => {
      const ok = await copyText(sourcePage);
      clearTimeout(timer);
      copy.textContent = ok ? 'Copied' : 'Failed';
      timer = setTimeout(() => (copy.textContent = 'Copy'), copyFeedbackTime);
    });
    note.append(element('code', 'licenses-url', shown), '. ', copy);
  } else {
    const link = element('a', '', shown);
    link.href = sourcePage;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    note.append(link, '.');
  }
  return note;
}
