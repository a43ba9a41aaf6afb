// Updating the real program (the probe, a test build whose release settings come from the
// environment, loopback only) from an HTTPS server this test runs on 127.0.0.1 with an authority
// and a minisign key pair made here: refusals leave the program byte for byte, a good package
// replaces it and the restart runs the new one in the same process.
import { spawnSync } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign, type KeyObject } from 'node:crypto';
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { invokeCommand, probeBinary, startGlimmet, waitFor, type Started } from './harness';

const folder = mkdtempSync(join(tmpdir(), 'glimmet-update-e2e-'));
const program = join(folder, 'app/glimmet_probe');
const original = readFileSync(probeBinary);
const platform = `linux-${process.arch === 'x64' ? 'x86_64' : process.arch === 'arm64' ? 'aarch64' : process.arch}`;

/** What the server answers, by path: a body, or a body cut short of its announced length. */
const routes = new Map<string, { body: Buffer; cut?: number }>();
let server: Server;
let port = 0;
let s: Started;

function openssl(...args: string[]): void {
  const run = spawnSync('openssl', args, { cwd: folder, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`openssl ${args[0]}: ${run.stderr}`);
}

/** A minisign key pair: the public key as the build setting takes it, and a signer. */
function minisignKeys() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const id = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x!, 'base64url');
  const keyLine = Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64');
  const setting = Buffer.from(`untrusted comment: minisign public key\n${keyLine}\n`).toString('base64');
  return { setting, sign: (bytes: Buffer, comment: string) => signature(privateKey, id, bytes, comment) };
}

function signature(key: KeyObject, id: Buffer, bytes: Buffer, comment: string): string {
  const signed = sign(null, createHash('blake2b512').update(bytes).digest(), key);
  const global = sign(null, Buffer.concat([signed, Buffer.from(comment)]), key);
  const file = `untrusted comment: signature from minisign secret key\n${Buffer.concat([Buffer.from('ED'), id, signed]).toString('base64')}\ntrusted comment: ${comment}\n${global.toString('base64')}\n`;
  return Buffer.from(file).toString('base64');
}

const keys = minisignKeys();
const comment = (version: string) => `timestamp:1764547200\tfile:glimmet\tversion:${version}\tplatform:${platform}`;

/** Offers `version` with `body` as its package, signed as given. */
function offer(version: string, body: Buffer, signed: string, cut?: number): void {
  routes.set('/package', { body, cut });
  const description = {
    version,
    notes: 'Faster matching',
    pub_date: '2026-12-01T00:00:00Z',
    platforms: { [platform]: { url: `https://127.0.0.1:${port}/package`, signature: signed } },
  };
  routes.set('/download/latest.json', { body: Buffer.from(JSON.stringify(description)) });
}

