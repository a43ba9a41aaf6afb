import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import type { CodePanel } from './panel';
import { createLazyCodePanel } from './lazy-panel';
import type { CodePanelOptions } from './panel';
import { languagesForFlavor } from '../../workbench/code/tables';

/** A lazy panel over a recording stand-in for the real one; `flavor` is the request's flavor now. */
function rig() {
  const calls: string[] = [];
  let flavor: FlavorId = 'javascript';
  let fail = false;
  let loads = 0;
  const options: CodePanelOptions = {
    language: 'start-language',
    operation: 'find',
    input: () => ({ flavor, pattern: 'a', flags: '', replacement: '', replacementEscapes: false }),
    text: () => '',
    onChange() {},
  };
  const real: CodePanel = {
    render: () => void calls.push('render'),
    check: (summary) => void calls.push(`check ${summary.matches.length}`),
    notChecked: (reason) => void calls.push(`not checked: ${reason}`),
    firstLanguage: () => null,
    setLanguage: (id) => void calls.push(`setLanguage ${id}`),
  };
  const panel = createLazyCodePanel({} as HTMLElement, options, async () => {
    loads++;
    if (fail) throw new Error('chunk missing');
    return {
      createCodePanel(_element, given) {
        calls.push(`created with ${given.language}`);
        return real;
      },
    };
  });
  const settle = () => new Promise((done) => setTimeout(done, 0));
  return {
    panel, calls, settle,
    setFlavor: (next: FlavorId) => void (flavor = next),
    setFail: (next: boolean) => void (fail = next),
    loads: () => loads,
  };
}

const summary = { matches: [{ start: 0, end: 1, groups: [] }], truncated: false } as never;

describe('createLazyCodePanel', () => {
  it('loads nothing until it is drawn, and answers the first language from the tables', async () => {
    const { panel, settle, loads } = rig();
    panel.setLanguage('other-language');
    expect(panel.firstLanguage('python')).toBe(languagesForFlavor('python')[0] ?? null);
    await settle();
    expect(loads()).toBe(0);
  });

  it.each([
    ['the language given at start', [], 'javascript', 'start-language'],
    ['the language set before it was drawn', ['setLanguage'], 'javascript', 'chosen-language'],
    ['no language once the flavor changed after it was chosen', [], 'python', null],
    ['the language set for the flavor that is chosen now', ['python', 'setLanguage'], 'python', 'chosen-language'],
  ] as const)('is made on its first drawing with %s', async (_, steps, drawnWith, expected) => {
    const { panel, calls, settle, setFlavor } = rig();
    for (const step of steps) {
      if (step === 'setLanguage') panel.setLanguage('chosen-language');
      else setFlavor(step);
    }
    setFlavor(drawnWith);
    panel.render();
    await settle();
    expect(calls).toEqual([`created with ${expected}`]);
  });

  it.each([
    ['its matches', ['check'], 'check 1'],
    ['the message it ended with', ['notChecked'], 'not checked: Stopped.'],
    ['the last of the two', ['check', 'notChecked'], 'not checked: Stopped.'],
    ['the last of the two, matches after a stop', ['notChecked', 'check'], 'check 1'],
  ] as const)('hands the run it was given before it loaded (%s) to the panel once made, then passes every call on', async (_, given, handed) => {
    const { panel, calls, settle, loads } = rig();
    for (const call of given) {
      if (call === 'check') panel.check(summary);
      else panel.notChecked('Stopped.');
    }
    panel.render();
    await settle();
    panel.render();
    panel.setLanguage('later');
    panel.notChecked('Refused.');
    expect(calls).toEqual(['created with start-language', handed, 'render', 'setLanguage later', 'not checked: Refused.']);
    expect(loads()).toBe(1);
  });

  it('tries again on the next drawing when loading failed', async () => {
    const { panel, calls, settle, setFail, loads } = rig();
    setFail(true);
    const logged = console.error;
    console.error = () => {};
    try {
      panel.render();
      await settle();
    } finally {
      console.error = logged;
    }
    expect(calls).toEqual([]);
    setFail(false);
    panel.render();
    await settle();
    expect(calls).toEqual(['created with start-language']);
    expect(loads()).toBe(2);
  });
});
