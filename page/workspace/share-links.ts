/**
 * Share links: the Share dialog builds a link of the workspace (with or without the test text and
 * the tests) and opens one pasted or dropped into it; a link in the page's address opens too.
 */
import { pageReader } from '../../files/reader';
import { linkOverLength, notALink, overLengthFault, type SharedWorkspace, type ShareLinkReading } from '../../files/share-link';
import { grouped } from '../../files/grouped';
import { messageOf } from '../../engines/contract';
import { bindCopyButton } from '../widgets/copy';
import { byId } from '../widgets/element';
import { engineNotes, type DocumentsHost } from './documents-host';
import type { FileLabel } from './file-label';

/** The longest test text a share link may carry. */
export const shareTextLimit = 100_000;
/** Links longer than this are said to be cut by some chat apps. */
export const shareLongLink = 8_000;
/** The most characters of a link a text field is given: the web view cuts a field's value at
 * 524,288 characters, and a field holding hundreds of thousands holds up every keystroke. A longer
 * link is kept beside its field, which shows its start. */
export const shareFieldLength = 100_000;

/** What a link field shows of a link too long to hold whole. */
export function shownLink(link: string): string {
  // The start is copied, not sliced: a slice would share, and so keep, the whole link's memory.
  return link.length <= shareFieldLength ? link : `${Array.from(link.slice(0, 200)).join('')}… (${grouped(link.length)} characters)`;
}

export interface ShareLinks {
  openDialog(): void;
  openFromAddress(): Promise<void>;
  apply(link: SharedWorkspace): void;
}

type ShareHost = Pick<DocumentsHost, 'files' | 'snapshotWorkspace' | 'flavor' | 'engine' | 'text' | 'tests' | 'applyWorkspace' | 'setFile'>;

/** The Open a link field of the Share dialog, which keeps a long link whole beside it. */
function wireLinkField(dialog: HTMLDialogElement, apply: (link: SharedWorkspace) => void): void {
  const field = byId<HTMLInputElement>('share-open');
  const note = byId('share-open-note');
  // A link pasted whole into the field, whose field shows only its start; one longer than links
  // open is not kept at all, only that it was too long.
  let pastedLink: string | null = null;
  let pastedOverLength = false;

  async function openLinkText(): Promise<void> {
    const given = pastedLink ?? field.value;
    if (pastedOverLength || linkOverLength(given)) {
      note.textContent = `That link can’t be opened: ${overLengthFault}.`;
      return;
    }
    const typed = given.trim();
    const at = typed.indexOf('#');
    let reading: ShareLinkReading;
    try {
      reading = await pageReader().link(at >= 0 ? typed.slice(at) : typed);
    } catch (error) {
      // The reading worker failed or ran out of time: said here, so that Open never looks idle.
      note.textContent = `Couldn’t read that link. ${messageOf(error)}`;
      return;
    }
    if ('fault' in reading) {
      // A link that can't be opened (damaged, past a cap, newer) says why; other text is no link.
      note.textContent = reading.fault === notALink ? 'That isn’t a Glimmet link.' : `That link can’t be opened: ${reading.fault}.`;
      return;
    }
    field.value = '';
    pastedLink = null;
    pastedOverLength = false;
    note.textContent = '';
    dialog.close();
    apply(reading.link);
  }

  // A long link pasted or dropped is kept whole here, never cut by the field (nor making it slow),
  // unless it is longer than links open: then only its start is shown, and nothing else kept.
  function takeLongLink(text: string): void {
    pastedOverLength = linkOverLength(text);
    pastedLink = pastedOverLength ? null : text;
    field.value = shownLink(text);
    note.textContent = '';
  }
  // Taken from the paste or the drop itself: the field would cut a text past its own limit.
  function takeLongText(event: Event, data: DataTransfer | null | undefined): void {
    const text = data?.getData('text/plain') ?? '';
    if (text.length <= shareFieldLength) return;
    event.preventDefault();
    takeLongLink(text);
  }
  field.addEventListener('paste', (event) => takeLongText(event, event.clipboardData));
  field.addEventListener('drop', (event) => takeLongText(event, event.dataTransfer));
  field.addEventListener('input', () => {
    pastedLink = null;
    pastedOverLength = false;
    // A link dropped into the field arrives in it whole: it is taken out as a pasted one is.
    if (field.value.length > shareFieldLength) takeLongLink(field.value);
  });
  byId('share-open-go').addEventListener('click', () => void openLinkText());
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void openLinkText();
    }
  });
}

