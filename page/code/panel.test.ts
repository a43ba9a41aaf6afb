// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ClientAnswer, EngineClient } from '../../engines/client';
import type { RunResult } from '../../engines/contract';
import { createCodePanel } from './panel';

describe('the Code tab’s language list', () => {
  it('takes a language typed by its whole name: "Java" is Java, not JavaScript listed before it', () => {
    const element = document.createElement('div');
    document.body.replaceChildren(element);
    const chosen: string[] = [];
    const panel = createCodePanel(element, {
      language: null,
      operation: 'find',
      input: () => ({ flavor: 'javascript', pattern: 'a', flags: 'g', replacement: '', replacementEscapes: false }),
      text: () => '',
      onChange: (language) => void chosen.push(language),
      highlight: async () => null,
    });
    panel.render();
    const select = element.querySelector<HTMLSelectElement>('.code-language')!;
    const labels = [...select.options].map((option) => option.textContent);
    expect(labels.indexOf('JavaScript')).toBeLessThan(labels.indexOf('Java'));
    for (const key of 'Java') select.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true }));
    expect(select.value).toBe('java');
    expect(chosen.at(-1)).toBe('java');
  });
});

describe('the Code tab’s check when the workbench’s run ends without matches', () => {
  /** A panel over JavaScript's `a+` with Go chosen, so that its code is checked in Go’s engine. */
  function rig() {
    const element = document.createElement('div');
    document.body.replaceChildren(element);
    const runs: ((answer: ClientAnswer) => void)[] = [];
    const client: EngineClient = {
      run: () => new Promise<ClientAnswer>((answer) => void runs.push(answer)),
      stop() {},
    };
    const panel = createCodePanel(element, {
      language: 'go',
      operation: 'find',
      input: () => ({ flavor: 'javascript', pattern: 'a+', flags: 'g', replacement: '', replacementEscapes: false }),
      text: () => 'aa',
      onChange() {},
      client,
      highlight: async () => null,
    });
    const line = () => {
      const p = element.querySelector<HTMLElement>('.code-check')!;
      return { text: p.firstChild!.textContent, state: p.className, hidden: p.hidden };
    };
    const choose = (language: string) => {
      const select = element.querySelector<HTMLSelectElement>('.code-language')!;
      select.value = language;
      select.dispatchEvent(new Event('change'));
    };
    return { panel, runs, line, choose };
  }
  const stopped = 'Stopped after 2 s. The pattern may be backtracking catastrophically.';
  const found: RunResult = { ok: true, matches: [{ start: 0, end: 2, groups: [] }], truncated: false, elapsed: 1 };
  const here = { matches: [{ start: 0, end: 2, groups: [] }], truncated: false };

  it.each([
    ['before any check ran', false],
    ['while a check of an earlier run is still out: its answer is dropped', true],
  ])('ends the check with the run’s own message, %s', async (_, checking) => {
    const { panel, runs, line } = rig();
    expect(line()).toEqual({ text: 'Checking in Go’s regexp…', state: 'code-check pending', hidden: false });
    if (checking) panel.check(here);
    panel.notChecked(stopped);
    expect(line()).toEqual({ text: `Not checked. ${stopped}`, state: 'code-check different', hidden: false });
    runs.forEach((answer) => answer(found));
    await Promise.resolve();
    expect(line().text).toBe(`Not checked. ${stopped}`);
    expect(runs).toHaveLength(checking ? 1 : 0);
  });

  it('says so again for another language chosen, rather than checking against an older run', () => {
    const { panel, runs, line, choose } = rig();
    panel.check(here);
    panel.notChecked(stopped);
    choose('rust');
    expect(line()).toEqual({ text: `Not checked. ${stopped}`, state: 'code-check different', hidden: false });
    expect(runs).toHaveLength(1);
    // A run that succeeds afterwards is checked as before.
    panel.check(here);
    expect(line()).toEqual({ text: 'Checking in Rust’s regex crate…', state: 'code-check pending', hidden: false });
    expect(runs).toHaveLength(2);
  });
});
