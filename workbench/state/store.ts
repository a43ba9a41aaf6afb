/**
 * The page's one state and the one door events come in by. `send` asks `update` for the next
 * state, keeps it, then runs the effects through the runner the page connects once its views are
 * made. The stored part of the state is the page's live `PageState`: the next one is written into
 * it, so that a view handed that object reads the state as it now is.
 */
import type { PageState } from '../workspace/page-state';
import type { GroupInfo } from '../../flavors/tree';
import { noPendingEdits, nothingShown, update, type PageEffect, type PageEvent, type PageModel, type PendingEdits, type ShownRun } from './update';

export interface PageStore {
  /** The state as it is now. */
  readonly model: PageModel;
  send(event: PageEvent): void;
  /**
   * Connects the runner of the effects, once: the effects of the events sent before it (while the
   * page is being put together) run then, in their order.
   */
  connect(run: (effect: PageEffect) => void): void;
}

export function createPageStore(page: PageState): PageStore {
  let edits: PendingEdits = noPendingEdits;
  let shown: ShownRun = nothingShown;
  let groups: readonly GroupInfo[] = [];
  let runner: ((effect: PageEffect) => void) | null = null;
  const waiting: PageEffect[] = [];
  return {
    get model() {
      return { page, edits, shown, groups };
    },
    send(event) {
      const next = update({ page, edits, shown, groups }, event);
      if (next.model.page !== page) Object.assign(page, next.model.page);
      edits = next.model.edits;
      shown = next.model.shown;
      groups = next.model.groups;
      if (runner === null) waiting.push(...next.effects);
      else for (const effect of next.effects) runner(effect);
    },
    connect(run) {
      if (runner !== null) throw new Error('The page store is connected already.');
      runner = run;
      for (const effect of waiting.splice(0)) run(effect);
    },
  };
}
