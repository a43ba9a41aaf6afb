/**
 * The insert tools as the main module wires them: the Insert menu over `insert-token` with the
 * current flavor's catalog, the pick that opens the token dialog for a token with a form, and the
 * literal-text dialog. Everything is read from the workbench at the moment it is used.
 */
import type { EditorView } from '@codemirror/view';
import { isPomsky, type FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { pomskyTokenMenu, tokenMenu, type Token } from '../../workbench/insert/catalog';
import { escapeLiteral, insertToken, lineFeedRefused, lineFeedRule, type InsertionContext } from './insertion';
import { openTokenDialog } from './token-dialog';
import { createTokenMenu, type TokenMenu } from './token-menu';

export interface InsertToolsHost extends InsertionContext {
  pattern: EditorView;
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

  function pickToken(token: Token): void {
    if (!token.form) {
      insertToken(host.pattern, token, host);
      return;
    }
    openTokenDialog(token, {
      flavor: host.flavor(),
      flags: host.flags(),
      insert(text) {
        const { form: _form, ...rest } = token;
        insertToken(host.pattern, { ...rest, text }, host);
      },
      cancel: () => host.pattern.focus(),
    });
  }

  function openLiteralDialog(): void {
    const { from, to } = host.pattern.state.selection.main;
    literalInput.value = host.pattern.state.sliceDoc(from, to);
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
      host.pattern.focus();
      return;
    }
    const flavor = host.flavor();
    if (/[\r\n]/.test(text) && lineFeedRule(flavor) === 'refuse') {
      host.toast(lineFeedRefused);
      host.pattern.focus();
      return;
    }
    const literal = escapeLiteral(text, flavor, host.flags().includes('x'));
    insertToken(host.pattern, { label: 'Literal text', badge: 'literal', text: literal }, host);
  });

  const menu = createTokenMenu(
    button,
    () => (isPomsky(host.flavor()) ? pomskyTokenMenu(openLiteralDialog) : tokenMenu(host.groups, openLiteralDialog, host.flavor())),
    pickToken,
  );
  return { menu, pickToken, openLiteralDialog };
}
