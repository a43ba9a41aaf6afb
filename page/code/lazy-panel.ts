// The Code tab's panel, loaded the first time it is drawn or checks a run: its generators are a
// large part of the page and the tab starts hidden. Until then it keeps what the workbench tells it
// (the language, the flavor that language was chosen for, a run to check) and hands that on.

import type { CodePanel } from './panel';
import type { LastResult } from '../../workbench/run/run-loop';
import type { CodePanelOptions } from './panel';
import { languagesForFlavor } from '../../workbench/code/tables';

type PanelModule = Pick<typeof import('./panel'), 'createCodePanel'>;

/** A `CodePanel` over `element` that loads the real one (through `load`) on its first `render`, `check` or `notChecked`. */
export function createLazyCodePanel(
  element: HTMLElement,
  options: CodePanelOptions,
  load: () => Promise<PanelModule> = () => import('./panel'),
): CodePanel {
  let panel: CodePanel | null = null;
  let loading: Promise<void> | null = null;
  let language = options.language;
  // A language belongs to the flavor it was chosen for; drawn for another, none is chosen.
  let chosenFor = options.input().flavor ?? 'javascript';
  // The run handed in before the panel was made: its matches to check, or the message it ended with.
  let pendingRun: { summary: LastResult } | { reason: string } | null = null;

  function loadPanel(): void {
    loading ??= load().then(({ createCodePanel }) => {
      const current = options.input().flavor ?? 'javascript';
      panel = createCodePanel(element, { ...options, language: current === chosenFor ? language : null });
      const run = pendingRun;
      pendingRun = null;
      if (run && 'summary' in run) panel.check(run.summary);
      else if (run) panel.notChecked(run.reason);
    }, (error: unknown) => {
      // The next drawing tries again.
      loading = null;
      console.error(error);
    });
  }

  return {
    render() {
      if (panel) panel.render();
      else loadPanel();
    },
    check(summary) {
      if (panel) panel.check(summary);
      else {
        pendingRun = { summary };
        loadPanel();
      }
    },
    notChecked(reason) {
      if (panel) panel.notChecked(reason);
      else {
        pendingRun = { reason };
        loadPanel();
      }
    },
    firstLanguage: (flavor) => languagesForFlavor(flavor)[0] ?? null,
    setLanguage(id) {
      if (panel) return panel.setLanguage(id);
      language = id;
      chosenFor = options.input().flavor ?? 'javascript';
    },
  };
}
