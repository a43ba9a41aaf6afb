/**
 * Starts the real program under WebKitWebDriver and hands back a selenium-webdriver session.
 *
 * Each start gets fresh temporary HOME and XDG folders (unless `home` reuses an earlier start's),
 * a free port for its own WebKitWebDriver, and a `stop` that always ends the program and the driver.
 * The program is `$GLIMMET_BINARY`, or build/host/glimmet. Run the tests under a private session
 * bus and a virtual display (`dbus-run-session -- xvfb-run -a`), as tools/run-tests.mjs does.
 */
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { appendFileSync, closeSync, mkdtempSync, mkdirSync, openSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, By, Capabilities, Key, type WebDriver } from 'selenium-webdriver';

/** How long the driver looks for an element before it answers that there is none. */
const elementWait = 30_000;
/** The least time any `waitFor` waits for its condition. */
const slowestWait = 60_000;
/**
 * The longest the driver may take to answer one command. Past it the command fails with what the
 * driver and the program last wrote, where a command that never came back would hold its test until
 * the runner's own limit and say no more than that it timed out.
 */
const commandWait = 150_000;

const top = resolve(new URL('../..', import.meta.url).pathname);

/** The program the tests drive: `$GLIMMET_BINARY`, else build/host/glimmet. */
export const glimmetBinary = process.env.GLIMMET_BINARY ? resolve(process.env.GLIMMET_BINARY) : join(top, 'build/host/glimmet');

/** The same program over a small probe page that only records the host's events (for host tests). */
export const probeBinary = process.env.GLIMMET_PROBE_BINARY
  ? resolve(process.env.GLIMMET_PROBE_BINARY)
  : join(top, 'build/host/glimmet_probe');

export interface StartOptions {
  /** The program; `glimmetBinary` by default. */
  binary?: string;
  /** Arguments after `--automation` (files to open, say). */
  args?: string[];
  /** The working folder of the program (and its driver). */
  cwd?: string;
  /** Reuse the HOME of an earlier start (its `home`): storage and settings carry over. */
  home?: string;
  /** Extra environment for the program. */
  env?: Record<string, string>;
  /** How long to wait for the page's document to be ready, in ms (default 30,000). */
  readyTimeout?: number;
}

export interface Started {
  driver: WebDriver;
  /** The HOME folder of this start; pass it as `home` to start again over the same data. */
  home: string;
  /** The program's environment: a second start with it reaches this instance. */
  env: NodeJS.ProcessEnv;
  /** Ends the session, the program and the driver. Safe to call twice. */
  stop(): Promise<void>;
  /** The processes of this start as they are now: the driver's children, theirs, and so on. */
  processes(): number[];
}

const homes: string[] = [];
process.on('exit', () => {
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

/** A fresh HOME with its XDG folders below it; removed when the test process ends. */
export function freshHome(): string {
  const home = mkdtempSync(join(tmpdir(), 'glimmet-e2e-'));
  homes.push(home);
  return home;
}

/** The environment the program runs with for a given HOME. */
export function programEnv(home: string, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_STATE_HOME: join(home, '.local/state'),
    NO_AT_BRIDGE: '1',
    ...extra,
  };
  for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME'] as const) {
    mkdirSync(env[key]!, { recursive: true });
  }
  delete env.GLIMMET_SELFTEST;
  return env;
}

/** The file whose holder is starting a driver and its program: one start at a time on this machine. */
const startTurnFile = join(tmpdir(), 'glimmet-e2e-start-turn');

/** Whether a start turn taken by process `pid` may still be in use. */
function turnHeld(pid: number, since: number): boolean {
  // Taken a moment ago, its holder not yet written.
  if (!Number.isInteger(pid) || pid <= 0) return performance.now() - since < 10_000;
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return (error as NodeJS.ErrnoException).code === 'EPERM';
  }
}

