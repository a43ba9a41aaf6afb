// @vitest-environment happy-dom
import * as fs from 'node:fs';
import * as path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MatchRecord } from '../../engines/contract';
import type { CollectedFile } from '../../files/grep';
import { createCollectDialog, type CollectSource } from './collect-dialog';
import type { CollectSpec } from '../../files/collect-entries';

const markup = fs.readFileSync(path.join(__dirname, '..', 'index.html'), 'utf8').match(/<dialog id="collect-dialog"[\s\S]*?<\/dialog>/)![0];

function rig() {
  document.body.innerHTML = markup;
  const dialog = document.getElementById('collect-dialog') as HTMLDialogElement;
  dialog.showModal ??= function (this: HTMLDialogElement) {
    this.open = true;
  };
  const saved: string[] = [];
  const collect = createCollectDialog({ saved: (p) => saved.push(p), files: { saveTextFile: async () => '/tmp/matches.txt' } });
  const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
  return {
    collect,
    dialog,
    saved,
    template: $<HTMLInputElement>('collect-template'),
    unique: $<HTMLSelectElement>('collect-unique'),
    preview: $<HTMLTextAreaElement>('collect-preview'),
    note: $('collect-note'),
    copy: $<HTMLButtonElement>('collect-copy'),
    pathOption: $('collect-path-option'),
    type(value: string) {
      this.template.value = value;
      this.template.dispatchEvent(new Event('input'));
    },
  };
}

/** Matches of a pattern over a text, as the engine would give them (groups from the regex). */
function textSource(text: string, regex: RegExp, groups: CollectSource['groups'] = [], truncated = false): CollectSource {
  const matches: MatchRecord[] = [...text.matchAll(regex)].map((m) => ({
    start: m.index!,
    end: m.index! + m[0].length,
    groups: m.slice(1).flatMap((g, i) => {
      if (g === undefined) return [];
      const start = text.indexOf(g, m.index!);
      return [{ index: i + 1, start, end: start + g.length }];
    }),
  }));
  return { kind: 'text', text, matches, truncated, groups };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the Collect dialog on the text', () => {
  it('fills an empty template with the one named group, and hides the file name option', () => {
    const r = rig();
    r.collect.open(textSource('id=1 id=2', /id=(\d)/g, [{ number: 1, name: 'id' }]));
    expect(r.template.value).toBe('$<id>');
    expect(r.preview.value).toBe('1\n2\n');
    expect(r.pathOption.hidden).toBe(true);
    expect(r.note.textContent).toBe('2 matches, 2 lines.');
    expect([...r.unique.options].map((o) => o.textContent)).toEqual(['Keep all', 'Remove duplicate lines', 'One per “id”']);
  });

  it('says what it left out: 2,500 matches, 1,200 lines, the first 1,000 shown; Copy takes them all', async () => {
    const r = rig();
    const text = Array.from({ length: 2_500 }, (_, i) => `v${i % 1_200}`).join(' ');
    r.collect.open(textSource(text, /v\d+/g));
    r.unique.value = 'output';
    r.unique.dispatchEvent(new Event('change'));
    expect(r.note.textContent).toBe('2,500 matches, 1,200 lines, duplicates left out. Showing the first 1,000; Copy and Save as… take them all.');
    expect(r.preview.value.endsWith('\n…')).toBe(true);
    expect(r.preview.value.split('\n')).toHaveLength(1_001);
    let copied = '';
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (t: string) => void (copied = t) }, configurable: true });
    r.copy.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(copied.split('\n')).toHaveLength(1_201);
  });

  it.each([
    [textSource('a', /a/g), 'Only the first 20,000', false],
    [{ ...textSource('a', /a/g), truncated: true }, 'Only the first 20,000 matches are collected.', true],
  ])('ends the note with the cut when truncated (%#)', (source, sentence, shown) => {
    const r = rig();
    r.collect.open(source as CollectSource);
    expect(r.note.textContent!.includes(sentence)).toBe(shown);
    expect(r.note.textContent!.startsWith('1 match, 1 line.')).toBe(true);
  });
});

describe('the Collect dialog on files', () => {
  function filesSource() {
    const asked: CollectSpec[] = [];
    const answers: ((value: { ok: true; files: CollectedFile[] } | { ok: false; error: string }) => void)[] = [];
    const source: CollectSource = {
      kind: 'files',
      groups: [],
      run: (spec) => {
        asked.push(spec);
        return new Promise((resolve) => answers.push(resolve));
      },
    };
    return { source, asked, answers };
  }

  it('sends one request 300 ms after the last key, and shows only the newest answer', async () => {
    const r = rig();
    const f = filesSource();
    r.collect.open(f.source);
    expect(r.note.textContent).toBe('Collecting…');
    expect(r.copy.disabled).toBe(true);
    await vi.advanceTimersByTimeAsync(300);
    r.type('$');
    await vi.advanceTimersByTimeAsync(100);
    r.type('$&!');
    await vi.advanceTimersByTimeAsync(299);
    expect(f.asked.map((s) => s.template)).toEqual(['']);
    await vi.advanceTimersByTimeAsync(1);
    expect(f.asked.map((s) => s.template)).toEqual(['', '$&!']);
    f.answers[1]({ ok: true, files: [{ path: 'a.log', truncated: true, entries: [{ out: 'x!', key: 'x!', line: 3, path: 'a.log' }] }] });
    f.answers[0]({ ok: true, files: [] });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.preview.value).toBe('x!\n');
    expect(r.note.textContent).toBe('1 match, 1 line. Some files have more matches than the engine lists (20,000 a file).');
  });

  it('shows a refusal in the note, and drops an answer that comes after closing', async () => {
    const r = rig();
    const f = filesSource();
    r.collect.open(f.source);
    await vi.advanceTimersByTimeAsync(300);
    f.answers[0]({ ok: false, error: 'What would be collected is over 50 million characters. Collect from fewer files, or a shorter template.' });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.note.textContent).toMatch(/^What would be collected is over 50 million/);
    expect(r.copy.disabled).toBe(true);

    r.type('$&');
    await vi.advanceTimersByTimeAsync(300);
    r.dialog.close();
    r.dialog.dispatchEvent(new Event('close'));
    f.answers[1]({ ok: true, files: [{ path: 'a', truncated: false, entries: [{ out: 'late', key: 'late', line: 1 }] }] });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.preview.value).not.toContain('late');
  });
});
