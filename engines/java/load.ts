// Which Java runs the `java` flavor: a Java pack in the folder `engines/java` next to the program
// when one is there (hosted/java.ts), else, in the desktop program, the JDK installed on the
// computer through the host's companion (installed.ts).

import type { RegexEngine } from '../contract';
import { JavaRegex } from './pack';
import { hostJava, InstalledJava } from './installed';
import { ownSession } from '../host-door';

/** Whether the file at `url` is served (anything but a 404 counts; a failed fetch does not). */
async function served(url: string): Promise<boolean> {
  try {
    return (await fetch(url)).status !== 404;
  } catch {
    return false;
  }
}

/** What the loader is given of the engine files (the loader table's `EngineFiles`). */
export interface JavaFiles {
  packUrl(folder: string): string;
  hostCommands?: string;
}

/** Loads the pack when present (or outside the desktop program), else the installed JDK. */
export async function loadJava(files: JavaFiles, present: (url: string) => Promise<boolean> = served): Promise<RegexEngine> {
  const base = files.packUrl('java');
  if (files.hostCommands === undefined || (await present(`${base}java.mjs`))) return JavaRegex.load(base);
  return InstalledJava.load(hostJava(files.hostCommands, ownSession()));
}