/**
 * Waits for this machine's start turn and takes it; the answer gives it back. A driver and its
 * program each take a port that was free a moment before (the driver's, which the harness picks,
 * and the program's inspector server, which WebKitWebDriver picks by binding port 0 and letting it
 * go): two starts at once in two lanes can pick the same one, and then the second driver asks the
 * first lane's program for its session, and both starts fail. A turn lasts until the new session
 * is answered, when both ports are bound. A turn whose holder has ended is free, and one held past
 * `commandWait` is taken over.
 */
export async function takeStartTurn(file = startTurnFile): Promise<() => void> {
  const waited = performance.now();
  for (;;) {
    try {
      const fd = openSync(file, 'wx');
      writeSync(fd, String(process.pid));
      closeSync(fd);
      let held = true;
      return () => {
        if (held) rmSync(file, { force: true });
        held = false;
      };
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
    }
    let holder = NaN;
    let since = performance.now();
    try {
      holder = Number(readFileSync(file, 'utf8'));
      since -= Date.now() - statSync(file).mtimeMs;
    } catch {
      continue; // given back meanwhile
    }
    if (!turnHeld(holder, since) || performance.now() - waited > commandWait) rmSync(file, { force: true });
    else await new Promise((r) => setTimeout(r, 50));
  }
}

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

