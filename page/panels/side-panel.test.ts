// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { pageBody } from '../test-page';
import { reloadSettingsForTests } from '../host/settings';
import { createSidePanel, rovingTabs } from './side-panel';
import { createPageStore } from '../../workbench/state/store';
import type { TabName } from '../../workbench/workspace/workspace';

const body = pageBody;

beforeEach(() => {
  document.body.innerHTML = body;
  localStorage.clear();
  reloadSettingsForTests();
});

function panel(tab: TabName = 'explain', dirty = false) {
  const calls: string[] = [];
  const tool = (name: string, ...operations: string[]) =>
    Object.fromEntries(operations.map((op) => [op, (arg?: unknown) => calls.push(arg ? `${name}.${op}(${JSON.stringify(arg)})` : `${name}.${op}`)]));
  // The page's own store over the two fields the panel keeps.
  const store = createPageStore({ tab, side: true } as never, { run() {} });
  let settled: { matches: []; truncated: boolean } | null = { matches: [], truncated: false };
  let failure: string | null = null;
  const side = createSidePanel({
    state: () => store.state,
    send: store.send,
    tools: {
      explain: { dirty, renderExplanation: () => calls.push('explain.render') },
      debug: tool('debug', 'refresh', 'hide') as never,
      code: tool('code', 'render', 'check', 'notChecked') as never,
      compare: tool('compare', 'show', 'hide') as never,
      chain: { set() {}, ...tool('chain', 'show', 'hide') } as never,
    },
    settledResult: () => settled,
    settledFailure: () => failure,
    placePatternArea: () => {},
    scheduleSave: () => calls.push('save'),
  });
  return {
    side, store, calls,
    unsettle: () => (settled = null),
    fail(message: string) {
      settled = null;
      failure = message;
    },
  };
}

describe('selectTab', () => {
  it.each<[string, TabName, TabName, boolean, string[]]>([
    ['leaving Debug hides it; Code renders and checks the settled result', 'debug', 'code', false, ['debug.hide', 'code.render', 'code.check({"matches":[],"truncated":false})', 'save']],
    ['leaving Compare hides it (its runs stop); Chain shows', 'compare', 'chain', false, ['compare.hide', 'chain.show', 'save']],
    ['returning to Compare shows it; leaving the Chain hides it', 'chain', 'compare', false, ['chain.hide', 'compare.show', 'save']],
    ['Debug refreshes', 'tests', 'debug', false, ['debug.refresh', 'save']],
    ['a dirty explanation is drawn', 'tests', 'explain', true, ['explain.render', 'save']],
    ['a clean explanation is not', 'tests', 'explain', false, ['save']],
    ['the same tab again leaves nothing', 'debug', 'debug', false, ['debug.refresh', 'save']],
  ])('%s', (_, from, to, dirty, expected) => {
    const { side, calls } = panel(from, dirty);
    side.selectTab(to);
    expect(calls).toEqual(expected);
    expect(document.getElementById(`tab-${to}`)!.getAttribute('aria-selected')).toBe('true');
    expect(document.getElementById(`tab-${to}`)!.tabIndex).toBe(0);
    expect([...document.querySelectorAll('.side .panel')].filter((p) => !(p as HTMLElement).hidden).map((p) => p.id)).toEqual([`${to}-panel`]);
  });

  it('no check on entering Code while a run is in flight', () => {
    const { side, calls, unsettle } = panel('explain');
    unsettle();
    side.selectTab('code');
    expect(calls).toEqual(['code.render', 'save']);
  });

  it('entering Code after a run that ended without matches ends its check with the run’s message', () => {
    const { side, calls, fail } = panel('explain');
    fail('Stopped after 2 s.');
    side.selectTab('code');
    expect(calls).toEqual(['code.render', 'code.notChecked("Stopped after 2 s.")', 'save']);
  });

  it('a click on a tab of the folded panel unfolds it; Ctrl+\\ folds, Ctrl+Shift+\\ does nothing', () => {
    const { side, store } = panel('explain');
    side.setSidePanel(false);
    expect(document.querySelector('.workspace')!.classList.contains('side-hidden')).toBe(true);
    document.getElementById('tab-tests')!.click();
    expect(store.state).toEqual({ tab: 'tests', side: true });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: '\\', ctrlKey: true, shiftKey: true }));
    expect(store.state.side).toBe(true);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: '\\', ctrlKey: true }));
    expect(store.state.side).toBe(false);
    expect(document.getElementById('side-toggle')!.title).toBe('Unfold the side panel (Ctrl+\\)');
  });
});

describe('rovingTabs', () => {
  it.each([
    ['ArrowRight', 1, 3],
    ['ArrowRight', 3, 0],
    ['ArrowLeft', 0, 3],
    ['ArrowLeft', 3, 1],
    ['Home', 3, 0],
    ['End', 0, 3],
  ])('%s from %i goes to %i, past the hidden one', (key, from, to) => {
    document.body.innerHTML = '<button>a</button><button>b</button><button hidden>c</button><button>d</button>';
    const buttons = [...document.querySelectorAll('button')];
    const chosen: number[] = [];
    rovingTabs(buttons, (i) => chosen.push(i));
    const event = new KeyboardEvent('keydown', { key, cancelable: true });
    buttons[from].dispatchEvent(event);
    expect(chosen).toEqual([to]);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(buttons[to]);
  });

  it('other keys pass', () => {
    document.body.innerHTML = '<button>a</button><button>b</button>';
    const chosen: number[] = [];
    rovingTabs([...document.querySelectorAll('button')], (i) => chosen.push(i));
    const event = new KeyboardEvent('keydown', { key: 'ArrowDown', cancelable: true });
    document.querySelector('button')!.dispatchEvent(event);
    expect(chosen).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });
});
