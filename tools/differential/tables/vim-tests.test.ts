// Vim's own test_regexp_utf8.vim and test_regexp_latin.vim tables (from the pinned vim source)
// through the Vim module; Debian's vim answers the rows the module answers otherwise.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { utf16FromUtf8 } from '../../../engines/contract';
import { VimRegex } from '../../../engines/vim/vim';
import { builtModule } from '../../../engines/wasm/module-file';
import type { DifferentialCase, Outcome } from '../cases';
import { runVim } from '../vim/native';
import { readVimTests } from './readers';
import { numbered, runTable, sourceFolder, tableSlice, type TableRow } from './table';

/** The texts of the first match and its nine groups, '' for a group that took no part. */
const texts = (text: string, match: readonly number[]): string[] =>
  Array.from({ length: 10 }, (_, g) => (match[2 * g] === undefined || match[2 * g] < 0 ? '' : text.slice(match[2 * g], match[2 * g + 1])));

/** Vim's answers as outcomes (Vim searches the subject as buffer lines): the first match's span, and its texts in `replaced` (Vim tells no group spans). */
function runNativeVim(cases: readonly DifferentialCase[]): Outcome[] {
  return runVim(cases).map((outcome, k) => {
    if (!outcome.ok) return { id: outcome.id, ok: false, error: outcome.error };
    const first = (outcome.found ?? [])[0];
    if (!first) return { id: outcome.id, ok: true, matches: [] };
    const [line, column, whole, ...groups] = first;
    const bytes = new TextEncoder().encode(cases[k].text);
    const lineStarts = [0];
    bytes.forEach((byte, at) => byte === 10 && lineStarts.push(at + 1));
    const toUtf16 = utf16FromUtf8(cases[k].text);
    const start = lineStarts[line - 1] + column - 1;
    const end = start + new TextEncoder().encode(whole).length;
    return { id: outcome.id, ok: true, matches: [[toUtf16(start), toUtf16(end)]], replaced: JSON.stringify([whole, ...groups.slice(0, 9)]) };
  });
}

/** Both found nothing, or the same first match with the same group texts (errors: the same message). */
function same(row: TableRow, native: Outcome, module: Outcome): boolean {
  if (!native.ok || !module.ok) return native.ok === module.ok && native.error === module.error;
  const theirs = (native.matches ?? [])[0];
  const mine = (module.matches ?? [])[0];
  if (!theirs || !mine) return !theirs && !mine;
  return theirs[0] === mine[0] && theirs[1] === mine[1] && native.replaced === JSON.stringify(texts(row.text, mine));
}

it.each(['test_regexp_utf8.vim', 'test_regexp_latin.vim'])('the Vim module gives the answers of %s', async (file) => {
  const engine = await VimRegex.load(builtModule('vim'));
  // The latin file is written in Latin-1, and its rows are Latin-1 characters.
  const source = readFileSync(join(sourceFolder('vim'), 'src/testdir', file), file.includes('latin') ? 'latin1' : 'utf8');
  const rows = numbered(tableSlice(readVimTests(source, file)));
  const figures = runTable({ table: file, flavor: 'vim', rows, engine, native: runNativeVim, same });
  expect(figures.faults).toEqual([]);
}, 300_000);
