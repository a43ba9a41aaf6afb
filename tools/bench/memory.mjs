// Memory of the real program: the proportional set size (PSS, from /proc/PID/smaps_rollup) summed
// over the program and every process it starts (WebKit's web and network processes), for a bare
// page (the host's one-element probe page, the floor WebKitGTK itself sets), for Glimmet idle,
// and for Glimmet after one PCRE2 run over 1 MB of text. Prints the figures and their targets;
// asserts nothing about them.
//
// PSS splits each shared page among every process that maps it, so the libraries' share (WebKit's
// alone is tens of MB) shrinks while other WebKit programs run on the machine, and the floor moves
// with it. The private memory (pages of these processes alone) does not, and the web process's
// anonymous memory (script heaps, compiled code, engine memories, layers) is most of what the page
// adds: both are printed beside PSS, as the median of ROUNDS rounds.
//
// Usage: node tools/bench/memory.mjs [ROUNDS]   (1 by default; GLIMMET_BINARY overrides build/host/glimmet)
// Needs a display and a session bus: it re-runs itself under xvfb-run and dbus-run-session.

import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { binary, median, runInsideDisplay, startProgram } from './lib/program.mjs';

runInsideDisplay(import.meta.url, 'memory');

/** Every process below `root`, each as { pid, name }. */
function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch {
      /* gone meanwhile */
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      found.push(child);
      walk(child.pid);
    }
  };
  walk(root);
  return found;
}

/** A field of smaps_rollup in MB. */
const field = (rollup, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0) / 1024;

/**
 * PSS in MB of each process of the program started under the driver, and their sum; beside it the
 * sum of their private memory, and the web process's anonymous memory.
 */
function programMemory(driverPid) {
  const parts = [];
  let unshared = 0;
  let webAnonymous = 0;
  for (const { pid, name } of descendants(driverPid)) {
    if (name === 'WebKitWebDriver') continue;
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      parts.push({ name, mb: field(rollup, 'Pss') });
      unshared += field(rollup, 'Private_Clean') + field(rollup, 'Private_Dirty');
      if (name.startsWith('WebKitWebProces')) webAnonymous += field(rollup, 'Anonymous');
    } catch {
      /* gone meanwhile */
    }
  }
  return { total: parts.reduce((sum, p) => sum + p.mb, 0), parts, unshared, webAnonymous };
}

/** The median of each figure over the rounds; the processes' parts are those of the median round. */
function medianOf(rounds) {
  const byTotal = [...rounds].sort((a, b) => a.total - b.total);
  return {
    parts: byTotal[(byTotal.length - 1) >> 1].parts,
    total: median(rounds.map((r) => r.total)),
    unshared: median(rounds.map((r) => r.unshared)),
    webAnonymous: median(rounds.map((r) => r.webAnonymous)),
  };
}

const rounds = Math.max(1, Number(process.argv[2]) || 1);
const settle = (driver) => driver.sleep(3_000);
// What a run leaves for a while (the compilers' working memory, garbage before the next
// collection) is given back within about half a minute: each state is measured again then.
const later = 27_000;
const mb = (value) => `${value.toFixed(0)} MB`;
const over = (value, floor) => `${value - floor >= 0 ? '+' : ''}${mb(value - floor)}`;
const byProcess = ({ parts }) =>
  parts
    .filter((p) => p.mb >= 1)
    .map((p) => `${p.name} ${mb(p.mb)}`)
    .join(', ');

/**
 * Stores a workspace of 1 MB of text (10,000 lines, each with one "item <number>") under the
 * `pcre2` flavor and reloads the page on it, as `reloadWithWorkspace` does; the text is made in
 * the page, since a megabyte handed over through the driver would be held by the program that
 * relays it and counted as its own.
 */
