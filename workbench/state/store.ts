/**
 * The page's one state and the one door events come in by. `send` asks `update` for the next
 * state, keeps it in place of the last, then runs the effects as the page's commands of their
 * kinds (which wait for the command table to open while the page is put together). The state is a
 * value: the views read the one kept now through the store, each time they need it.
 */
import type { PageState } from '../workspace/page-state';
import type { CommandRunner, PageCommands } from './commands';
import { noPendingEdits, nothingShown, update, type PageEffect, type PageEvent, type PageModel } from './update';

/** Each effect as the command it runs: the command of its kind, given the effect. */
type EffectCommands = { [E in PageEffect as E['kind']]: (effect: E) => void };
type Checked<T extends EffectCommands> = T;
/**
 * The commands of the page's table that the effects run. An effect whose kind names no command of
 * `PageCommands`, or whose command takes something else than the effect, does not compile here.
 */
type PageEffectCommands = Checked<Pick<PageCommands, PageEffect['kind']>>;

export interface PageStore {
  /** The state as it is now. */
  readonly model: PageModel;
  /** The stored part of the state as it is now. */
  readonly state: PageState;
  send(event: PageEvent): void;
}

export function createPageStore(page: PageState, commands: Pick<CommandRunner<PageEffectCommands>, 'run'>): PageStore {
  let model: PageModel = { page, edits: noPendingEdits, shown: nothingShown, groups: [] };
  // Each effect goes to the command its kind names, which `PageEffectCommands` holds to take it.
  const runEffect = commands.run as (kind: PageEffect['kind'], effect: PageEffect) => void;
  function send(event: PageEvent): void {
    const next = update(model, event);
    model = next.model;
    for (const effect of next.effects) runEffect(effect.kind, effect);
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
