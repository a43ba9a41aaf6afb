// The Vim module against Debian's Vim, driven by `vim -es` through harness.vim, over generated
// cases. Vim tells a match by its line, column and submatch() texts and a replacement by its
// count and the buffer's lines, so the module's answers are compared in those terms: each
// match's start and end and its groups' texts, or the number of substitutions and the replaced
// text. Subjects are made well-formed first (a lone surrogate reaches both as U+FFFD).
import { expect, it } from 'vitest';
import { maxMatches, utf16FromUtf8 } from '../../../engines/contract';
import { VimRegex } from '../../../engines/vim/vim';
import { builtModule } from '../../../engines/wasm/module-file';
import { generateCases, sweepSize, type DifferentialCase } from '../cases';
import { wellFormed } from '../reasons';
import { vimAtoms } from './atoms';
import { runVim, type VimOutcome } from './native';

/** What both sides are compared by. */
interface Answer {
  error?: string;
  /** [start, end, texts of groups 1 to 9] per match, offsets in UTF-16 units. */
  matches?: string[];
  count?: number;
  replaced?: string;
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

function nativeAnswer(item: DifferentialCase, outcome: VimOutcome): Answer {
  if (!outcome.ok) return { error: outcome.error };
  if (outcome.lines) {
    const body = outcome.lines.map((line) => line.replaceAll('\n', '\u0000')).join('\n');
    return { count: outcome.count, replaced: body + (item.text.endsWith('\n') ? '\n' : '') };
  }
  // Byte offsets of the subject's line starts, for Vim's line and column.
  const starts = [0];
  const bytes = new TextEncoder().encode(item.text);
  bytes.forEach((byte, at) => {
    if (byte === 10) starts.push(at + 1);
  });
  const toUtf16 = utf16FromUtf8(item.text);
  const matches = (outcome.found ?? []).map(([line, column, whole, ...groups]) => {
    const start = starts[line - 1] + column - 1;
    const end = Math.min(start + utf8Length(whole), bytes.length);
    return JSON.stringify([toUtf16(start), toUtf16(end), ...groups.slice(0, 9)]);
  });
  return { matches };
}

function moduleAnswer(engine: VimRegex, item: DifferentialCase): Answer {
  const result = engine.run({ flavor: 'vim', source: item.pattern, flags: item.flags, text: item.text, replacement: item.replacement }, maxMatches);
  if (!result.ok) return { error: result.error };
  if (item.replacement !== undefined) return { count: result.matches.length, replaced: result.replaced?.text };
  const matches = result.matches.map((match) => {
    const groups = new Array<string>(9).fill('');
    for (const group of match.groups) groups[group.index - 1] = item.text.slice(group.start, group.end);
    return JSON.stringify([match.start, match.end, ...groups]);
  });
  return { matches };
}

const finalBreakReason =
  'a group takes the line break Vim sees after the last line of a subject without one, which has no place in the subject';

/**
 * The module's answer with the line feed Vim's submatch() shows for that break put back: on a
 * group whose text is the native one less a final line feed and whose span ends at the end of a
 * subject that has no final line feed.
 */
function withoutFinalBreak(item: DifferentialCase, actual: Answer, expected: Answer): Answer {
  if (!actual.matches || !expected.matches || actual.matches.length !== expected.matches.length || item.text.endsWith('\n')) return actual;
  const matches = actual.matches.map((row, k) => {
    const [start, end, ...mine] = JSON.parse(row) as [number, number, ...string[]];
    const theirs = (JSON.parse(expected.matches![k]) as [number, number, ...string[]]).slice(2) as string[];
    const texts = mine.map((text, g) => (theirs[g] === `${text}\n` && item.text.endsWith(text) ? theirs[g] : text));
    return JSON.stringify([start, end, ...texts]);
  });
  return { ...actual, matches };
}

it('the Vim module agrees with Debian’s Vim on every generated case', async () => {
  const engine = await VimRegex.load(builtModule('vim'));
  const { seed, count } = sweepSize();
  const cases = generateCases(vimAtoms, seed, count).map((item) => ({ ...item, pattern: wellFormed(item.pattern), text: wellFormed(item.text) }));
  const native = runVim(cases);
  const rows: string[] = [];
  let explained = 0;
  cases.forEach((item, k) => {
    const expected = nativeAnswer(item, native[k]);
    const actual = moduleAnswer(engine, item);
    if (JSON.stringify(expected) === JSON.stringify(actual)) return;
    if (JSON.stringify(expected) === JSON.stringify(withoutFinalBreak(item, actual, expected))) {
      explained++;
      return;
    }
    {
      rows.push(`${JSON.stringify(item)}\n  vim:    ${JSON.stringify(expected)}\n  module: ${JSON.stringify(actual)}`);
    }
  });
  if (explained > 0) console.log(`${explained} of ${count} cases differ because ${finalBreakReason}`);
  if (rows.length > 0) console.log(`${rows.length} of ${count} cases disagree:\n${rows.slice(0, 30).join('\n')}`);
  expect(rows).toEqual([]);
}, 180_000);
