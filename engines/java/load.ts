// Which Java runs the `java` flavor, as the host says when Java is started (status.ts): a Java pack
// in the folder `engines/java` next to the program when one is there (pack.ts), else, in the
// desktop program, the JDK installed on the computer through the host's companion (installed.ts).

import type { RegexEngine } from '../contract';
import { ownSession } from '../host-door';
import type { SendAhead } from '../host-bodies';
import { JavaRegex } from './pack';
import { hostJava, InstalledJava, type JavaHost } from './installed';
import { javaRoute } from './status';

/** What the loader is given of the engine files (the loader table's `EngineFiles`). */
export interface JavaFiles {
  packUrl(folder: string): string;
  hostCommands?: string;
  sendAhead?: SendAhead;
}

/**
 * Loads the pack outside the desktop program; in it, starts Java with the host (`host`: the
 * host's commands by default) and runs on the pack or the installed JDK as the host answers.
 */
export async function loadJava(files: JavaFiles, host?: JavaHost): Promise<RegexEngine> {
  const base = files.packUrl('java');
  if (files.hostCommands === undefined) return JavaRegex.load(base);
  const java = host ?? hostJava(files.hostCommands, ownSession(), files.sendAhead);
  const status = await java.start();
  if (javaRoute(status) === 'pack') return JavaRegex.load(base);
  return InstalledJava.started(java, status);
}
