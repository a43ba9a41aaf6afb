/**
 * The insert tools as the main module wires them: the Insert menu over `insert-token` with the
 * current flavor's catalog, the pick that opens the token dialog for a token with a form, and the
 * literal-text dialog. Everything is read from the workbench at the moment it is used; the token
 * picked, and the focus given back to the pattern, are asked by the page's commands.
 */
import { isPomsky, type FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { pomskyTokenMenu, tokenMenu, type Token } from '../../workbench/insert/catalog';
import type { PageCommandTable } from '../../workbench/state/commands';
import { escapeLiteral, lineFeedRefused, lineFeedRule, type InsertionContext } from './insertion';
import { openTokenDialog } from './token-dialog';
import { createTokenMenu, type TokenMenu } from './token-menu';

export interface InsertToolsHost extends Pick<InsertionContext, 'flags'> {
  /** Asks for the page's commands: a token to insert in the pattern, the pattern to take the focus, the text selected in it. */
  commands: PageCommandTable;
  groups(): readonly GroupInfo[];
  flavor(): FlavorId;
  toast(message: string): void;
}

export interface InsertTools {
  menu: TokenMenu;
  pickToken(token: Token): void;
  openLiteralDialog(): void;
}

export function createInsertTools(button: HTMLElement, literalDialog: HTMLDialogElement, host: InsertToolsHost): InsertTools {
  const literalInput = literalDialog.querySelector('textarea')!;
  const insert = (token: Token) => host.commands.run('insertToken', token);
  const focusPattern = () => host.commands.run('focusPattern');

  function pickToken(token: Token): void {
    if (!token.form) {
      insert(token);
      return;
    }
    openTokenDialog(token, {
      flavor: host.flavor(),
      flags: host.flags(),
      insert(text) {
        const { form: _form, ...rest } = token;
        insert({ ...rest, text });
      },
      cancel: focusPattern,
    });
  }

  function openLiteralDialog(): void {
    literalInput.value = host.commands.ask('selectedText', 'pattern');
    literalDialog.returnValue = '';
    literalDialog.showModal();
    literalInput.select();
  }

  literalInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.shiftKey) return;
    event.preventDefault();
    literalDialog.close('insert');
  });
  literalDialog.addEventListener('close', () => {
    const text = literalInput.value;
    if (literalDialog.returnValue !== 'insert' || text === '') {
      focusPattern();
      return;
    }
    const flavor = host.flavor();
    if (/[\r\n]/.test(text) && lineFeedRule(flavor) === 'refuse') {
      host.toast(lineFeedRefused);
      focusPattern();
      return;
    }
    const literal = escapeLiteral(text, flavor, host.flags().includes('x'));
    insert({ label: 'Literal text', badge: 'literal', text: literal });
  });

  const menu = createTokenMenu(
    button,
    () => (isPomsky(host.flavor()) ? pomskyTokenMenu(openLiteralDialog) : tokenMenu(host.groups, openLiteralDialog, host.flavor())),
    pickToken,
  );
  host.commands.add('openInsertMenu', (at) => menu.openAt(at.x, at.y));
  return { menu, pickToken, openLiteralDialog };
}
