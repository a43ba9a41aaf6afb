/**
 * The page's one state and the one door events come in by. `send` asks `update` for the next
 * state, keeps it in place of the last, then runs the effects as the page's commands of their
 * kinds (which wait for the command table to open while the page is put together). The state is a
 * value: the views read the one kept now through the store, each time they need it.
 */
import type { PageState } from '../workspace/page-state';
import type { PageCommandRunner } from './commands';
import { noPendingEdits, nothingShown, update, type PageEffect, type PageEvent, type PageModel } from './update';

export interface PageStore {
  /** The state as it is now. */
  readonly model: PageModel;
  /** The stored part of the state as it is now. */
  readonly state: PageState;
  send(event: PageEvent): void;
}

export function createPageStore(page: PageState, commands: Pick<PageCommandRunner, 'run'>): PageStore {
  let model: PageModel = { page, edits: noPendingEdits, shown: nothingShown, groups: [] };
  function send(event: PageEvent): void {
    const next = update(model, event);
    model = next.model;
    for (const effect of next.effects) {
      (commands.run as (name: PageEffect['kind'], effect: PageEffect) => void)(effect.kind, effect);
    }
  }
  return {
    get model() {
      return model;
    },
    get state() {
      return model.page;
    },
    send,
  };
}
