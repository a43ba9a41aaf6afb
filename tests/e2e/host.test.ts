// The host on its own: the program started for real, over the probe page, which only records the
// host's events; every command is called from the page through the driver.
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { javaAvailable } from '../../engines/java/node-host';
import { freshHome, invokeCommand, javaCompanions, probeBinary, startGlimmet, waitFor, type Started } from './harness';

let running: Started[] = [];
afterEach(async () => {
  await Promise.all(running.map((s) => s.stop()));
  running = [];
});

async function start(options: Parameters<typeof startGlimmet>[0] = {}): Promise<Started> {
  const started = await startGlimmet({ binary: probeBinary, ...options });
  running.push(started);
  return started;
}

function folderWith(files: Record<string, string>): string {
  const dir = realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-files-')));
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(join(dir, name, '..'), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
  return dir;
}

async function events(s: Started, name: string): Promise<unknown[]> {
  const all = (await s.driver.executeScript('return window.probeEvents')) as { name: string; payload: unknown }[];
  return all.filter((e) => e.name === name).map((e) => e.payload);
}

async function take(s: Started): Promise<string[]> {
  const answer = await invokeCommand(s.driver, 'take_open_requests');
  expect(answer.status).toBe(200);
  return JSON.parse(answer.body);
}

describe('the start', () => {
  it('keeps its window off the screen until the page says it can be drawn', async () => {
    const s = await start();
    // The probe says so as soon as its document is read; its first script saw the page hidden.
    const seen = await waitFor(async () => {
      const states = (await s.driver.executeScript('return window.probeVisibility')) as string[];
      return states.includes('visible') ? states : undefined;
    }, 10000, 'the window to appear');
    expect(seen?.[0]).toBe('hidden');
  });

  it('starts with a FIFO for its record of granted folders, and answers with no snapshot where a FIFO has a snapshot’s name', async () => {
    // Neither is opened: an open of a FIFO waits for a writer, which would hold the start, and the
    // snapshot's command, for ever.
    const home = freshHome();
    const state = join(home, '.local/state/se.corvel.glimmet');
    const snapshots = join(home, '.local/share/se.corvel.glimmet/engine-snapshots');
    mkdirSync(state, { recursive: true });
    mkdirSync(snapshots, { recursive: true });
    expect(spawnSync('mkfifo', [join(state, 'file-scope'), join(snapshots, `pyodide-${'0'.repeat(64)}.snapshot`)]).status).toBe(0);
    const s = await start({ home });
    expect(await invokeCommand(s.driver, 'engine_snapshot', { pack: 'pyodide', version: '1' })).toEqual({ status: 200, body: 'null' });
  });

  it.skipIf(!javaAvailable())('starts the Java companion, and tells the page its frame is shown, only once the page says its first frame is painted', async () => {
    const s = await start();
    await waitFor(async () => ((await s.driver.executeScript('return window.probeVisibility')) as string[]).includes('visible'), 10000, 'the window to appear');
    const shownEvents = async () =>
      ((await s.driver.executeScript('return window.probeEvents')) as { name: string }[]).filter((event) => event.name === 'page-shown').length;
    // The probe never says it painted: nothing started the companion, and the page was told nothing.
    expect(javaCompanions(s.processes())).toBe(0);
    expect(await shownEvents()).toBe(0);
    expect((await invokeCommand(s.driver, 'emit_event', { event: 'page-painted', payload: null })).status).toBe(200);
    await waitFor(async () => javaCompanions(s.processes()) > 0, 20000, 'the companion to start');
    await waitFor(async () => (await shownEvents()) === 1, 10000, 'the page to be told its frame is shown');
  });
});

describe('page and commands', () => {
  it('serves the page under its policy and answers commands and failures', async () => {
    const s = await start();
    const status = await waitFor(async () => {
      const text = (await s.driver.executeScript('return document.getElementById("status").textContent')) as string;
      return text.startsWith('Host answered') ? text : '';
    }, 10000, 'the probe page to call the host');
    expect(status).toBe('Host answered: none');
    // The policy admits the page's own script files and no inline script.
    expect(await s.driver.executeScript('return window.inlineScriptRan === undefined')).toBe(true);

    // WebAssembly compiles under the policy.
    expect(
      await s.driver.executeAsyncScript(
        `WebAssembly.instantiate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(() => arguments[0]('ok'), (e) => arguments[0](String(e)))`,
      ),
    ).toBe('ok');

    // A build without release settings offers no updates.
    expect(await invokeCommand(s.driver, 'update_kind')).toEqual({ status: 200, body: '"none"' });
    const bad = 'invalid args `contents` for command `write_text_file_atomically`: ';
    expect(await invokeCommand(s.driver, 'write_text_file_atomically', { path: '/tmp/glimmet-never', contents: 5 })).toEqual({
      status: 400,
      body: bad + 'invalid type: integer `5`, expected a string',
    });
    expect(await invokeCommand(s.driver, 'write_text_file_atomically', { path: '/tmp/glimmet-never' })).toEqual({
      status: 400,
      body: bad + 'command write_text_file_atomically missing required key contents',
    });
    expect(existsSync('/tmp/glimmet-never')).toBe(false);
    // Only the program's own commands are answered: nothing of a shell module, nothing near a name.
    for (const name of ['nope', 'Update_kind', 'update_kind ', 'plugin:window|hide', 'plugin:fs|read_file']) {
      expect(await invokeCommand(s.driver, name)).toEqual({ status: 400, body: `Command ${name} not found` });
    }
  });

  it('serves the style sheet with its font stacks cut to the fonts the computer has, the whole lists beside them', async () => {
    const s = await start();
    const served = (await s.driver.executeAsyncScript(
      `fetch('/styles.css').then((r) => r.text()).then(arguments[0], (e) => arguments[0](String(e)))`,
    )) as string;
    const source = readFileSync(new URL('probe-page/styles.css', import.meta.url), 'utf8');
    expect(served).toBe(
      source
        .replace('--sans: system-ui, "Glimmet Absent Sans", sans-serif;', '--sans: system-ui, sans-serif; --sans-declared: system-ui, "Glimmet Absent Sans", sans-serif;')
        .replace('--mono: "Glimmet Absent Mono", monospace;', '--mono: monospace; --mono-declared: "Glimmet Absent Mono", monospace;'),
    );
    expect(served).not.toBe(source);
  });

  it('keeps the web view on its own origin', async () => {
    const s = await start();
    // A document that was navigated away from would lose this mark.
    await s.driver.executeScript('window.stillHere = true');
    for (const target of ['file:///etc/hostname', 'http://127.0.0.1:9/', 'engine://localhost/x.js']) {
      await s.driver.executeScript('location.href = arguments[0]', target);
      await new Promise((r) => setTimeout(r, 300));
      expect(await s.driver.executeScript('return location.href')).toBe('glimmet://localhost/index.html');
    }
    await s.driver.executeScript('window.open("glimmet://localhost/index.html")');
    await new Promise((r) => setTimeout(r, 700));
    expect(await s.driver.executeScript('return window.stillHere === true')).toBe(true);
    expect(await s.driver.getAllWindowHandles()).toHaveLength(1);
  });

  it.each([
    ['a loopback release server', {}, '"install"'],
    ['a loopback release server under Flatpak', { FLATPAK_ID: '' }, '"none"'],
    ['a release server elsewhere', { GLIMMET_TEST_UPDATER_ENDPOINT: 'https://127.0.0.1:1@example.com/download/latest.json' }, '"none"'],
  ])('answers update_kind with %s', async (_, env, kind) => {
    const release = { GLIMMET_TEST_UPDATER_ENDPOINT: 'https://127.0.0.1:1/download/latest.json', GLIMMET_TEST_UPDATER_KEY: 'key' };
    const s = await start({ env: { ...release, ...env } });
    expect(await invokeCommand(s.driver, 'update_kind')).toEqual({ status: 200, body: kind });
  });
});

describe('open requests', () => {
  it('queues the regular files named at start, canonical, taken once', async () => {
    const dir = folderWith({ 'a.txt': 'a', 'sub/b.txt': 'b' });
    symlinkSync(join(dir, 'sub/b.txt'), join(dir, 'link.txt'));
    const s = await start({ cwd: dir, args: ['a.txt', '--help', 'sub', 'missing.txt', 'link.txt'] });
    expect(await take(s)).toEqual([join(dir, 'a.txt'), join(dir, 'sub/b.txt')]);
    expect(await take(s)).toEqual([]);
  });

  it('takes the files of a second start from its own folder, brings no second window', async () => {
    const first = folderWith({ 'x.txt': 'first' });
    const second = folderWith({ 'x.txt': 'second', 'y.txt': 'y' });
    const s = await start({ cwd: first });
    expect(await take(s)).toEqual([]);

    const forward = (args: string[]) =>
      spawnSync(probeBinary, args, { cwd: second, env: s.env, timeout: 20000, encoding: 'utf8' });
    const result = forward(['x.txt', 'y.txt', 'nothing']);
    expect(result.status).toBe(0);
    await waitFor(async () => (await events(s, 'open-requests')).length === 1, 10000, 'the event open-requests');
    expect(await events(s, 'open-requests')).toEqual([null]);
    expect(await take(s)).toEqual([join(second, 'x.txt'), join(second, 'y.txt')]);
    expect(await take(s)).toEqual([]);

    // A second start with no files only brings the window forward (here from minimized): no event.
    await s.driver.manage().window().minimize();
    expect(await s.driver.executeScript('return document.visibilityState')).toBe('hidden');
    expect(forward([]).status).toBe(0);
    await waitFor(
      async () => (await s.driver.executeScript('return document.visibilityState')) === 'visible',
      10000,
      'the window to come back',
    );
    // Starts are handed over in order: once a later start's files have come, an event of the start
    // without files would have come before them.
    expect(forward(['y.txt']).status).toBe(0);
    await waitFor(async () => (await events(s, 'open-requests')).length === 2, 10000, 'the event of the start after');
    expect(await take(s)).toEqual([join(second, 'y.txt')]);
    expect(await s.driver.getAllWindowHandles()).toHaveLength(1);
  });
});

describe('engine scheme', () => {
  it('serves the engines folder beside the program and nothing else', async () => {
    const res = folderWith({
      'engines/pyodide/pyodide.mjs': 'export const answer = 42;',
      'engines/java/java.wasm': 'wasm',
      'secret.txt': 'secret',
    });
    symlinkSync(join(res, 'secret.txt'), join(res, 'engines/leak.js'));
    const binary = join(res, 'glimmet_probe');
    copyFileSync(probeBinary, binary);
    spawnSync('chmod', ['+x', binary]);
    const s = await start({ binary });
    const fetchAll = (paths: string[]) =>
      s.driver.executeAsyncScript(
        `const [paths, done] = arguments;
         Promise.all(paths.map((p) => fetch('engine://localhost' + p).then(
           async (r) => [r.status, r.headers.get('content-type'), await r.text()],
           (e) => ['failed', String(e)]))).then(done);`,
        paths,
      );
    expect(await fetchAll(['/pyodide/pyodide.mjs', '/java/java.wasm', '/pyodide/pyodide.mjs?v=1'])).toEqual([
      [200, 'text/javascript', 'export const answer = 42;'],
      [200, 'application/wasm', 'wasm'],
      [200, 'text/javascript', 'export const answer = 42;'],
    ]);
    // Refusals still carry Access-Control-Allow-Origin, so the page can read their status.
    const refused = (await fetchAll(['/leak.js', '/%2e%2e/secret.txt', '/pyodide//pyodide.mjs', '/missing.js'])) as unknown[][];
    expect(refused.map((r) => [r[0], r[2]])).toEqual([[404, ''], [404, ''], [404, ''], [404, '']]);
    // A module import works across the two schemes.
    expect(
      await s.driver.executeAsyncScript(
        `import('engine://localhost/pyodide/pyodide.mjs').then((m) => arguments[0](m.answer), (e) => arguments[0](String(e)))`,
      ),
    ).toBe(42);
  });
});

describe('process', () => {
  it('ends with code 101 when there is no display', () => {
    const env: NodeJS.ProcessEnv = { ...process.env, NO_AT_BRIDGE: '1' };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(probeBinary, [], { env, timeout: 20000, encoding: 'utf8' });
    expect(result.status).toBe(101);
    expect(result.stderr).toContain('could not be built');
  });

  it('opens its window at 1280 × 820 and keeps it at least 760 × 520', async () => {
    const s = await start();
    const window = s.driver.manage().window();
    expect(await window.getRect()).toMatchObject({ width: 1280, height: 820 });
    await window.setRect({ width: 400, height: 300 });
    const small = await window.getRect();
    expect([small.width, small.height]).toEqual([760, 520]);
  });

  it('ends with code 0 when asked politely', async () => {
    const env: NodeJS.ProcessEnv = { ...process.env, NO_AT_BRIDGE: '1', HOME: folderWith({}) };
    for (const key of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'XDG_CONFIG_HOME']) delete env[key];
    const child = spawn(probeBinary, [], { env, stdio: 'ignore' });
    const code = new Promise<number | null>((done) => child.on('exit', (c) => done(c)));
    // Ask once the program catches SIGTERM (its handler is set up early in start-up), not after a
    // fixed wait that a busy machine can outlast.
    const catchesTerm = () => {
      try {
        const mask = /SigCgt:\s*([0-9a-f]+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))?.[1] ?? '0';
        return (BigInt(`0x${mask}`) & (1n << 14n)) !== 0n;
      } catch {
        return false;
      }
    };
    await waitFor(async () => catchesTerm(), 20000, 'the SIGTERM handler');
    child.kill('SIGTERM');
    expect(await code).toBe(0);
  });

  it('keeps local storage from one run to the next', async () => {
    const s = await start();
    await s.driver.executeScript('localStorage.setItem("glimmet:probe", "kept")');
    await s.stop();
    const again = await start({ home: s.home });
    expect(await again.driver.executeScript('return localStorage.getItem("glimmet:probe")')).toBe('kept');
  });
});