async function reloadWithLargeText(driver) {
  for (let attempt = 0; attempt < 20; attempt++) {
    const length = await driver.executeScript(() => {
      const lines = [];
      for (let i = 0; i < 10_000; i++) lines.push((`item ${String(i).padStart(5, '0')} ` + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
      const json = JSON.stringify({ flavor: 'pcre2', pattern: 'item \\d+', flags: 'g', text: lines.join('\n') + '\n' });
      localStorage.setItem('glimmet:v1', json);
      return json.length;
    });
    await driver.sleep(700);
    if (await driver.executeScript((expected) => localStorage.getItem('glimmet:v1')?.length === expected, length)) break;
  }
  await driver.navigate().refresh();
}

/** One round: the probe, then Glimmet idle and after the run. */
async function round() {
  let program;
  try {
    program = await startProgram({ binary: join(dirname(binary), 'glimmet_probe'), ready: '#status' });
    await settle(program.driver);
    const floor = programMemory(program.driverProcess.pid);
    await program.stop();

    program = await startProgram();
    const { driver } = program;
    await settle(driver);
    const idle = programMemory(program.driverProcess.pid);
    await driver.sleep(later);
    const idleLater = programMemory(program.driverProcess.pid);

    await reloadWithLargeText(driver);
    await driver.wait(async () => /^10000 matches/.test(await driver.executeScript(() => document.getElementById('status').textContent)), 120_000);
    await settle(driver);
    const afterRun = programMemory(program.driverProcess.pid);
    await driver.sleep(later);
    const afterRunLater = programMemory(program.driverProcess.pid);
    return { floor, idle, idleLater, afterRun, afterRunLater };
  } finally {
    await program?.stop();
  }
}

try {
  const results = [];
  for (let i = 0; i < rounds; i++) results.push(await round());
  const floor = medianOf(results.map((r) => r.floor));
  const idle = medianOf(results.map((r) => r.idle));
  const afterRun = medianOf(results.map((r) => r.afterRun));
  const idleLater = medianOf(results.map((r) => r.idleLater));
  const afterRunLater = medianOf(results.map((r) => r.afterRunLater));
  const of = rounds > 1 ? ` (median of ${rounds} rounds)` : '';

  console.log(`memory: PSS of the program with its web and network processes; bare WebKitGTK page (probe) ${mb(floor.total)}${of} (${byProcess(floor)})`);
  console.log(`memory: Glimmet idle ${mb(idle.total)}, +${mb(idle.total - floor.total)} over the bare page (target ≤ +50 MB) (${byProcess(idle)})`);
  console.log(
    `memory: Glimmet after a PCRE2 run over 1 MB (10,000 matches) ${mb(afterRun.total)}, +${mb(afterRun.total - floor.total)} over the bare page (target ≤ +120 MB) (${byProcess(afterRun)})`,
  );
  console.log(
    `memory: 30 s later: Glimmet idle ${mb(idleLater.total)}, +${mb(idleLater.total - floor.total)}; after the PCRE2 run ${mb(afterRunLater.total)}, +${mb(afterRunLater.total - floor.total)} (${byProcess(afterRunLater)})`,
  );
  console.log(
    `memory: private (unshared) memory of the same processes: bare page ${mb(floor.unshared)}, Glimmet idle ${mb(idle.unshared)} (${over(idle.unshared, floor.unshared)}), after the PCRE2 run ${mb(afterRun.unshared)} (${over(afterRun.unshared, floor.unshared)}); 30 s later ${mb(idleLater.unshared)} (${over(idleLater.unshared, floor.unshared)}) and ${mb(afterRunLater.unshared)} (${over(afterRunLater.unshared, floor.unshared)})`,
  );
  console.log(
    `memory: web process anonymous memory: bare page ${mb(floor.webAnonymous)}, Glimmet idle ${mb(idle.webAnonymous)} (${over(idle.webAnonymous, floor.webAnonymous)}), after the PCRE2 run ${mb(afterRun.webAnonymous)} (${over(afterRun.webAnonymous, floor.webAnonymous)}); 30 s later ${mb(idleLater.webAnonymous)} (${over(idleLater.webAnonymous, floor.webAnonymous)}) and ${mb(afterRunLater.webAnonymous)} (${over(afterRunLater.webAnonymous, floor.webAnonymous)})`,
  );
} catch (error) {
  console.log(`memory: failed: ${error instanceof Error ? error.message : error}`);
  process.exitCode = 1;
}
