import { describe, expect, it, vi } from 'vitest';
import { ProjectError, readProject, writeProject } from './project';
import type { WorkspaceSnapshot } from './records';

const base = { format: 'glimmet-project', version: 1, flavor: 'pcre2', pattern: 'a+', flags: 'gi' };
const project = (fields: Record<string, unknown>) => JSON.stringify({ ...base, ...fields });

function failure(text: string): string {
  try {
    readProject(text);
  } catch (error) {
    expect(error).toBeInstanceOf(ProjectError);
    return (error as Error).message;
  }
  throw new Error('read without a failure');
}

describe('readProject refuses, first fault first', () => {
  const damaged = (reason: string) => `This Glimmet project is damaged: ${reason}.`;
  it.each([
    ['not JSON', '{"format":', 'This isn’t a Glimmet project: it isn’t JSON.'],
    ['an array', '[]', 'This isn’t a Glimmet project.'],
    ['another format', project({ format: 'glimmet-library' }), 'This isn’t a Glimmet project.'],
    ['a newer version, garbage elsewhere', project({ version: 2, flavor: 7, pattern: null }), 'This project was saved by a newer Glimmet; update to open it.'],
    ['version 1.5', project({ version: 1.5 }), damaged('its version isn’t one Glimmet has written')],
    ['version "1"', project({ version: '1' }), damaged('its version isn’t one Glimmet has written')],
    ['version 0', project({ version: 0 }), damaged('its version isn’t one Glimmet has written')],
    ['an unknown flavor', project({ flavor: 'perl6' }), damaged('its flavor ("perl6") isn’t one Glimmet knows')],
    ['no flavor', JSON.stringify({ format: 'glimmet-project', version: 1 }), damaged('its flavor (undefined) isn’t one Glimmet knows')],
    ['no pattern', project({ pattern: undefined }), damaged('it has no pattern, or one too long')],
    ['a pattern too long', project({ pattern: 'a'.repeat(200_001) }), damaged('it has no pattern, or one too long')],
    ['flags too long', project({ flags: 'g'.repeat(21) }), damaged('its flags are missing')],
    ['letters the flavor lacks, repeats named again', project({ flags: 'gyqy' }), damaged('PCRE2 has no flag y, q, y')],
    ['a null replacement', project({ replacement: null }), damaged('its replacement isn’t text, or is too long')],
    ['escapes as a string', project({ replacementEscapes: 'yes' }), damaged('its escapes setting isn’t true or false')],
    ['a text that is a number', project({ text: 5 }), damaged('its text isn’t text, or is too large to open')],
    ['tests that are not lists', project({ tests: { match: 'a' } }), damaged('its test cases aren’t lists of text')],
    ['a test that is a number', project({ tests: { match: [1] } }), damaged('its test cases aren’t lists of text')],
    ['a null among the should-not-match', project({ tests: { match: ['a'], noMatch: ['b', null] } }), damaged('its test cases aren’t lists of text')],
    ['tests that are a list', project({ tests: [['a']] }), damaged('its test cases aren’t lists of text')],
    ['1,005 tests in one list', project({ tests: { noMatch: Array(1_005).fill('x') } }), 'This project has 1,005 test cases in one list, and Glimmet opens at most 1,000.'],
    ['a test of 10,001 characters', project({ tests: { match: ['a', 'b'.repeat(10_001)] } }), 'This project has a test case of 10,001 characters, and Glimmet opens test cases of at most 10,000.'],
    ['a flavor of a million characters, quoted by its start', project({ flavor: 'p'.repeat(1_000_000) }), damaged(`its flavor ("${'p'.repeat(39)}…) isn’t one Glimmet knows`)],
    ['a flavor nested 100,000 deep', `${JSON.stringify(base).slice(0, -1)},"flavor":${'['.repeat(100_000)}${']'.repeat(100_000)}}`, damaged(`its flavor (${'['.repeat(40)}…) isn’t one Glimmet knows`)],
    ['a flavor that is an object', project({ flavor: { name: 'pcre2', more: [1, null, true] } }), damaged('its flavor ({"name":"pcre2","more":[1,null,true]}) isn’t one Glimmet knows')],
    ['an empty pipeline', project({ pipeline: [] }), damaged('its pipeline steps aren’t steps Glimmet reads')],
    ['one bad step', project({ pipeline: [{ kind: 'replace', pattern: 'a', flags: 'g', replacement: '' }, { kind: 'x' }] }), damaged('its pipeline steps aren’t steps Glimmet reads')],
    ['21 steps', project({ pipeline: Array(21).fill({ kind: 'extract', pattern: 'a', flags: 'g', replacement: '' }) }), damaged('its pipeline steps aren’t steps Glimmet reads')],
  ])('%s', (_name, text, message) => {
    expect(failure(text)).toBe(message);
  });
});

