/**
 * The Files view's list of results: the matching lines by file, each file's lines folding under
 * its heading, the matches marked (or, when replacing, the text taken out and put in). A search
 * over thousands of files lists tens of thousands of lines: the list is its own scroll box and
 * draws only the files in sight (`drawReviewRows`), so that every line of every file can be seen
 * and clicked however many there are. A click on a line opens its file there.
 */
import { listedLinesPerRun, type FileMatches, type MatchLine } from '../../files/grep';
import { button, element } from '../widgets/element';
import { countOf, grouped } from '../../files/grouped';
import { drawReviewRows } from './review-rows';

/** Paths in the order a file manager lists them: by name, numbers by their value (file2 before file10). */
const pathCollator = new Intl.Collator('en', { numeric: true });

/** The files sorted by path; a search hands them over in the order their reads came back. */
export function byPath<T extends { path: string }>(files: readonly T[]): T[] {
  return [...files].sort((a, b) => pathCollator.compare(a.path, b.path) || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
}

/** The list of `files`' matching lines; `open` is called with a line the user clicks. */
export function resultsList(files: readonly FileMatches[], replacing: boolean, open: (path: string, line: MatchLine) => void): HTMLElement {
  const list = element('div', 'files-list');
  const gaveUp = files.filter((file) => file.mayHaveGivenUp).length;
  const notes: HTMLElement[] = [];
  if (gaveUp > 0) {
    notes.push(
      element(
        'p',
        'files-warning',
        `In ${countOf(gaveUp, 'file')} the engine may have given up and missed matches: JavaScriptCore, the engine the app uses, stops after heavy backtracking without saying so. See Help → The JavaScript engine.`,
      ),
    );
  }
  if (files.every((file) => file.matches === 0)) {
    list.append(...notes, element('p', 'files-empty', 'No matches in these files.'));
    return list;
  }
  const sorted = byPath(files);
  // A file folded stays folded when it leaves the view and is drawn again.
  const folded = new Set<number>();
  const rows = drawReviewRows(list, notes.length + sorted.length, (i) =>
    i < notes.length ? notes[i] : fileSection(sorted[i - notes.length], i, replacing, folded, open, () => rows.refresh()),
  );
  return list;
}

/** One file's heading and lines; `changed` is called once its lines fold or unfold. */
function fileSection(
  file: FileMatches,
  row: number,
  replacing: boolean,
  folded: Set<number>,
  open: (path: string, line: MatchLine) => void,
  changed: () => void,
): HTMLElement {
  const section = element('section', 'files-file');
  const head = button('files-head', '');
  const toggle = element('span', 'files-toggle');
  const count = `${grouped(file.matches)}${file.atLeast ? '+' : ''}${file.mayHaveGivenUp ? ' or more: the engine may have given up' : ''}`;
  head.append(toggle, element('span', 'files-path', file.path), element('span', 'files-count', ` ${count}`));
  const lines = element('ol', 'files-lines');
  const show = () => {
    lines.hidden = folded.has(row);
    toggle.textContent = lines.hidden ? '▸' : '▾';
    head.setAttribute('aria-expanded', String(!lines.hidden));
  };
  head.addEventListener('click', () => {
    if (!folded.delete(row)) folded.add(row);
    show();
    changed();
  });
  show();
  section.append(head, lines);
  for (const line of file.lines) lines.append(lineItem(file.path, line, replacing, open));
  if (file.truncated && file.lines.length > 0) {
    section.append(element('p', 'files-more', `Only the first ${grouped(file.lines.length)} matching lines are listed.`));
  } else if (file.lines.length === 0 && file.matches > 0) {
    section.append(element('p', 'files-more', `Its lines aren’t listed: a search lists at most ${grouped(listedLinesPerRun)} lines in all.`));
  }
  return section;
}

function lineItem(path: string, line: MatchLine, replacing: boolean, open: (path: string, line: MatchLine) => void): HTMLLIElement {
  const item = element('li', 'files-line');
  item.append(element('span', 'files-number', String(line.line)));
  const text = element('span', 'files-text');
  if (line.offset > 0) text.append('…');
  let at = 0;
  line.ranges.forEach(([start, end], i) => {
    text.append(line.text.slice(at, start));
    const matched = line.text.slice(start, end);
    // A match replaced with the text it has is no change, and is shown as a match.
    if (replacing && line.with && line.with[i] !== matched) {
      if (matched !== '') text.append(element('del', 'files-del', matched));
      if (line.with[i] !== '') text.append(element('ins', 'files-ins', line.with[i]));
    } else {
      text.append(element('mark', 'files-match', matched));
    }
    at = Math.max(at, end);
  });
  text.append(line.text.slice(at));
  item.append(text);
  item.addEventListener('click', () => open(path, line));
  return item;
}
