// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reloadSettingsForTests } from '../host/settings';
import { createFakeShell } from '../../files/shell';
import { pageBody, quietWorker } from '../test-page';
import { startWorkbench } from '../workbench';
import { replaceWholeText } from './editors';

function start() {
  document.body.innerHTML = pageBody;
  const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), { makeWorker: quietWorker });
  bench.editors.pattern.contentDOM.blur();
  return bench;
}

/** The texts the editor shows with a mark class. */
const marked = (dom: HTMLElement, cls: string) => [...dom.querySelectorAll(`.${cls}`)].map((e) => e.textContent);

beforeEach(() => {
  localStorage.clear();
  reloadSettingsForTests();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('the editors colour as the flavor, the x flag and the escapes switch say', () => {
  it('colours the pattern as it is typed', () => {
    const bench = start();
    const dom = bench.editors.pattern.contentDOM;
    expect(marked(dom, 'rx-quant')).toEqual(['{2,}']);
    replaceWholeText(bench.editors.pattern, '(a)+\\d');
    expect(marked(dom, 'rx-group')).toEqual(['(', ')']);
    expect(marked(dom, 'rx-quant')).toEqual(['+']);
    expect(marked(dom, 'rx-escape')).toEqual(['\\d']);
  });

  it('swaps the reading with the flavor and the x flag', () => {
    const bench = start();
    const dom = bench.editors.pattern.contentDOM;
    replaceWholeText(bench.editors.pattern, 'a # b');
    bench.selectFlavor('pcre2');
    expect(marked(dom, 'rx-comment')).toEqual([]);
    const x = [...document.querySelectorAll<HTMLButtonElement>('#flags button')].find((b) => b.textContent === 'x')!;
    x.click();
    expect(marked(dom, 'rx-comment')).toEqual(['# b']);
    bench.selectFlavor('go');
    expect(marked(dom, 'rx-comment')).toEqual([]);
    bench.selectFlavor('posix-bre');
    replaceWholeText(bench.editors.pattern, 'a\\|b');
    expect(marked(dom, 'rx-anchor')).toEqual(['\\|']);
  });

  it('colours the replacement with the escapes switch', () => {
    const bench = start();
    document.getElementById('replace-toggle')!.click();
    // A focused editor in happy-dom re-enters its own update (see the workbench tests).
    bench.editors.replacement.contentDOM.blur();
    replaceWholeText(bench.editors.replacement, '$1\\n');
    const dom = bench.editors.replacement.contentDOM;
    expect(marked(dom, 'rx-group')).toEqual(['$1']);
    expect(marked(dom, 'rx-escape')).toEqual([]);
    document.getElementById('replace-escapes')!.click();
    expect(marked(dom, 'rx-escape')).toEqual(['\\n']);
  });
});
