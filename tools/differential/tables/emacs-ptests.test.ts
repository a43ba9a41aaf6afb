// The POSIX table Emacs's own test/src/regex-emacs-tests.el runs (regex-resources/PTESTS, from the
// pinned emacs source) through Emacs* and through the installed Emacs (runner.el in a batch Emacs,
// the program's installed-Emacs path).
import { expect, it } from 'vitest';
import { runInEmacs } from '../../../emulated/emacs-differential';
import { builtEmacsTables } from '../../../emulated/emacs-tables.testing';
import { codePointToUtf16, EmacsStarRegex } from '../../../emulated/emacs-star';
import { emacsMatchToRecord, type EmacsCaseResult } from '../../../page/emacs-bridge';
import type { Outcome } from '../cases';
import { readEmacsPtests } from './readers';
import { numbered, runTable, sourceFile, tableSlice } from './table';

/** The line numbers regex-emacs-tests.el lists in regex-tests-PTESTS-whitelist. */
function skippedLines(tests: string): number[] {
  const list = /\(defconst regex-tests-PTESTS-whitelist\s*\[([^\]]*)\]/.exec(tests)?.[1] ?? '';
  return [...list.replace(/;.*$/gm, '').matchAll(/\d+/g)].map(([n]) => Number(n));
}

function outcomeOf(result: EmacsCaseResult, text: string, id: number): Outcome {
  if (!result.ok) return { id, ok: false, error: result.error };
  const map = codePointToUtf16(text);
  const matches = result.matches.map((m) => {
    const record = emacsMatchToRecord(m, map);
    const row = [record.start, record.end];
    for (const g of record.groups) {
      while (row.length < 2 * g.index) row.push(-1);
      row[2 * g.index] = g.start;
      row[2 * g.index + 1] = g.end;
    }
    return row;
  });
  return { id, ok: true, matches };
}

it('Emacs* and the installed Emacs give the answers of Emacs’s PTESTS', async () => {
  const tests = sourceFile('emacs', 'test/src/regex-emacs-tests.el');
  const rows = numbered(tableSlice(readEmacsPtests(sourceFile('emacs', 'test/src/regex-resources/PTESTS'), skippedLines(tests))));
  const installed = await runInEmacs(rows.map((row) => ({ pattern: row.pattern, flags: row.flags, text: row.text, replacement: '' })));
  const answers = rows.map((row, k) => outcomeOf(installed[k], row.text, row.id));
  const engine = EmacsStarRegex.load(builtEmacsTables());
  for (const flavor of ['emacs (Emacs*)', 'emacs (installed Emacs)']) {
    const own = flavor.includes('installed');
    const figures = runTable({
      table: 'PTESTS',
      flavor,
      rows,
      engine,
      moduleRun: own ? (row) => answers[row.id] : undefined,
      native: { of: (row) => answers[row.id] },
    });
    expect(figures.faults).toEqual([]);
  }
}, 300_000);