async function waitForDriver(port: number, driver: ChildProcess, timeout: number): Promise<void> {
  const deadline = performance.now() + timeout;
  while (performance.now() < deadline) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended with code ${driver.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not answer on port ${port} within ${timeout} ms`);
}

/** Where each start's driver and program write their standard error, one file a start. */
const programLogs = join(top, 'build/logs/e2e-program');

/** Adds `text` to the log at `path`; a log that can't be written (its folder cleared meanwhile, a full disk) fails no test. */
function keepInLog(path: string, text: string | Buffer): void {
  try {
    mkdirSync(programLogs, { recursive: true });
    appendFileSync(path, text);
  } catch {
    // The log only helps to read a failure; the test goes on without it.
  }
}

/**
 * The driver's process and those below it, each as "pid name state wait-channel", for the message
 * of a command the driver did not answer. With E2E_LATE_STACKS set, each one's threads' stacks are
 * added to `log` too (gdb).
 */
function processStates(driverPid: number | undefined, log: string): string {
  if (driverPid === undefined) return 'none';
  const states = [driverPid, ...descendantPids(driverPid)].map((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const state = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
      const channel = readFileSync(`/proc/${pid}/wchan`, 'utf8') || '-';
      if (process.env.E2E_LATE_STACKS) {
        const stacks = spawnSync('gdb', ['-p', String(pid), '-batch', '-ex', 'thread apply all bt'], { encoding: 'utf8', timeout: 60_000 });
        keepInLog(log, `\n── stacks of ${pid} ${name} ──\n${stacks.stdout}\n`);
      }
      return `${pid} ${name} ${state} ${channel}`;
    } catch {
      return `${pid} gone`;
    }
  });
  return states.join(', ');
}

/** `promise`, or a failure naming `what` once the driver has not answered it within `wait`. */
function answered<T>(promise: Promise<T>, what: string, lastWords: () => string, wait = commandWait): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`WebDriver did not answer ${what} within ${wait / 1000} s${lastWords()}`)), wait);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/**
 * Holds every command of `driver`, its elements' included, to `commandWait`; a script to that
 * past the script time the test gave the session, which the driver keeps itself.
 */
function boundCommands(driver: WebDriver, lastWords: () => string): void {
  const execute = driver.execute.bind(driver);
  let scriptTime = 30_000;
  driver.execute = <T>(command: Parameters<WebDriver['execute']>[0]) => {
    const name = command.getName();
    const script = command.getParameter('script');
    if (name === 'setTimeout' && typeof script === 'number') scriptTime = script;
    const wait = name === 'executeScript' || name === 'executeAsyncScript' ? scriptTime + commandWait : commandWait;
    return answered(execute(command) as Promise<T>, `"${name}"`, lastWords, wait);
  };
}

function withTimeout(promise: Promise<unknown>, ms: number): Promise<unknown> {
  return Promise.race([promise.catch(() => {}), new Promise((r) => setTimeout(r, ms))]);
}

/** The processes below `pid`: its children, theirs, and so on. */
function descendantPids(pid: number | undefined): number[] {
  if (pid === undefined) return [];
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The parent's pid is the field after the parenthesised command name.
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const found: number[] = [];
  const below = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [child, parent] of parents) {
      if (below.has(parent) && !below.has(child)) {
        below.add(child);
        found.push(child);
        grew = true;
      }
    }
  }
  return found;
}

function alive(pid: number): boolean {
  try {
    // A zombie has ended; only its parent has not looked yet.
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
  } catch {
    return false;
  }
}

async function waitForExit(pids: number[], timeout: number): Promise<void> {
  const deadline = performance.now() + timeout;
  while (pids.some(alive) && performance.now() < deadline) await new Promise((r) => setTimeout(r, 50));
}

function killGroup(child: ChildProcess): Promise<void> {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return done();
    child.once('exit', () => done());
    try {
      // The driver starts the program in its own process group: end both.
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      done();
    }
  });
}

/** Starts the program under WebKitWebDriver and waits until its page is loaded and its workbench started. */
export async function startGlimmet(options: StartOptions = {}): Promise<Started> {
  const home = options.home ?? freshHome();
  const env = programEnv(home, options.env);
  const giveTurnBack = await takeStartTurn();
  let port: number;
  let driverProcess: ChildProcess;
  try {
    port = await freePort();
    driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
      cwd: options.cwd ?? top,
      env,
      detached: true,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
  } catch (error) {
    giveTurnBack();
    throw error;
  }
  // The driver's standard error carries the program's too (the driver starts it): kept whole in a
  // log of this start, and its end for the message of a start or a command that fails.
  const log = join(programLogs, `${new Date().toISOString().replace(/[:.]/g, '-')}-${port}.log`);
  let driverErrors = '';
  driverProcess.stderr?.on('data', (chunk) => {
    driverErrors = (driverErrors + chunk).slice(-4000);
    keepInLog(log, chunk);
  });
  const lastWords = () => {
    const states = processStates(driverProcess.pid, log);
    const words = driverErrors ? `; the driver and the program last wrote (whole in ${log}):\n${driverErrors.slice(-1500)}` : '';
    return `; its processes: ${states}${words}`;
  };

  let driver: WebDriver | undefined;
  let stopped = false;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    let program: number[] = [];
    if (driver) {
      // Closing the window ends the program as a user would, so its storage is written out; the
      // driver's own quit would kill it. The program's web and network processes outlive it for a
      // moment (the network process writes local storage out as the program goes), so they are
      // waited for too before the driver's group is ended.
      program = descendantPids(driverProcess.pid);
      await withTimeout(driver.close(), 5000);
      await waitForExit(program, 20000);
      await withTimeout(driver.quit(), 5000);
    }
    await killGroup(driverProcess);
    // A program slow to close may not be in the driver's group; left running, it would keep the
    // single-instance name, and the next start would hand itself over to it.
    for (const pid of program.filter(alive)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await waitForExit(program, 5000);
  };

  try {
    await waitForDriver(port, driverProcess, 15000);
    const capabilities = new Capabilities();
    capabilities.set('browserName', 'Glimmet');
    capabilities.set('webkitgtk:browserOptions', {
      binary: options.binary ?? glimmetBinary,
      args: ['--automation', ...(options.args ?? [])],
    });
    driver = await answered(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
      'a new session',
      lastWords,
    );
    giveTurnBack();
    boundCommands(driver, lastWords);
    // An element a test looks for may be drawn a moment after the step that brings it (a panel whose
    // code loads on first use, a busy machine): the driver waits for it to appear.
    await driver.manage().setTimeouts({ implicit: elementWait });
    const deadline = performance.now() + (options.readyTimeout ?? 30000);
    for (;;) {
      // The workbench starts once its own module has arrived, which may be after the page's load
      // event: a page with the editors' places is ready when they are filled.
      const state = await driver
        .executeScript(
          `const editor = document.getElementById('pattern-editor');
           const started = !editor || editor.querySelector('.cm-content') !== null;
           return location.protocol + ' ' + document.readyState + (started ? '' : ' (starting)');`,
        )
        .catch(() => '');
      if (state === 'glimmet: complete') break;
      if (performance.now() > deadline) throw new Error(`the page did not load (last state: ${String(state)})`);
      await new Promise((r) => setTimeout(r, 50));
    }
  } catch (error) {
    giveTurnBack();
    await stop();
    const detail = driverErrors && !(error as Error).message.includes(driverErrors.slice(-200)) ? `\n${driverErrors}` : '';
    throw new Error(`Could not start Glimmet under WebKitWebDriver: ${(error as Error).message}${detail}`);
  }
  return { driver, home, env, stop, processes: () => descendantPids(driverProcess.pid) };
}

/** What a host command answered: its HTTP status and its body as text. */
export interface CommandAnswer {
  status: number;
  body: string;
}

/** The processes among `pids` whose command line names the Java companion: the program's own, not another's on the machine. */
export function javaCompanions(pids: number[]): number {
  let count = 0;
  for (const pid of pids) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (command.includes('GlimmetJava') && command.includes('/proc/self/fd/3')) count++;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

/** A script for the page, bundled from the project's own modules (`entry` imports them by paths
 * from the top of the checkout). */
export async function pageScript(entry: string): Promise<string> {
  const esbuild = await import('esbuild');
  const built = await esbuild.build({ stdin: { contents: entry, resolveDir: top, loader: 'ts' }, bundle: true, format: 'iife', write: false });
  return built.outputFiles[0].text;
}

/** Calls a host command from the page, as the page itself would. */
export async function invokeCommand(driver: WebDriver, command: string, args: unknown = {}): Promise<CommandAnswer> {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     fetch('glimmet://localhost/__ipc/' + encodeURIComponent(command), {
       method: 'POST', headers: {'content-type': 'application/json'}, body: JSON.stringify(args),
     }).then(async (r) => done({status: r.status, body: await r.text()}),
             (e) => done({status: 0, body: String(e)}));`,
    command,
    args,
  );
}

