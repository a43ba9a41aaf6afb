import { describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { explainPattern } from '../explain/explain';
import { createPatternReader, readPattern, repliesOfReading, rowsPerPiece, type ReadingAsk } from './pattern-reading';
import { heldWorker } from './pattern-reading.testing';

describe('the pattern reader', () => {
  const ask = (source: string): ReadingAsk => ({ source, flags: '', flavor: 'pcre2', lintFlavor: 'pcre2', explain: 'tree' });

  it('carries the explanation’s rows in pieces and builds them again as they were', async () => {
    const source = '((a|b)*c){2}'.repeat(Math.ceil((rowsPerPiece * 2) / 6));
    const rows = explainPattern(parsePattern(source, '', 'pcre2'), '', 'pcre2', source);
    const replies = repliesOfReading(1, readPattern(ask(source)));
    expect(replies.length).toBeGreaterThan(2);
    expect(replies.slice(0, -1).every((reply) => 'rows' in reply && reply.rows.length <= rowsPerPiece)).toBe(true);
    const worker = heldWorker();
    const read = createPatternReader(() => worker).read(ask(source));
    worker.deliver();
    expect((await read)!.rows).toEqual(rows);
  });

  it('answers null to a read another took the place of, and reads on this thread after its worker failed', async () => {
    const worker = heldWorker();
    const reader = createPatternReader(() => worker);
    const first = reader.read(ask('a'));
    const second = reader.read(ask('b'));
    const third = reader.read(ask('c'));
    expect(await second).toBeNull();
    worker.deliver();
    expect((await first)!.rows!.length).toBe(1);
    worker.onerror!({});
    expect((await third)!.rows![0].label).toMatch(/“c”/);
    expect((await reader.read(ask('(d)')))!.groups).toEqual([{ number: 1 }]);
  });
});
