import { describe, expect, it } from 'vitest';
import {
  buildWorkspaceRecord, defaultWorkspaceRecord, readWorkspaceRecord, type WorkspaceState,
} from './workspace';
import { pageStateOf } from './page-state';

const state = (over: Partial<WorkspaceState> = {}): WorkspaceState => ({
  flavor: 'javascript', patternFlavor: 'javascript', pattern: 'a+', flagSet: new Set(['g']), text: 'abc',
  file: null, tab: 'explain', matchView: 'details', explainAs: 'tree', replace: false, replacement: '',
  replacementEscapes: false, codeLanguage: 'javascript', codeOperation: 'find', textMode: 'text',
  tests: { match: [], noMatch: [] }, chain: [], side: true, project: null, ...over,
});

describe('reading the workspace record', () => {
  it('answers null for values that are not objects', () => {
    for (const value of [null, [], 'x', 3]) expect(readWorkspaceRecord(value)).toBeNull();
  });

  it('drops a faulty field alone: an unknown tab becomes the default, the rest stays', () => {
    const read = readWorkspaceRecord({ pattern: 'x', flags: 'gi', tab: 'nope', matchView: 'lines', flavor: 'go', text: 't' });
    expect(read).toEqual({ flavor: 'go', pattern: 'x', flags: 'gi', text: 't', matchView: 'lines' });
  });

  it('a pattern over 200,000 units costs only the pattern, not the tests or the text', () => {
    const read = readWorkspaceRecord({
      pattern: 'x'.repeat(200_001), flags: 'g', text: 'kept', tests: { match: ['a'], noMatch: [] },
    });
    expect(read).toEqual({ pattern: 'fo{2,}', flags: 'g', text: 'kept', tests: { match: ['a'], noMatch: [] } });
    expect(readWorkspaceRecord({ pattern: 'x'.repeat(200_000), flags: 'x'.repeat(21) })?.flags).toBe('g');
  });

  it('keeps a file or a project only with its required fields, and their optional fields only when valid', () => {
    const read = readWorkspaceRecord({
      pattern: '', flags: '',
      file: { name: 'a.txt', size: 12, path: 7, edited: true },
      project: { name: 'p', savedHash: 'h'.repeat(65), path: '/x.glimmet' },
    });
    expect(read?.file).toEqual({ name: 'a.txt', size: 12, edited: true });
    expect(read?.project).toEqual({ name: 'p', path: '/x.glimmet' });
    expect(readWorkspaceRecord({ pattern: '', flags: '', file: { name: 'a', size: Infinity } })?.file).toBeUndefined();
    expect(readWorkspaceRecord({ pattern: '', flags: '', project: { path: '/x' } })?.project).toBeUndefined();
  });

  it('the default record is the sample', () => {
    expect(defaultWorkspaceRecord()).toEqual({ pattern: 'fo{2,}', flags: 'g', text: 'foo\nbar\nbaz\nfooo\n' });
  });
});

describe('writing the workspace record', () => {
  it('writes the fields in their fixed order and leaves out what is empty', () => {
    const record = buildWorkspaceRecord(state({
      patternFlavor: 'pcre2', file: { name: 'f', size: 3 }, project: { name: 'p' }, folder: '/home/u/src',
      tests: { match: ['a'], noMatch: [] }, chain: [{ kind: 'extract', pattern: 'x', flags: '', replacement: '$&' }],
    }));
    expect(Object.keys(record)).toEqual([
      'flavor', 'patternFlavor', 'pattern', 'flags', 'text', 'file', 'tab', 'matchView', 'explainAs', 'replace',
      'replacement', 'replacementEscapes', 'codeLanguage', 'codeOperation', 'textMode', 'folder', 'tests', 'pipeline', 'side',
      'project',
    ]);
    // The folder open in the Files view is read back, to be opened again at the next start.
    expect(readWorkspaceRecord(JSON.parse(JSON.stringify(record)))?.folder).toBe('/home/u/src');
    expect(readWorkspaceRecord({ pattern: '', flags: '', folder: 'x'.repeat(4_001) })?.folder).toBeUndefined();
    expect(Object.keys(buildWorkspaceRecord(state()))).toEqual([
      'flavor', 'pattern', 'flags', 'text', 'tab', 'matchView', 'explainAs', 'replace', 'replacement',
      'replacementEscapes', 'codeLanguage', 'codeOperation', 'textMode', 'side',
    ]);
  });

  it('keeps the Chain under the names records have always held: its tab as "pipeline", its steps under pipeline', () => {
    const steps = [{ kind: 'replace' as const, pattern: 'a', flags: 'g', replacement: 'b' }];
    const stored = JSON.parse(JSON.stringify(buildWorkspaceRecord(state({ tab: 'chain', chain: steps }))));
    expect([stored.tab, stored.pipeline, stored.chain]).toEqual(['pipeline', steps, undefined]);
    const page = pageStateOf(readWorkspaceRecord(stored)!);
    expect([page.tab, page.chain]).toEqual(['chain', steps]);
    // A tab no record has held is not read, as before.
    expect(readWorkspaceRecord({ pattern: '', flags: '', tab: 'chain' })?.tab).toBeUndefined();
  });

  it('writes only the current flavor’s letters, in its own order, while the set keeps the others', () => {
    const flagSet = new Set(['y', 'i', 'g', 's']);
    expect(buildWorkspaceRecord(state({ flagSet })).flags).toBe('gisy');
    expect(buildWorkspaceRecord(state({ flavor: 'go', patternFlavor: 'go', flagSet })).flags).toBe('gis');
  });

  it('a text over 1,000,000 units is not written; everything written reads back the same', () => {
    expect(buildWorkspaceRecord(state({ text: 'x'.repeat(1_000_001) })).text).toBeUndefined();
    const record = buildWorkspaceRecord(state({ replace: true, replacement: '$1', tests: { match: ['a'], noMatch: ['b'] } }));
    expect(readWorkspaceRecord(JSON.parse(JSON.stringify(record)))).toEqual(record);
  });

  it('leaves out a file or project its reader would drop, and their invalid optional fields', () => {
    const record = buildWorkspaceRecord(state({
      file: { name: 'n'.repeat(1_001), size: 3 }, project: { name: 'p', savedHash: 'h'.repeat(65) },
    }));
    expect(record.file).toBeUndefined();
    expect(record.project).toEqual({ name: 'p' });
  });

  it('never writes a value its reader refuses: over-long fields and test strings are left out alone', () => {
    const record = buildWorkspaceRecord(state({
      pattern: 'p'.repeat(200_001), replacement: 'r'.repeat(200_001),
      tests: { match: ['ok', 't'.repeat(10_001)], noMatch: Array.from({ length: 1_001 }, () => 'n') },
    }));
    expect(record.pattern).toBeUndefined();
    expect(record.replacement).toBeUndefined();
    expect(record.tests?.match).toEqual(['ok']);
    expect(record.tests?.noMatch).toHaveLength(1_000);
    const read = readWorkspaceRecord(JSON.parse(JSON.stringify(record)));
    expect(read?.tests).toEqual(record.tests);
    expect(read?.text).toBe('abc');
  });
});
