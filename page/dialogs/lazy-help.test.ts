// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { HelpDialog } from './help';
import { createLazyHelp } from './lazy-help';

/** Lazy Help over a recording stand-in for the real dialog, on a page with its own help button. */
function rig() {
  document.body.innerHTML = '<button id="help"></button>';
  const button = document.getElementById('help')!;
  const calls: string[] = [];
  let loads = 0;
  let fail = false;
  let release: () => void = () => {};
  const help = createLazyHelp(button, { about: { label: 'Licenses', run() {} } }, () => {
    loads++;
    return new Promise((resolve, reject) => {
      release = () => (fail ? reject(new Error('chunk missing')) : resolve({
        createHelpDialog(helpButton, actions) {
          calls.push(`made with button ${helpButton === null ? 'none' : 'given'}, actions ${Object.keys(actions ?? {}).join(',')}`);
          return { open: (topic) => void calls.push(`open ${topic ?? 'start'}`) } satisfies HelpDialog;
        },
      }));
    });
  });
  const settle = () => new Promise((done) => setTimeout(done, 0));
  const f1 = () => {
    const event = new KeyboardEvent('keydown', { key: 'F1', cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };
  return { help, button, calls, settle, f1, release: () => release(), loads: () => loads, failNext: (value: boolean) => void (fail = value) };
}

/** What the openings below reach of a rig. */
interface Openers {
  help: HelpDialog;
  button: HTMLElement;
  f1(): boolean;
}

describe('Help loaded on its first opening', () => {
  it.each([
    ['the help button', (r: Openers): void => r.button.click(), 'open start'],
    ['F1', (r: Openers): void => void r.f1(), 'open start'],
    ['a topic', (r: Openers): void => r.help.open('emacs-star'), 'open emacs-star'],
    ['two openings, the last at a topic', (r: Openers): void => (r.button.click(), r.help.open('javascript-engine')), 'open javascript-engine'],
  ] as const)('opened by %s: loads once, makes the dialog with the actions, opens where last asked', async (_, act, opened) => {
    const r = rig();
    act(r);
    expect(r.calls).toEqual([]);
    r.release();
    await r.settle();
    expect([r.loads(), r.calls]).toEqual([1, ['made with button none, actions about', opened]]);
    r.help.open('about');
    expect(r.calls.at(-1)).toBe('open about');
  });

  it('leaves F1 to the real dialog once made, and to nobody once its page is gone', async () => {
    const r = rig();
    r.help.open();
    r.release();
    await r.settle();
    expect(r.f1()).toBe(false);
    const gone = rig();
    document.body.innerHTML = '';
    expect(gone.f1()).toBe(false);
    expect(gone.loads()).toBe(0);
  });

  it('tries again on the next opening after a failed load', async () => {
    const r = rig();
    r.failNext(true);
    r.help.open();
    r.release();
    await r.settle();
    r.failNext(false);
    r.help.open('about');
    r.release();
    await r.settle();
    expect([r.loads(), r.calls.at(-1)]).toEqual([2, 'open about']);
  });
});
