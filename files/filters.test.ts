import { describe, expect, it } from 'vitest';
import { fileMaskFilter, fileTypeMatcher, globMatcher } from './filters';

describe('globMatcher', () => {
  it.each([
    ['*.md', 'README.MD', true],
    ['*.md', 'notes.md.txt', false],
    ['*.MD', 'a/b.md', false],
    ['*.md', '.md', true],
    ['*', '', true],
    ['a?c', 'abc', true],
    ['a?c', 'a/c', false],
    ['*', 'a/b', false],
    ['src/*.ts', 'src/a.ts', true],
    ['*.bak-*', 'x.bak-2', true],
    ['[x].(y)', '[x].(y)', true],
    ['a.b', 'aXb', false],
    ['*a*b', 'xxaxxbxb', true],
    ['', '', true],
    ['**', 'abc', true],
  ])('%s on %s: %s', (glob, name, expected) => {
    expect(globMatcher(glob)(name)).toBe(expected);
  });

  it('stays fast on a glob with many stars against a long name that almost matches', () => {
    // A backtracking regular expression takes minutes here; the walk takes a few milliseconds.
    const name = 'a'.repeat(20_000);
    expect(globMatcher('*a*a*a*a*a*a*b')(name)).toBe(false);
  });
});

describe('fileTypeMatcher', () => {
  it.each([
    [['.log'], 'a.log', true],
    [['.log'], 'logs/A.LOG', true],
    [['.log'], 'a.log.txt', false],
    [['*.png', 'Makefile'], 'src/makefile', true],
    [['*.bak-*'], 'old/A.BAK-2', true],
    [['*.gz'], 'a.gz/b.txt', false],
    [[], 'a.txt', false],
  ])('%j on %s: %s', (patterns, path, expected) => {
    expect(fileTypeMatcher(patterns)(path)).toBe(expected);
  });
});

describe('fileMaskFilter', () => {
  it.each([
    ['*.md !old/', 'docs/a.md', true],
    ['*.md !old/', 'a/old/b/c.md', false],
    ['*.md !old/', 'old.md', true],
    ['*.md !old/', 'a.txt', false],
    ['src/', 'x/src/y/a.ts', true],
    ['src/', 'src.ts', false],
    ['src/', 'lib/a.ts', false],
    ['a/b/', 'x/a/b/c.txt', true],
    ['a/b/', 'a/x/b/c.txt', false],
    ['*.ts, *.js; !*.test.ts', 'a.test.ts', false],
    ['*.ts, *.js; !*.test.ts', 'a.js', true],
    ['!', 'a.txt', true],
    ['', 'any/thing', true],
    ['src// *.c', 'src/a.c', true],
  ])('%s on %s: %s', (mask, path, expected) => {
    expect(fileMaskFilter(mask)(path)).toBe(expected);
  });
});