/** Polls `probe` until it answers a truthy value, or fails after `timeout` ms. */
export async function waitFor<T>(probe: () => Promise<T>, timeout = 10000, what = 'condition'): Promise<T> {
  // The timeout is how long the wait takes on a quiet machine at most; a busy machine can take many
  // times as long for the same events, so no wait gives up before `slowestWait`. Only a condition
  // that never comes reaches it. Every deadline here is on the monotonic clock: the wall clock of a
  // machine that was paused is set forward when it resumes, which would end a wait that had its
  // whole time still to come.
  const deadline = performance.now() + Math.max(timeout, slowestWait);
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * A body the page builds itself, so big bodies are made where they are sent rather than carried
 * through the driver: a text made of pieces (a piece [text, n] is the text repeated n times), or
 * bytes.
 */
export type BuiltBody = { text: (string | [string, number])[] } | { bytes: number[] };

/** Calls a host command from the page with a built body and the given request headers. */
export async function invokeCommandWithBody(
  driver: WebDriver,
  command: string,
  body: BuiltBody,
  headers: Record<string, string> = { 'content-type': 'application/json' },
): Promise<CommandAnswer> {
  return driver.executeAsyncScript(
    `const [command, spec, headers, done] = arguments;
     const body = 'bytes' in spec ? new Uint8Array(spec.bytes)
       : spec.text.map((piece) => typeof piece === 'string' ? piece : piece[0].repeat(piece[1])).join('');
     fetch('glimmet://localhost/__ipc/' + encodeURIComponent(command), {method: 'POST', headers, body})
       .then(async (r) => done({status: r.status, body: await r.text()}),
             (e) => done({status: 0, body: String(e)}));`,
    command,
    body,
    headers,
  );
}

/** An element's text, read through the page (WebKitWebDriver's getText can answer "" for one that shows). */
export const textOf = (driver: WebDriver, id: string) =>
  driver.executeScript(`return document.getElementById(${JSON.stringify(id)}).textContent`) as Promise<string>;

/** The text an editor's document holds, line feeds and all. */
export const editorDocument = (driver: WebDriver, editor: string) =>
  driver.executeScript(`return document.querySelector(${JSON.stringify(`#${editor} .cm-content`)}).cmTile.root.view.state.doc.toString()`) as Promise<string>;

/**
 * Waits until the page has drawn all that its inputs so far set off: the body's `data-drawn` has
 * come up to its `data-input` (workbench/state/settling.ts), so every run, analysis and test check
 * that an edit, a key or a click set off is on screen, and nothing of it is still to come. The page
 * counts an input's work as it takes the input, so an earlier state never gives this sign after
 * the input; what the page takes in later (a link, a file it reads) is waited for by what it shows.
 */
export async function untilSettled(driver: WebDriver, what = 'the page to settle', timeout = 10_000): Promise<void> {
  await waitFor(
    () => driver.executeScript(`const sign = document.body.dataset; return sign.input !== undefined && sign.input === sign.drawn`) as Promise<boolean>,
    timeout,
    what,
  );
}

/**
 * Empties an editor and types `value` into it, in two calls (a chord and text in one can lose the
 * text), and waits until the editor holds it.
 */
export async function typeInto(driver: WebDriver, editor: string, value: string): Promise<void> {
  const content = await driver.findElement(By.css(`#${editor} .cm-content`));
  await content.click().catch(async (error: Error) => {
    if (error.name !== 'ElementClickInterceptedError') throw error;
    // Which element took the click, for the reader of the failure.
    const above = await driver.executeScript(
      `const r = arguments[0].getBoundingClientRect();
       return document.elementsFromPoint(r.left + r.width / 2, r.top + r.height / 2).slice(0, 4)
         .map((e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (typeof e.className === 'string' && e.className ? '.' + e.className.trim().split(/\\s+/).join('.') : '')).join(' > ');`,
      content,
    ).catch(() => 'nothing readable');
    throw new Error(`the click into #${editor} was taken by another element; at its middle: ${String(above)}`);
  });
  await content.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (value) await content.sendKeys(value);
  await waitFor(async () => (await editorDocument(driver, editor)) === value, 10_000, `${JSON.stringify(value.slice(0, 40))} in #${editor}`);
}

/** The replaced text shown in the result pane. */
export const resultText = (driver: WebDriver) =>
  driver.executeScript(`return document.querySelector('#result-editor .cm-content').textContent`) as Promise<string>;

/** The texts marked as matches in the text editor. */
export const markedTexts = (driver: WebDriver) =>
  driver.executeScript(`return [...document.querySelectorAll('#text-editor .cm-content .m')].map((e) => e.textContent)`) as Promise<string[]>;

/** Waits for two frames, so that what the page just changed is drawn, and saves the window as build/screenshots/`name`.png. */
export async function saveShot(driver: WebDriver, name: string): Promise<void> {
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
  const folder = join(top, 'build/screenshots');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

/**
 * Sets the window's size and waits until the page is laid out at it: the window's inner size
 * follows once GTK has placed it, the page's layout in the frames after that.
 */
export async function setWindowSize(driver: WebDriver, width: number, height: number): Promise<void> {
  await driver.manage().window().setRect({ width, height });
  await waitFor(async () => {
    const inner = (await driver.executeScript('return [innerWidth, innerHeight]')) as number[];
    return Math.abs(inner[0] - width) < 40 && Math.abs(inner[1] - height) < 80;
  }, 10_000, 'the new window size');
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
}
