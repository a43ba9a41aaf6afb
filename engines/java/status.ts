// What the host says of Java, which decides where the `java` flavor runs: on a Java pack where the
// host serves one (it looks once, as it starts), else in the desktop program on the JDK installed
// on the computer (whether there is one, and else what to install, and its version); outside the
// desktop program, where there is no host, on the pack. The page asks it for the flavor list,
// About and Help; a worker when it loads Java.

/** What the host says of Java (its commands `installed_java` and `start_java`). */
export interface JavaStatus {
  usable: boolean;
  version: string;
  /** The sentence for the user when not usable: what to install. */
  error?: string;
  /** A Java pack is served: the flavor runs on it, and no JDK is looked for. */
  pack?: true;
}

/** The status in the host's answer, checked. */
export function readJavaStatus(answer: unknown): JavaStatus {
  const value = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  const status: JavaStatus = { usable: value.usable === true, version: typeof value.version === 'string' ? value.version : '' };
  if (typeof value.error === 'string') status.error = value.error;
  else if (!status.usable) status.error = 'Glimmet couldn’t tell whether Java is installed.';
  if (value.pack === true) status.pack = true;
  return status;
}

/** Where Java runs, from what the host said (undefined: there is no host). */
export function javaRoute(status: JavaStatus | undefined): 'pack' | 'installed' {
  return status === undefined || status.pack ? 'pack' : 'installed';
}

/**
 * Asks the host through `invoke` (its command `installed_java`, which starts nothing) what it
 * finds of the installed JDK; null outside the desktop program and where Java runs on a pack.
 * Fails where the host can't be asked.
 */
export async function askInstalledJava(desktop: boolean, invoke: (command: string) => Promise<unknown>): Promise<JavaStatus | null> {
  if (!desktop) return null;
  const status = readJavaStatus(await invoke('installed_java'));
  return javaRoute(status) === 'installed' ? status : null;
}
