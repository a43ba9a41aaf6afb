/**
 * The page's question to the host about the JDK installed on the computer, which runs the `java`
 * flavor where the build carries no Java pack: whether there is one (and else what to install),
 * and the version the flavor list, About and Help name.
 */
import { engineVersions } from '../../flavors/registry';
import { readJavaStatus, type JavaStatus } from '../../engines/java/installed';
import type { Shell } from '../../files/shell';

export type { JavaStatus };

let known: JavaStatus | null = null;

/** Whether the `java` flavor runs on the installed JDK: in the desktop program, without a Java pack. */
export function javaRunsInstalled(shell: Pick<Shell, 'isDesktop'>, versions: Readonly<Record<string, string>> = engineVersions): boolean {
  return shell.isDesktop && (versions.java ?? '') === '';
}

/** What the host last said of the installed JDK; null before it answered and outside the desktop program. */
export function knownInstalledJava(): JavaStatus | null {
  return known;
}

/**
 * Asks the host (`installed_java`, which starts nothing) and keeps the answer for
 * `knownInstalledJava`; the version is the running companion's once Java has run. Never fails:
 * null outside the desktop program or when the host can't be asked.
 */
export async function askInstalledJava(shell: Shell): Promise<JavaStatus | null> {
  if (!javaRunsInstalled(shell)) return null;
  try {
    known = readJavaStatus(await shell.invoke<unknown>('installed_java'));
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
