/**
 * The page's one state and the one door events come in by. `send` asks `update` for the next
 * state, keeps it, then runs the effects as the page's commands of their kinds (which wait for the
 * command table to open while the page is put together). The stored part of the state is the page's live `PageState`: the next one is written into
 * it, so that a view handed that object reads the state as it now is.
 */
import type { PageState } from '../workspace/page-state';
import type { GroupInfo } from '../../flavors/tree';
import type { PageCommandRunner } from './commands';
import { noPendingEdits, nothingRead, nothingShown, update, type PageEffect, type PageEvent, type PageModel, type PendingEdits, type ReadingAsk, type Readings, type ShownRun } from './update';

export interface PageStore {
  /** The state as it is now. */
  readonly model: PageModel;
  send(event: PageEvent): void;
  /**
   * Asks to read what the analysis or the runs hold and answers it as the state then holds it: the
   * `read` effect is answered at once by the reader (see `answerReads`).
   */
  read<A extends ReadingAsk>(ask: A): Readings[A['reading']];
  /**
   * Gives the reader that answers the `read` effects, once the parts it reads are made: a view may
   * read as it is made, so these are answered at once, before the command table opens.
   */
  answerReads(reader: (ask: ReadingAsk) => Partial<Readings>): void;
}

export function createPageStore(page: PageState, commands: PageCommandRunner): PageStore {
  let edits: PendingEdits = noPendingEdits;
  let shown: ShownRun = nothingShown;
  let groups: readonly GroupInfo[] = [];
  let readings: Readings = nothingRead;
  let reader: ((ask: ReadingAsk) => Partial<Readings>) | null = null;
  function send(event: PageEvent): void {
    const next = update({ page, edits, shown, groups, readings }, event);
    if (next.model.page !== page) Object.assign(page, next.model.page);
    edits = next.model.edits;
    shown = next.model.shown;
    groups = next.model.groups;
    readings = next.model.readings;
    for (const effect of next.effects) {
      if (effect.kind === 'read') {
        if (reader !== null) send({ type: 'readingsRead', readings: reader(effect.ask) });
      } else {
        (commands.run as (name: PageEffect['kind'], effect: PageEffect) => void)(effect.kind, effect);
      }
    }
  }
  return {
    get model() {
      return { page, edits, shown, groups, readings };
    },
    send,
    read(ask) {
      send({ type: 'readingAsked', ask });
      return readings[ask.reading as ReadingAsk['reading']] as Readings[typeof ask['reading']];
    },
    answerReads(read) {
      if (reader !== null) throw new Error('The page store has its reader already.');
      reader = read;
    },
  };
}