it('answers the not-JSON sentence when the parser runs out of stack on deep nesting', () => {
  // JavaScriptCore's parser recurses and throws a RangeError where V8's reads on.
  const parse = vi.spyOn(JSON, 'parse').mockImplementationOnce(() => {
    throw new RangeError('Maximum call stack size exceeded.');
  });
  expect(failure('[[[[')).toBe('This isn’t a Glimmet project: it isn’t JSON.');
  parse.mockRestore();
});

describe('readProject accepts', () => {
  it('drops an engine outside the three names, reads one on any flavor, ignores unknown keys', () => {
    expect(readProject(project({ engine: 'Chakra', extra: 1 }))).toEqual({
      workspace: { flavor: 'pcre2', pattern: 'a+', flags: 'gi' },
    });
    expect(readProject(project({ engine: 'V8' })).engine).toBe('V8');
  });

  it('reads a missing test list as empty and keeps 1,000 tests whole', () => {
    expect(readProject(project({ tests: { match: ['a'] } })).workspace.tests).toEqual({ match: ['a'], noMatch: [] });
    const many = Array.from({ length: 1_000 }, (_, i) => `t${i}`);
    expect(readProject(project({ tests: { match: many, noMatch: [] } })).workspace.tests?.match).toEqual(many);
  });

  it('keeps escapes false, and a missing replacement is fine', () => {
    expect(readProject(project({ replacementEscapes: false })).workspace).toEqual({
      flavor: 'pcre2', pattern: 'a+', flags: 'gi', replacementEscapes: false,
    });
  });
});

describe('writeProject', () => {
  const snapshot: WorkspaceSnapshot = {
    flavor: 'javascript',
    pattern: '(\\w+)@(\\w+)',
    flags: 'gu',
    replacement: '$2 at $1',
    replacementEscapes: true,
    text: 'me@here\n',
    tests: { match: ['a@b'], noMatch: ['ab'], details: [{ found: 'a@b' }] },
    pipeline: [{ kind: 'replace', pattern: 'a', flags: 'g', replacement: 'b' }],
  };

  it('writes the fields in order with two-space indentation and a final line break, and reads back the same', () => {
    const text = writeProject({ workspace: snapshot, engine: 'JavaScriptCore' });
    expect(text.endsWith('}\n')).toBe(true);
    expect(Object.keys(JSON.parse(text))).toEqual([
      'format', 'version', 'flavor', 'engine', 'pattern', 'flags', 'replacement', 'replacementEscapes', 'text', 'tests', 'pipeline',
    ]);
    expect(text.split('\n')[1]).toBe('  "format": "glimmet-project",');
    expect(readProject(text)).toEqual({ workspace: snapshot, engine: 'JavaScriptCore' });
  });

  it('leaves out the engine off JavaScript, empty tests, an empty chain and escapes off', () => {
    const text = writeProject({
      workspace: { flavor: 'go', pattern: 'x', flags: '', replacementEscapes: false, tests: { match: [], noMatch: [] }, pipeline: [], text: '' },
      engine: 'V8',
    });
    expect(JSON.parse(text)).toEqual({ format: 'glimmet-project', version: 1, flavor: 'go', pattern: 'x', flags: '', text: '' });
  });
});
