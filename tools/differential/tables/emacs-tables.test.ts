// The four tables Emacs's own test/src/regex-emacs-tests.el runs (regex-resources/PTESTS, TESTS,
// BOOST.tests and PCRE.tests, from the pinned emacs source) through Emacs* and through the installed
// Emacs (runner.el in a batch Emacs, the program's installed-Emacs path). The rewriting of extended
// patterns the tables need is checked against the .el's own functions in the installed Emacs.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { runEmacsBatch, runInEmacs } from '../../../emulated/emacs-differential';
import { builtEmacsTables } from '../../../emulated/emacs-tables.testing';
import { codePointToUtf16, EmacsStarRegex, emacsHasUpperCase } from '../../../emulated/emacs-star';
import { emacsMatchToRecord, type EmacsCaseResult } from '../../../emulated/emacs-runner';
import type { Outcome } from '../cases';
import { sameOutcome, withoutTrailingUnsetGroups } from '../compare';
import { emacsBoostUnescape, emacsSkippedLines, emacsUnextend, readEmacsBoost, readEmacsPcre, readEmacsPtests, readEmacsTests, type EmacsTable } from './emacs-readers';
import { numbered, runTable, sourceFile, sourceFolder, tableSlice, type TableRow } from './table';

const testsFile = 'test/src/regex-emacs-tests.el';
const resource = (name: string) => sourceFile('emacs', `test/src/regex-resources/${name}`);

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

const readers: Record<EmacsTable, (tests: string) => Omit<TableRow, 'id'>[]> = {
  PTESTS: (tests) => readEmacsPtests(resource('PTESTS'), emacsSkippedLines(tests, 'PTESTS')),
  TESTS: (tests) => readEmacsTests(resource('TESTS'), emacsSkippedLines(tests, 'TESTS')),
  BOOST: (tests) => readEmacsBoost(resource('BOOST.tests'), emacsSkippedLines(tests, 'BOOST'), emacsHasUpperCase),
  PCRE: (tests) => readEmacsPcre(resource('PCRE.tests'), emacsSkippedLines(tests, 'PCRE'), emacsHasUpperCase),
};

describe('Emacs* and the installed Emacs give the answers of Emacs’s own tables', () => {
  it.each<EmacsTable>(['PTESTS', 'TESTS', 'BOOST', 'PCRE'])('%s', async (table) => {
    const rows = numbered(tableSlice(readers[table](sourceFile('emacs', testsFile))));
    const runnable = rows.filter((row) => !row.inexpressible);
    const installed = await runInEmacs(runnable.map((row) => ({ pattern: row.pattern, flags: row.flags, text: row.text, replacement: '' })));
    const answers = new Map(runnable.map((row, k) => [row.id, outcomeOf(installed[k], row.text, row.id)]));
    const answer = (row: TableRow) => answers.get(row.id)!;
    const engine = EmacsStarRegex.load(builtEmacsTables());
    for (const flavor of ['emacs (Emacs*)', 'emacs (installed Emacs)']) {
      const own = flavor.includes('installed');
      const figures = runTable({
        table,
        flavor,
        rows,
        engine,
        moduleRun: own ? answer : undefined,
        native: { of: answer },
        // Emacs's match data leaves out the groups at the end that took no part.
        same: (_row, native, module) => sameOutcome(withoutTrailingUnsetGroups(native), withoutTrailingUnsetGroups(module)),
      });
      expect(figures.faults).toEqual([]);
    }
  }, 300_000);
});

it('the tables’ patterns and subjects are rewritten as regex-emacs-tests.el’s own functions rewrite them', async () => {
  const unextended = [
    ...resource('TESTS')
      .split('\n')
      .filter((line) => !line.startsWith('#'))
      .map((line) => /^[^:]+:(.*):[^:]*$/.exec(line)?.[1]),
    ...resource('PCRE.tests')
      .split('\n')
      .map((line) => /^\/(.*)\/.*$/.exec(line)?.[1]),
  ].filter((pattern): pattern is string => pattern !== undefined);
  // Every word of the BOOST rows, read as a pattern and as a subject.
  const words = resource('BOOST.tests')
    .split('\n')
    .filter((line) => !/^[;-]/.test(line))
    .flatMap((line) => line.split(/[\t ]+/))
    .filter((word) => word !== '');
  const calls = [
    ...unextended.map((text) => ({ call: 'unextend', text, ours: emacsUnextend(text) })),
    ...words.map((text) => ({ call: 'pattern', text, ours: emacsUnextend(emacsBoostUnescape(text, true)) })),
    ...words.map((text) => ({ call: 'subject', text, ours: emacsBoostUnescape(text, false) })),
  ];
  const folder = mkdtempSync(join(tmpdir(), 'glimmet-emacs-tables-'));
  try {
    const script = join(folder, 'rewrite.el');
    writeFileSync(join(folder, 'calls.json'), JSON.stringify(calls.map(({ call, text }) => [call, text])));
    writeFileSync(
      script,
      `(require 'ert)
(require 'json)
(load (getenv "TESTS") nil t)
(let ((out (mapcar (lambda (call)
                     (let ((kind (aref call 0)) (text (aref call 1)))
                       (cond ((equal kind "unextend") (regex-tests-unextend text))
                             ((equal kind "pattern") (regex-tests-unextend (regex-tests-BOOST-frob-escapes text t)))
                             (t (regex-tests-BOOST-frob-escapes text nil)))))
                   (json-read-file (getenv "CALLS")))))
  (with-temp-file (getenv "ANSWERS") (insert (json-encode (vconcat out)))))
`,
    );
    await runEmacsBatch(['-Q', '--batch', '-l', script], {
      TESTS: join(sourceFolder('emacs'), testsFile),
      CALLS: join(folder, 'calls.json'),
      ANSWERS: join(folder, 'answers.json'),
    });
    const theirs = JSON.parse(readFileSync(join(folder, 'answers.json'), 'utf8')) as string[];
    expect(theirs).toHaveLength(calls.length);
    expect(calls.flatMap((call, k) => (call.ours === theirs[k] ? [] : [{ ...call, theirs: theirs[k] }]))).toEqual([]);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}, 300_000);
