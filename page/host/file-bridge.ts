// The page's file bridge: the one over the page's own shell, made on first use.
import { createFileBridge, type FileBridge } from '../../files/file-bridge';
import { getShell } from './shell';

let current: FileBridge | undefined;

/** The page's bridge over the page's shell, made on first use. */
export function fileBridge(): FileBridge {
  current ??= createFileBridge(getShell());
  return current;
}