export function createShareLinks(host: ShareHost, label: FileLabel): ShareLinks {
  const dialog = byId<HTMLDialogElement>('share-dialog');
  const withTextBox = byId<HTMLInputElement>('share-text');
  const withTestsBox = byId<HTMLInputElement>('share-tests');
  const linkField = byId<HTMLInputElement>('share-link');
  const linkNote = byId('share-note');
  let linkBuild = 0;
  // The link built whole: Copy link copies it, not what its field shows.
  let builtLink = '';

  function linkSnapshot(withText: boolean, withTests: boolean): SharedWorkspace {
    const snapshot: SharedWorkspace = host.snapshotWorkspace({ withText });
    if (!withTests) delete snapshot.tests;
    if (host.flavor() === 'javascript' && host.engine !== undefined) snapshot.engine = host.engine;
    return snapshot;
  }

  async function buildLink(): Promise<void> {
    const build = ++linkBuild;
    const base = host.files.appBaseUrl;
    const withText = withTextBox.checked;
    // Made by the reading worker: compressing a link of a megabyte or more holds a thread for a second.
    const link = `${base}#${await pageReader().shareLink(linkSnapshot(withText, withTestsBox.checked))}`;
    const without = withText && link.length > shareLongLink
      ? `${base}#${await pageReader().shareLink(linkSnapshot(false, withTestsBox.checked))}`
      : null;
    if (build !== linkBuild) return;
    builtLink = link;
    linkField.value = shownLink(link);
    const notes = [`${grouped(link.length)} characters.`];
    if (link.length > shareFieldLength) notes.push('Too long to show here whole; Copy link copies all of it.');
    if (host.text().length > shareTextLimit) notes.push('The test text is too large for a link.');
    if (link.length > shareLongLink) {
      notes.push('Some chat apps and email clients cut links this long.');
      if (without !== null) notes.push(`Without the test text, it’s ${grouped(without.length)} characters.`);
    }
    linkNote.textContent = notes.join(' ');
  }

  function openDialog(): void {
    const length = host.text().length;
    withTextBox.disabled = length > shareTextLimit;
    withTextBox.checked = !withTextBox.disabled && length > 0;
    const tests = host.tests();
    const count = (tests.match?.length ?? 0) + (tests.noMatch?.length ?? 0);
    withTestsBox.disabled = count === 0;
    withTestsBox.checked = count > 0;
    linkField.value = '';
    builtLink = '';
    linkNote.textContent = '';
    if (!dialog.open) dialog.showModal();
    void buildLink().then(() => linkField.select());
  }

  function apply(link: SharedWorkspace): void {
    const { engine, ...snapshot } = link;
    const flavor = snapshot.flavor ?? 'javascript';
    const notes = engineNotes('link was made', flavor, engine, host.engine);
    host.applyWorkspace({ ...snapshot, flavor }, notes ? { notes } : {});
    if (snapshot.text !== undefined) {
      host.setFile(null);
      label.show();
    }
  }

  // Two quick changes of the address may decode in either order: only the newest is applied.
  let addressRead = 0;
  async function openFromAddress(): Promise<void> {
    // An address without a link leaves a link still being read to finish.
    const fragment = location.hash;
    if (fragment === '' || fragment === '#') return;
    const read = ++addressRead;
    if (linkOverLength(fragment)) {
      // Refused on its length before any copy of it is made, and let go of by the address too.
      history.replaceState(history.state, '', location.pathname + location.search);
      label.show(`Couldn’t open the link in the address: ${overLengthFault}.`);
      return;
    }
    let reading: ShareLinkReading;
    try {
      reading = await pageReader().link(fragment);
    } catch (error) {
      if (read === addressRead) label.show(`Couldn’t open the link in the address. ${messageOf(error)}`);
      return;
    }
    if (read !== addressRead) return;
    if ('fault' in reading) {
      label.show(`Couldn’t open the link in the address: ${reading.fault}.`);
      return;
    }
    history.replaceState(history.state, '', location.pathname + location.search);
    apply(reading.link);
  }

  withTextBox.addEventListener('change', () => void buildLink());
  withTestsBox.addEventListener('change', () => void buildLink());
  bindCopyButton(byId('share-copy'), () => builtLink);
  wireLinkField(dialog, apply);
  byId('share').addEventListener('click', openDialog);
  window.addEventListener('hashchange', () => void openFromAddress());

  return { openDialog, openFromAddress, apply };
}
