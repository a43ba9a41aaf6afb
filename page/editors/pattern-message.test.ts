// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { PatternMessage } from '../../workbench/run/pattern-analysis';
import { createCommandTable, type PageCommands } from '../../workbench/state/commands';
import { createPatternMessageView } from './pattern-message';

const risk = { start: 1, end: 5, text: '(a+)+', message: 'A repetition of a repetition can backtrack for a very long time.', safer: '(a+)' };

/** The view over fresh elements, and what its error line and backtracking bar show after `message`. */
function shown(message: Partial<PatternMessage>) {
  const element = (tag = 'div') => document.createElement(tag);
  const elements = {
    patternBox: element(), replaceRow: element(), flagsBox: element(), patternFlags: element(),
    errorLine: element(), backtrackingBar: element(), patternMessage: element(), left: element(),
  };
  const view = createPatternMessageView(elements, createCommandTable<PageCommands>());
  const full: PatternMessage = { text: '', title: '', error: false, unfinished: false, replacementError: null, findings: [], risks: [], ...message };
  view.showMessage(full, '^(a+)+$', false);
  const bar = elements.backtrackingBar;
  return { error: elements.errorLine.hidden ? null : elements.errorLine.textContent, bar: bar.hidden ? null : bar.querySelector('button')?.textContent ?? '' };
}

describe('the pattern message', () => {
  it.each<[string, Partial<PatternMessage>, { error: string | null; bar: string | null }]>([
    ['a risk alone: its fix', { risks: [risk] }, { error: null, bar: 'Use (a+)' }],
    ['the engine’s error beside a risk: both', { error: true, text: 'Matching error: match limit exceeded', risks: [risk] }, { error: 'Matching error: match limit exceeded', bar: 'Use (a+)' }],
    [
      'an error of the pattern’s own: no fix yet',
      { error: true, text: 'Unmatched (', risks: [risk], findings: [{ start: 0, end: 1, message: 'Unmatched (', severity: 'error', unfinished: false }] },
      { error: 'Unmatched (', bar: null },
    ],
  ])('%s', (_name, message, expected) => {
    expect(shown(message)).toEqual(expected);
  });
});
