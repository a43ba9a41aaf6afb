// @vitest-environment happy-dom
import { bench, describe } from 'vitest';
import { Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { createMatchesPanel, type MatchView } from './matches-panel';
import { setMatchMarks, textMarks } from '../editors/marks';
import type { MatchRecord } from '../../engines/contract';
import { MatchList, packMatches } from '../../engines/packed-matches';

// What the page does with each answer while a pattern is typed over 1 MB of text with 10,000
// matches: the text editor's marks, and the Matches panel when it is shown. Two answers of the
// same shape take turns, as "item \d+" and "item \d+ " do over the keystroke benchmark's text;
// each arrives packed, as the matching worker sends it. Run in happy-dom: the figures compare
// versions of this code, not browsers. happy-dom lays nothing out, so the panels are given a view
// 800 px tall over rows 20 px tall, as a side panel in the program might have.
const lines: string[] = [];
for (let i = 0; i < 10_000; i++) lines.push((`item ${String(i).padStart(5, '0')} ` + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
const doc = Text.of(lines);
const answer = (width: number): MatchRecord[] => lines.map((_, i) => ({ start: i * 100, end: i * 100 + width, groups: [] }));
const answers = [packMatches(answer(10)), packMatches(answer(11))];
let turn = 0;
const next = () => MatchList.fromPacked(answers[turn++ % 2]);

const viewHeight = 800;
const rowHeight = 20;
const rect = (top: number, height: number) => ({ top, bottom: top + height, height, left: 0, right: 0, width: 0, x: 0, y: top }) as DOMRect;
const realRect = HTMLElement.prototype.getBoundingClientRect;
HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
  if (this.classList.contains('panel')) return rect(0, viewHeight);
  if (this.dataset.row === undefined) return realRect.call(this);
  const list = this.parentElement as HTMLElement;
  return rect((parseFloat(list.style.paddingTop) || 0) + [...list.children].indexOf(this) * rowHeight, rowHeight);
};

describe('an answer of 10,000 matches over 1 MB', () => {
  const view = new EditorView({ doc, extensions: textMarks(), parent: document.body });
  bench('text marks', () => {
    setMatchMarks(view, next());
  });

  for (const initial of ['values', 'details', 'lines'] as MatchView[]) {
    const element = document.createElement('div');
    element.className = 'panel';
    Object.defineProperty(element, 'clientHeight', { get: () => viewHeight });
    document.body.append(element);
    const panel = createMatchesPanel(element, { initial, jump() {}, onChange() {} });
    bench(`Matches panel, ${initial}`, () => {
      const list = next();
      panel.update({
        get matches() {
          return list.records();
        },
        list,
        truncated: false,
        doc,
        groups: [],
      });
    });
  }
});
