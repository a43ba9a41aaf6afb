/**
 * The pattern's analysis over the page's state, and the commands it carries out: the flags turned
 * or set, the selections it follows, the flag buttons and the explanation it draws, and the
 * queries of what runs and of a Pomsky expression's compiled regex.
 */
import type { PageCommandTable } from '../workbench/state/commands';
import { isPomskyInEditor, type PageEvent } from '../workbench/state/update';
import type { PageState } from '../workbench/workspace/page-state';
import type { PatternAnalysis, PatternAnalysisFactory } from './analysis';
import type { Working } from '../workbench/state/settling';

export interface AnalysisPartInputs {
  /** The page's state as it is now. */
  state(): PageState;
  send(event: PageEvent): void;
  /** The page's command table: the analysis adds its own and asks the views what to show. */
  commands: PageCommandTable;
  currentFlags(): string;
  /** Told while the analysis goes on working after an input (the page's settle sign). */
  working?: Working;
}

export interface AnalysisPart {
  readonly analysis: PatternAnalysis;
  /** The start has selected the stored flavor: from now on an analysis asked for runs. */
  flavorSelected(): void;
}

/** Makes the pattern's analysis with `make` and adds its commands. */
export function createAnalysisPart(make: PatternAnalysisFactory, inputs: AnalysisPartInputs): AnalysisPart {
  const { state, send, commands } = inputs;
  let messageHeld = false;
  const analysis = make({
    pattern: () => state().pattern,
    flavor: () => state().flavor,
    flagSet: () => state().flagSet,
    setFlags: (flags) => send({ type: 'flagsSet', flags }),
    currentFlags: inputs.currentFlags,
    tab: () => state().tab,
    explainAs: () => state().explainAs,
    commands,
    lintShown: (findings) => send({ type: 'lintShown', findings }),
    groupsRead: (groups) => send({ type: 'groupsRead', groups }),
    runPattern: () => commands.run('run'),
    recolour: () => commands.run('recolour'),
    refreshDebugger: () => commands.run('refreshDebugger'),
    messageHeld: () => messageHeld,
    working: inputs.working,
  });
  // Until the start selects the stored flavor, which reads the pattern for the whole stored state,
  // an analysis asked for by a part shown before it would only be read again.
  let flavorSelected = false;
  commands.add('analyze', () => (flavorSelected ? analysis.analyzePattern() : undefined));
  commands.add('turnFlag', (letter) => analysis.setFlag(letter, !state().flagSet.has(letter)));
  commands.add('setFlag', (letter, on) => analysis.setFlag(letter, on));
  commands.add('patternSelection', (from, to) => analysis.patternSelected(from, to));
  commands.add('replacementSelection', (from, to) => analysis.replacementSelected(from, to));
  commands.add('showFlagButtons', () => analysis.showFlagButtons());
  commands.add('flavorChosen', (flavor) => analysis.flavorChosen?.(flavor));
  commands.add('drawExplanation', () => analysis.explainShown());
  commands.add('redrawExplanation', () => analysis.explanationViewChanged?.());
  commands.add('query', () => analysis.runQuery());
  commands.add('holdPatternMessage', (held) => {
    messageHeld = held;
    commands.run('showPatternState');
  });
  commands.add('pomsky', (expression, flavor) => (isPomskyInEditor(state(), expression, flavor) ? analysis.pomskyRegex?.(expression, flavor) ?? null : null));
  return {
    analysis,
    flavorSelected() {
      flavorSelected = true;
    },
  };
}
