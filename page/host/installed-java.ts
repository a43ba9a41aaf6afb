/**
 * The page's question to the host about the JDK installed on the computer, which runs the `java`
 * flavor where the build carries no Java pack: what it last said, and the note the flavor list
 * shows for it. What the host is asked, and how its answer reads, is the engine's own.
 */
import { askInstalledJava as askHost, type JavaStatus } from '../../engines/loaders';
import type { Shell } from '../../files/shell';

let known: JavaStatus | null = null;

/** What the host last said of the installed JDK; null before it answered and outside the desktop program. */
export function knownInstalledJava(): JavaStatus | null {
  return known;
}

/**
 * Asks the host and keeps the answer for `knownInstalledJava`; the version is the running
 * companion's once Java has run. Never fails: null outside the desktop program or when the host
 * can't be asked.
 */
export async function askInstalledJava(shell: Shell): Promise<JavaStatus | null> {
  try {
    const status = await askHost(shell.isDesktop, (command) => shell.invoke<unknown>(command));
    if (status === null) return null;
    known = status;
  } catch {
    // Unknown: the flavor says what it finds when it runs.
  }
  return known;
}

/** The note the flavor list puts after Java, and its title, for a status. */
export function javaFlavorNote(status: JavaStatus): { suffix: string; title: string } | null {
  if (status.usable) return null;
  return { suffix: ' (needs a JDK)', title: status.error ?? '' };
}
