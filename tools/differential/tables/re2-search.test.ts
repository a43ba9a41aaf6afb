// Go's copy of RE2's search tests (testdata/re2-search.txt from the installed golang-1.19-src)
// through the Go, RE2 and Rust modules: each case as a partial and a full match, and for RE2 also
// leftmost-longest (its `l` flag).
import { readFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import type { RegexEngine } from '../../../engines/contract';
import { GoRegex } from '../../../engines/go/go';
import { Re2Regex } from '../../../engines/re2/re2';
import { RustRegex } from '../../../engines/rust/rust';
import { builtModule } from '../../../engines/wasm/built-module';
import { goHarness } from '../go/native';
import { re2Harness } from '../re2/native';
import { utf8Reasons } from '../reasons';
import { runNative } from '../runner';
import { rustHarness } from '../rust/native';
import { readRe2Search } from './readers';
import { numbered, runTable, tableSlice, type RowExplain } from './table';

const file = '/usr/lib/go-1.19/src/regexp/testdata/re2-search.txt';

/**
 * RE2's \B looks at every byte position, so it sees "not a word boundary" inside a UTF-8
 * character, where Go and Rust look only between characters (Go's own test skips these rows).
 */
const byteBoundary: RowExplain = (row) =>
  row.pattern.includes('\\B') && /[^\x00-\x7f]/.test(row.text) ? 'RE2’s \\B sees positions inside a UTF-8 character, which this flavor does not' : undefined;

const flavors: [string, () => Promise<RegexEngine>, () => string, string | undefined, RowExplain | undefined][] = [
  ['go', () => GoRegex.load(builtModule('go.wasm')), goHarness, undefined, byteBoundary],
  ['re2', () => Re2Regex.load(builtModule('re2.wasm')), re2Harness, 'l', undefined],
  ['rust', () => RustRegex.load(builtModule('rust.wasm')), rustHarness, undefined, byteBoundary],
];

it.each(flavors)('the %s module gives the answers of re2-search.txt', async (flavor, load, harness, longest, explain) => {
  const engine = await load();
  const rows = numbered(tableSlice(readRe2Search(readFileSync(file, 'utf8'), flavor, longest), 600));
  const native = harness();
  const figures = runTable({
    table: 're2-search.txt',
    flavor,
    rows,
    engine,
    native: (cases) => runNative(native, cases),
    explain: (row, theirs, module) => explain?.(row, theirs, module) ?? utf8Reasons(row, theirs, module),
  });
  expect(figures.faults).toEqual([]);
}, 600_000);
