// Help, loaded the first time it is opened: its topics are a large part of the page's code and all
// of its text is built into the dialog when it is made, none of which the start needs.

import type { HelpAction, HelpContext, HelpDialog } from './help';

type HelpModule = Pick<typeof import('./help'), 'createHelpDialog'>;

/**
 * A `HelpDialog` that makes the real one (through `load`) on its first opening. It wires the help
 * button and F1 as the real one does; once the real one exists, F1 is its own.
 */
export function createLazyHelp(
  helpButton: HTMLElement,
  actions: Readonly<Record<string, HelpAction>>,
  load: () => Promise<HelpModule> = () => import('./help'),
  context: () => Partial<HelpContext> = () => ({}),
): HelpDialog {
  let help: HelpDialog | null = null;
  let loading: Promise<void> | null = null;
  // The topic of the latest opening asked for while loading.
  let topic: string | undefined;

  function open(at?: string): void {
    if (help) return help.open(at);
    topic = at;
    loading ??= load().then(({ createHelpDialog }) => {
      help = createHelpDialog(null, actions, context());
      help.open(topic);
    }, (error: unknown) => {
      // The next opening tries again.
      loading = null;
      console.error(error);
    });
  }

  helpButton.addEventListener('click', () => open());
  window.addEventListener('keydown', (event) => {
    // A page whose button is gone (its workbench was replaced) no longer answers.
    if (event.key !== 'F1' || help || !helpButton.isConnected) return;
    event.preventDefault();
    open();
  });
  return { open };
}
