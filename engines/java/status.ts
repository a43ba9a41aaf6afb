// What the host says of the JDK installed on the computer, which runs the `java` flavor in the
// desktop program where no Java pack is: whether there is one (and else what to install), and its
// version. The page asks it for the flavor list, About and Help; a worker when it loads Java.

import { engineVersions } from '../../flavors/registry';

/** What the host says of the installed Java (its commands `installed_java` and `start_java`). */
export interface JavaStatus {
  usable: boolean;
  version: string;
  /** The sentence for the user when not usable: what to install. */
  error?: string;
}

/** The status in the host's answer, checked. */
export function readJavaStatus(answer: unknown): JavaStatus {
  const value = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  const status: JavaStatus = { usable: value.usable === true, version: typeof value.version === 'string' ? value.version : '' };
  if (typeof value.error === 'string') status.error = value.error;
  else if (!status.usable) status.error = 'Glimmet couldn’t tell whether Java is installed.';
  return status;
}

/** Whether the `java` flavor runs on the installed JDK: in the desktop program, without a Java pack. */
export function javaRunsInstalled(desktop: boolean, versions: Readonly<Record<string, string>> = engineVersions): boolean {
  return desktop && (versions.java ?? '') === '';
}

/**
 * Asks the host through `invoke` (its command `installed_java`, which starts nothing) what it
 * finds of the installed JDK; null where Java doesn't run on it. Fails where the host can't be
 * asked.
 */
export async function askInstalledJava(desktop: boolean, invoke: (command: string) => Promise<unknown>): Promise<JavaStatus | null> {
  if (!javaRunsInstalled(desktop)) return null;
  return readJavaStatus(await invoke('installed_java'));
}
