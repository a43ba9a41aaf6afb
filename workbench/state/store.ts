/**
 * The page's one state and the one door events come in by. `send` asks `update` for the next
 * state, keeps it, then runs the effects as the page's commands of their kinds (which wait for the
 * command table to open while the page is put together). The stored part of the state is the
 * page's live `PageState`: the next one is written into it, so that a view handed that object
 * reads the state as it now is.
 */
import type { PageState } from '../workspace/page-state';
import type { GroupInfo } from '../../flavors/tree';
import type { PageCommandRunner } from './commands';
import { noPendingEdits, nothingShown, update, type PageEffect, type PageEvent, type PageModel, type PendingEdits, type ShownRun } from './update';

export interface PageStore {
  /** The state as it is now. */
  readonly model: PageModel;
  send(event: PageEvent): void;
}

export function createPageStore(page: PageState, commands: Pick<PageCommandRunner, 'run'>): PageStore {
  let edits: PendingEdits = noPendingEdits;
  let shown: ShownRun = nothingShown;
  let groups: readonly GroupInfo[] = [];
  function send(event: PageEvent): void {
    const next = update({ page, edits, shown, groups }, event);
    if (next.model.page !== page) Object.assign(page, next.model.page);
    edits = next.model.edits;
    shown = next.model.shown;
    groups = next.model.groups;
    for (const effect of next.effects) {
      (commands.run as (name: PageEffect['kind'], effect: PageEffect) => void)(effect.kind, effect);
    }
  }
  return {
    get model() {
      return { page, edits, shown, groups };
    },
    send,
  };
}
