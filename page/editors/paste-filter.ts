// Keeps the pattern and the replacement on one line: a multi-line paste into the pattern is
// joined with its line breaks written as escapes, one into the replacement is refused with a
// note, and any other edit that would add a line is refused, unless the pattern may span lines.

import { Annotation, EditorState, Prec, Transaction, type Extension, type TransactionSpec } from '@codemirror/state';
import { cutTextMessage, cutToPatternLimit } from '../../workbench/run/entry-limits';

/** Marks a whole-text replacement made by the page itself; the paste filter lets it through. */
export const wholeText = Annotation.define<boolean>();

/** Marks an edit the page makes itself at the selection (an inserted token or literal): let through as it is. */
export const pageEdit = Annotation.define<boolean>();

export interface PasteFilterHooks {
  /** Whether the pattern may hold several lines (a Pomsky flavor, or an extended pattern). */
  patternMaySpanLines(pattern: string): boolean;
  /** One pasted piece written on one line, given the pattern before the insertion point. */
  joinPastedLines(piece: string, before: string): string;
  /** Regular expressions found in pasted code; called when a paste makes up the whole pattern. */
  findRegexesInCode?(text: string): unknown[];
  /** The regexes found in the last paste (an empty list when none), for the update listener. */
  codeRegexesFound?(found: unknown[]): void;
  /**
   * How the flavor takes line breaks pasted into the pattern: written as escapes (the default),
   * kept as they are (it reads them as line feeds), or refused (it reads them as something else).
   */
  pastedLineBreaks?(): 'escape' | 'raw' | 'refuse';
  /** Whether the current flavor has an x flag. */
  flavorHasX(): boolean;
  toast(message: string): void;
}

export const replacementOneLineMessage = 'The replacement is one line: write a line break as \\n, with the \\n switch on.';
export const pastedOnOneLineMessage = 'Pasted on one line: line breaks became \\n.';
export const extendedNote = ' With x on, lines stay lines.';
export const lineBreaksRefusedMessage = 'Not pasted: this grammar reads a line break as “or”, and has no escape for one.';

/** The transaction filter of the pattern or replacement editor. */
export function pasteFilter(editor: 'pattern' | 'replacement', hooks: PasteFilterHooks): Extension {
  // The cut runs after the filter above (a higher precedence filters last), on what it let through.
  return [EditorState.transactionFilter.of((tr) => filter(editor, hooks, tr)), Prec.high(EditorState.transactionFilter.of((tr) => cutOver(editor, hooks, tr)))];
}

/**
 * An edit that would make the text longer than the pattern limit (a paste of a megabyte) is cut to
 * it, with a toast, before the editor takes it: the longer text never reaches the colouring and
 * the analysis, which would each spend seconds on it only to be cut afterwards.
 */
function cutOver(editor: 'pattern' | 'replacement', hooks: PasteFilterHooks, tr: Transaction): Transaction | TransactionSpec {
  if (!tr.docChanged || tr.annotation(wholeText) || tr.annotation(pageEdit)) return tr;
  const cut = cutToPatternLimit(tr.newDoc.toString());
  if (cut === null) return tr;
  hooks.toast(cutTextMessage(editor));
  return {
    changes: { from: 0, to: tr.startState.doc.length, insert: cut },
    selection: { anchor: Math.min(tr.newSelection.main.head, cut.length) },
    userEvent: tr.annotation(Transaction.userEvent),
    scrollIntoView: true,
  };
}

function filter(editor: 'pattern' | 'replacement', hooks: PasteFilterHooks, tr: Transaction): Transaction | TransactionSpec | readonly TransactionSpec[] {
  if (!tr.docChanged || tr.annotation(wholeText) || tr.annotation(pageEdit)) return tr;
  const paste = tr.isUserEvent('input.paste') || tr.isUserEvent('input.drop');
  let codeRegexes: unknown[] = [];
  if (editor === 'pattern' && paste) {
    let inserted = '';
    tr.changes.iterChanges((_fa, _ta, _fb, _tb, text) => (inserted += text.toString()));
    if (inserted === tr.newDoc.toString() && hooks.findRegexesInCode) codeRegexes = hooks.findRegexesInCode(inserted);
    hooks.codeRegexesFound?.(codeRegexes);
  }
  if (tr.newDoc.lines <= 1) return tr;
  if (editor === 'pattern') {
    if (hooks.patternMaySpanLines(tr.newDoc.toString())) return tr;
    if (!paste && tr.newDoc.lines <= tr.startState.doc.lines) return tr;
  }
  if (!paste) return [];
  if (editor === 'replacement') {
    hooks.toast(replacementOneLineMessage);
    return [];
  }
  const lineBreaks = hooks.pastedLineBreaks?.() ?? 'escape';
  if (lineBreaks === 'raw') return tr;
  if (lineBreaks === 'refuse') {
    hooks.toast(lineBreaksRefusedMessage);
    return [];
  }
  const changes: { from: number; to: number; insert: string }[] = [];
  tr.changes.iterChanges((fromA, toA, _fb, _tb, text) => {
    const before = tr.startState.doc.sliceString(0, fromA);
    changes.push({ from: fromA, to: toA, insert: hooks.joinPastedLines(text.toString(), before) });
  });
  const set = tr.startState.changes(changes);
  const last = changes[changes.length - 1];
  const cursor = last ? set.mapPos(last.to, 1) : set.newLength;
  if (codeRegexes.length === 0) hooks.toast(pastedOnOneLineMessage + (hooks.flavorHasX() ? extendedNote : ''));
  return { changes: set, selection: { anchor: cursor }, userEvent: 'input.paste', scrollIntoView: true };
}
