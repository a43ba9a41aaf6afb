// Faults marked in the pattern as the real program draws them: the lint's wavy underlines are read
// back from the web view's computed style and the marks' boxes (WebKitGTK once drew nothing for a
// shorthand it dropped), the error line says where the fault stands, an engine's message is shown
// in the page's typography with its place marked, and a replacement that fails leaves the matches.
import { describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';
import { By } from 'selenium-webdriver';
import { saveShot, waitFor } from './harness';
import { chooseFlavor, markedTexts, textOf, typeInto, untilSettled } from './workbench-page';
import { workbenchForFile } from './workbench-starts';

let driver: WebDriver;
workbenchForFile((started) => {
  driver = started;
});

interface DrawnMark {
  text: string;
  title: string;
  line: string;
  style: string;
  colour: string;
  danger: string;
  period: string;
  width: number;
  height: number;
}

/** Each lint mark in the pattern editor: its text, title, computed decoration and box, with the palette's colours. */
const drawnMarks = (kind: string) =>
  driver.executeScript(`
    const probe = (name) => {
      const span = document.createElement('span');
      span.style.color = 'var(' + name + ')';
      document.body.append(span);
      const colour = getComputedStyle(span).color;
      span.remove();
      return colour;
    };
    return [...document.querySelectorAll('#pattern-editor .cm-content .lint-' + arguments[0])].map((mark) => {
      const style = getComputedStyle(mark);
      const box = mark.getBoundingClientRect();
      return {
        text: mark.textContent, title: mark.title, line: style.textDecorationLine, style: style.textDecorationStyle,
        colour: style.textDecorationColor, danger: probe('--danger'), period: probe('--period'), width: box.width, height: box.height,
      };
    });`, kind) as Promise<DrawnMark[]>;

describe('marks in the pattern', () => {
  it.each([
    ['a{3,2}', 'error', '{3,2}', 'The repetition’s range is backwards: the smaller number comes first (at character 2: “{3,2}”)'],
    ['[z-a]', 'error', 'z-a', 'The range is backwards: the smaller character comes first (at character 2: “z-a”)'],
    ['(?<n>x)\\k<m>', 'warning', '\\k<m>', null],
  ] as const)('JavaScript %s is underlined, wavy, in the colour of its kind', async (pattern, kind, marked, sentence) => {
    await chooseFlavor(driver, 'javascript');
    await typeInto(driver, 'pattern-editor', pattern);
    // The page holds the marks back while the user types, then draws them; the pattern half typed
    // can be marked elsewhere.
    await untilSettled(driver, `the ${kind} mark`);
    const [mark] = await drawnMarks(kind);
    expect(mark.text).toBe(marked);
    expect(mark).toMatchObject({ line: 'underline', style: 'wavy', colour: kind === 'error' ? mark.danger : mark.period });
    expect(mark.width).toBeGreaterThan(0);
    expect(mark.height).toBeGreaterThan(0);
    if (sentence !== null) {
      await waitFor(async () => (await textOf(driver, 'error')) === sentence, 10_000, 'the error line');
      expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(true);
    }
  });

  it('the backtracking bar warns of (a+)+ in PCRE2 and goes in Go, whose engine doesn’t backtrack', async () => {
    const barShown = () => driver.executeScript(`return !document.getElementById('backtracking').hidden`) as Promise<boolean>;
    await chooseFlavor(driver, 'pcre2');
    await typeInto(driver, 'pattern-editor', '(a+)+$');
    await waitFor(barShown, 10_000, 'the warning in PCRE2');
    await chooseFlavor(driver, 'go');
    await waitFor(async () => !(await barShown()), 10_000, 'no warning in Go');
    await typeInto(driver, 'pattern-editor', '');
  });

  it('Go’s message is shown without Markdown, and the piece it quotes is marked in the pattern', async () => {
    await chooseFlavor(driver, 'go');
    // "x(?<" is refused in the same words, with the same piece marked.
    await typeInto(driver, 'pattern-editor', 'x(?<n>a)');
    await untilSettled(driver, 'Go’s answer', 60_000);
    expect(await textOf(driver, 'error')).toBe('Invalid or unsupported Perl syntax: “(?<”');
    expect((await drawnMarks('error')).map((m) => [m.text, m.title, m.line, m.style])).toEqual([
      ['(?<', 'Invalid or unsupported Perl syntax: “(?<”', 'underline', 'wavy'],
    ]);
  });
});

describe('a replacement that fails', () => {
  it('leaves the matches on screen and marks the replacement, not the pattern', async () => {
    await chooseFlavor(driver, 'pcre2');
    await typeInto(driver, 'text-editor', 'on 2024-05 and 2025-06');
    await typeInto(driver, 'pattern-editor', '(?<year>\\d+)-\\d+');
    if ((await driver.findElement(By.id('replace-toggle')).getAttribute('aria-pressed')) !== 'true') {
      await driver.findElement(By.id('replace-toggle')).click();
    }
    // "$<" on is refused in the same words.
    await typeInto(driver, 'replace-editor', '$<month>');
    await untilSettled(driver, 'the replacement’s error', 30_000);
    expect(await textOf(driver, 'error')).toBe('Replacement: invalid replacement string');
    expect(await markedTexts(driver)).toEqual(['2024-05', '2025-06']);
    expect(await textOf(driver, 'match-count')).toBe('2');
    expect(await textOf(driver, 'status')).toMatch(/^2 matches · /);
    const boxes = (await driver.executeScript(
      `return [document.getElementById('replace-row').classList.contains('invalid'), document.querySelector('.pattern').classList.contains('invalid')]`,
    )) as boolean[];
    expect(boxes).toEqual([true, false]);
    // The matches panel lists them too.
    await driver.findElement(By.id('tab-matches')).click();
    await waitFor(async () => (await textOf(driver, 'matches-panel')).includes('2025-06'), 10_000, 'the Matches panel');

    // The replacement emptied gives two replacements as well.
    await typeInto(driver, 'replace-editor', '#');
    await untilSettled(driver, 'the replaced text');
    expect(await textOf(driver, 'result-count')).toBe('2 replacements');
    expect(await driver.findElement(By.id('error')).isDisplayed()).toBe(false);
    expect(await driver.executeScript(`return document.getElementById('replace-row').classList.contains('invalid')`)).toBe(false);
  });
});

describe('a pasted 1 MB pattern', () => {
  it('is cut to 200,000 characters and coloured, linted and explained while the page goes on with other tasks', async () => {
    await chooseFlavor(driver, 'javascript');
    await typeInto(driver, 'pattern-editor', '');
    await driver.executeScript(`document.getElementById('tab-explain').click()`);
    // A timer keeps counting its turns; the page notes at which turn each result first shows.
    const atPaste = (await driver.executeScript(`
      const content = document.querySelector('#pattern-editor .cm-content');
      const seen = (globalThis.pastedSeen = { turns: 0 });
      const turn = () => { seen.turns++; if (!seen.done) setTimeout(turn, 0); };
      const note = () => {
        if (seen.marks === undefined && content.querySelector('.rx-group')) seen.marks = seen.turns;
        if (seen.lint === undefined && document.getElementById('error').textContent.startsWith('Unfinished: ')) seen.lint = seen.turns;
        if (seen.tree === undefined && document.querySelector('#explain-pattern .tree-row[data-badge="quantifier"]')) seen.tree = seen.turns;
        seen.done = seen.marks !== undefined && seen.lint !== undefined && seen.tree !== undefined;
        if (seen.done) observer.disconnect();
      };
      const observer = new MutationObserver(note);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      content.focus();
      const data = new DataTransfer();
      data.setData('text/plain', '(a|b)*'.repeat(166_667).slice(0, 1_000_000));
      content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      const view = content.cmTile.root.view;
      const atPaste = { length: view.state.doc.length, marks: content.querySelectorAll('.rx-group').length };
      setTimeout(turn, 0);
      return atPaste;`)) as { length: number; marks: number };
    expect(atPaste).toEqual({ length: 200_000, marks: 0 });
    const seen = (await waitFor(
      async () => {
        const state = (await driver.executeScript('return globalThis.pastedSeen')) as { done?: boolean; marks?: number; lint?: number; tree?: number };
        return state.done ? state : null;
      },
      120_000,
      'the colours, the lint’s sentence and the explanation of the pasted pattern',
    ))!;
    // Each came in a task of its own, after the page had run other tasks since the paste.
    expect(seen.marks).toBeGreaterThan(0);
    expect(seen.lint).toBeGreaterThan(0);
    expect(seen.tree).toBeGreaterThan(0);
    expect(await textOf(driver, 'error')).toBe('Unfinished: missing “)” to close this group.');
    await saveShot(driver, '1600x1000-long-pattern');
  });
});