/** The processes running `path` as their program, with their arguments. */
function runningAs(path: string): { pid: number; args: string[] }[] {
  const found: { pid: number; args: string[] }[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const args = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0').slice(0, -1);
      if (args[0] === path) found.push({ pid: Number(name), args });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

beforeAll(async () => {
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
    '-days', '2', '-subj', '/CN=Loopback test authority', '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  openssl('req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1');
  writeFileSync(join(folder, 'server.ext'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'server.pem', '-days', '2', '-extfile', 'server.ext');
  server = createServer({ cert: readFileSync(join(folder, 'server.pem')), key: readFileSync(join(folder, 'server.key')) }, (request, response) => {
    const route = routes.get(request.url ?? '');
    if (!route) return void response.writeHead(404).end();
    response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': route.body.length });
    if (route.cut === undefined) return void response.end(route.body);
    response.write(route.body.subarray(0, route.cut), () => response.destroy());
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  port = (server.address() as { port: number }).port;

  spawnSync('mkdir', ['-p', join(folder, 'app')]);
  copyFileSync(probeBinary, program);
  chmodSync(program, 0o755);
  s = await startGlimmet({
    binary: program,
    env: {
      GLIMMET_TEST_UPDATER_ENDPOINT: `https://127.0.0.1:${port}/download/latest.json`,
      GLIMMET_TEST_UPDATER_KEY: keys.setting,
      GLIMMET_TEST_UPDATER_CA: join(folder, 'ca.pem'),
    },
  });
});

afterAll(async () => {
  await s?.stop();
  server?.close();
  rmSync(folder, { recursive: true, force: true });
});

it('refuses a bad signature, a truncated download and a downgrade, leaving the program as it was', async () => {
  expect(await invokeCommand(s.driver, 'update_kind')).toEqual({ status: 200, body: '"install"' });
  const pkg = Buffer.concat([original, Buffer.from('new version')]);
  const cases: [string, () => void, string][] = [
    ['a bad signature', () => offer('1.0.0', pkg, keys.sign(original, comment('1.0.0'))), 'the package’s signature is not valid'],
    ['a truncated download', () => offer('1.0.0', pkg, keys.sign(pkg, comment('1.0.0')), 4096), 'the download was cut short'],
  ];
  for (const [what, serve, error] of cases) {
    serve();
    const found = await invokeCommand(s.driver, 'update_check');
    expect(found.status, what).toBe(200);
    expect(JSON.parse(found.body).version, what).toBe('1.0.0');
    const installed = await invokeCommand(s.driver, 'update_install', { version: '1.0.0' });
    expect(installed.status, what).toBe(400);
    // A cut connection may also say how the connection ended.
    expect(installed.body.startsWith(error), `${what}: ${installed.body}`).toBe(true);
    expect(readFileSync(program).equals(original), what).toBe(true);
    expect(readdirSync(join(folder, 'app')), what).toEqual(['glimmet_probe']);
  }
  offer('0.9.17', pkg, keys.sign(pkg, comment('0.9.17')));
  expect(await invokeCommand(s.driver, 'update_check')).toEqual({ status: 200, body: 'null' });
  expect(await invokeCommand(s.driver, 'update_install', { version: '0.9.17' })).toEqual({
    status: 400,
    body: 'version 0.9.17 is not the one offered now; look for updates again',
  });
  expect(readFileSync(program).equals(original)).toBe(true);
});

it('installs a good package with progress events and restarts into it', async () => {
  const pkg = Buffer.concat([original, Buffer.from('new version')]);
  offer('1.0.0', pkg, keys.sign(pkg, comment('1.0.0')));
  await s.driver.executeScript('window.probeEvents = []');
  expect(JSON.parse((await invokeCommand(s.driver, 'update_check')).body)).toEqual({
    version: '1.0.0',
    body: 'Faster matching',
    date: '2026-12-01T00:00:00Z',
  });
  expect(await invokeCommand(s.driver, 'update_install', { version: '1.0.0' })).toEqual({ status: 200, body: 'null' });
  expect(readFileSync(program).equals(pkg)).toBe(true);
  const progress = await waitFor(async () => {
    const events = (await s.driver.executeScript('return window.probeEvents')) as { name: string; payload: { event: string; chunkLength?: number } }[];
    const mine = events.filter((e) => e.name === 'update-progress').map((e) => e.payload);
    return mine.at(-1)?.event === 'Finished' ? mine : null;
  }, 20000, 'the progress events');
  if (!progress) throw new Error('no progress events');
  expect(progress[0]).toEqual({ event: 'Started', contentLength: pkg.length });
  expect(progress.slice(1, -1).reduce((sum, e) => sum + (e.chunkLength ?? 0), 0)).toBe(pkg.length);

  const [before] = runningAs(program);
  expect(before.args).toContain('--automation');
  expect(await invokeCommand(s.driver, 'restart')).toEqual({ status: 200, body: 'null' });
  // The same process now runs the new file, started again without the driver's arguments.
  await waitFor(async () => runningAs(program).some((p) => p.pid === before.pid && p.args.length === 1), 20000, 'the restart');
  expect(readlinkSync(`/proc/${before.pid}/exe`)).toBe(program);
});
