import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { runEmacsBatch, runnerPath } from '../../emulated/emacs-differential';
import { wellFormed } from '../../emulated/emacs-runner';
import { replacementCountText } from '../editors/replace-mode';
import { runInInstalledEmacs } from './emacs-bridge';

/** A host whose `run_emacs` answers `answer` (or fails with it) and records the cases sent. */
function host(answer: unknown, fails = false) {
  const sent: unknown[] = [];
  return {
    sent,
    shell: {
      invoke<T>(command: string, args?: object): Promise<T> {
        expect(command).toBe('run_emacs');
        sent.push(JSON.parse((args as { cases: string }).cases));
        return fails ? Promise.reject(new Error(String(answer))) : Promise.resolve(JSON.stringify(answer) as T);
      },
    },
  };
}

const request = { flavor: 'emacs' as const, source: 'a\\(b\\)?', flags: 'gi', text: '😀ab a' };

describe('runInInstalledEmacs', () => {
  it('sends a main case and one case per test string without g, and reads positions as UTF-16', async () => {
    const { shell, sent } = host([
      { ok: true, matches: [[1, 3, 2, 3], [4, 5]], text: 'ignored' },
      { ok: true, matches: [[1, 2]], text: '😀a' },
      { ok: false, error: 'refused' },
    ]);
    const result = await runInInstalledEmacs(shell, { ...request, tests: ['😀a', 'b'] }, 20_000, '28.2');
    expect(sent).toEqual([
      [
        { pattern: 'a\\(b\\)?', flags: 'gi', text: '😀ab a', replacement: '\\&' },
        { pattern: 'a\\(b\\)?', flags: 'i', text: '😀a', replacement: '\\&' },
        { pattern: 'a\\(b\\)?', flags: 'i', text: 'b', replacement: '\\&' },
      ],
    ]);
    expect(result).toMatchObject({
      ok: true,
      matches: [
        { start: 2, end: 4, groups: [{ index: 1, start: 3, end: 4 }] },
        { start: 5, end: 6, groups: [] },
      ],
      truncated: false,
      tests: [{ start: 2, end: 3 }, null],
      engine: 'Emacs 28.2',
    });
    expect(result).not.toHaveProperty('replaced');
  });

  it('answers the replaced text with where Emacs put each replacement, as UTF-16, counting Emacs’s matches', async () => {
    const { shell } = host([{ ok: true, matches: [[0, 1], [2, 3]], text: 'x😀bx😀', spans: [[0, 2], [3, 5]] }]);
    const result = await runInInstalledEmacs(shell, { ...request, text: 'aba', replacement: 'x😀' }, 1, '28.2');
    expect(result).toMatchObject({ ok: true, truncated: true, replaced: { text: 'x😀bx😀', spans: [{ start: 0, end: 3 }], count: 2 } });
    expect(result.ok && result.matches.length).toBe(1);
  });

  it.each([
    ['the host’s failure', host('No Emacs found: install one (sudo apt install emacs-nox), or let Emacs* run the flavor', true), 'No Emacs found: install one (sudo apt install emacs-nox), or let Emacs* run the flavor'],
    ['the main case’s refusal', host([{ ok: false, error: 'Invalid regexp: "Unmatched [ or [^"' }]), 'Invalid regexp: "Unmatched [ or [^"'],
    ['the time limit on a short text', host('Stopped after 5 s. The pattern may be backtracking catastrophically.', true), 'Stopped after 5 s. The pattern may be backtracking catastrophically.'],
  ])('fails with %s', async (_name, { shell }, error) => {
    expect(await runInInstalledEmacs(shell, request, 20_000, '28.2')).toEqual({ ok: false, error });
  });

  it('says of the time limit on a 30 MB text that Emacs hadn’t got through it, not that the pattern backtracks', async () => {
    const { shell } = host('Stopped after 5 s. The pattern may be backtracking catastrophically.', true);
    const result = await runInInstalledEmacs(shell, { ...request, source: 'a', text: 'a'.repeat(30_000_000) }, 20_000, '28.2');
    expect(result).toEqual({
      ok: false,
      error: 'Stopped after 5 s, before Emacs had gone through the 30,000,000 characters of the text. On a text this large the time limit can be reached without any backtracking.',
    });
  });

  it('sends lone surrogates as U+FFFD, keeping every offset', async () => {
    expect(wellFormed('a\ud800b\udc00😀\ud83d')).toBe('a\ufffdb\ufffd😀\ufffd');
    const { shell, sent } = host([{ ok: true, matches: [[2, 3]], text: '' }]);
    const result = await runInInstalledEmacs(shell, { ...request, source: 'b', text: '\ud800\udc00\udc00b' }, 10, '28.2');
    expect((sent[0] as { text: string }[])[0].text).toBe('\ud800\udc00\ufffdb');
    expect(result).toMatchObject({ matches: [{ start: 3, end: 4 }] });
  });
});

describe('runInInstalledEmacs with the installed Emacs', () => {
  /** A host that runs `run_emacs` as the program does: the cases in a file, runner.el in a batch Emacs. */
  const emacsHost = {
    async invoke<T>(_command: string, args?: object): Promise<T> {
      const folder = mkdtempSync(join(tmpdir(), 'glimmet-bridge-'));
      try {
        writeFileSync(join(folder, 'cases.json'), (args as { cases: string }).cases);
        const env = { CASES: join(folder, 'cases.json'), RESULTS: join(folder, 'results.json') };
        await runEmacsBatch(['-Q', '--batch', '-l', runnerPath], env);
        return readFileSync(join(folder, 'results.json'), 'utf8') as T;
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    },
  };

  it('carries NUL characters in the text, the tests, the pattern and the replacement', async () => {
    const result = await runInInstalledEmacs(emacsHost, {
      flavor: 'emacs', source: 'a\\|\0b', flags: 'g', text: 'a\0b\0a', replacement: '[\0]', tests: ['\0a', 'none', 'x\0b'],
    }, 100, '28.2');
    expect(result).toMatchObject({
      ok: true,
      matches: [{ start: 0, end: 1 }, { start: 1, end: 3 }, { start: 4, end: 5 }],
      replaced: { text: '[\0][\0]\0[\0]', count: 3 },
      tests: [{ start: 1, end: 2 }, null, { start: 1, end: 3 }],
    });
  });

  it('marks every replacement, so the Result header counts them all as marked', async () => {
    const result = await runInInstalledEmacs(emacsHost, { flavor: 'emacs', source: 'a\\(b\\)?', flags: 'g', text: '😀ab a', replacement: '<\\&😀>' }, 100, '28.2');
    expect(result.ok && result.replaced).toEqual({
      text: '😀<ab😀> <a😀>',
      spans: [{ start: 2, end: 8 }, { start: 9, end: 14 }],
      count: 2,
    });
    expect(replacementCountText(result.ok ? result.replaced! : null)).toBe('2 replacements');
    // Only the first match is replaced without g: one span.
    const first = await runInInstalledEmacs(emacsHost, { flavor: 'emacs', source: 'a', flags: '', text: 'aaa', replacement: 'bb' }, 100, '28.2');
    expect(first.ok && first.replaced).toEqual({ text: 'bbaa', spans: [{ start: 0, end: 2 }], count: 1 });
  });
});
