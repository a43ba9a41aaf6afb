// Memory of the real program: the proportional set size (PSS, from /proc/PID/smaps_rollup) summed
// over the program and every process it starts (WebKit's web and network processes), for a bare
// page (the host's one-element probe page, the floor WebKitGTK itself sets), for Glimmet idle,
// and for Glimmet after one PCRE2 run over 1 MB of text. Prints the figures and their targets;
// asserts nothing about them.
//
// Usage: node tools/bench/memory.mjs   (GLIMMET_BINARY overrides build/host/glimmet)
// Needs a display and a session bus: it re-runs itself under xvfb-run and dbus-run-session.

import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { binary, reloadWithWorkspace, runInsideDisplay, startProgram } from './lib/program.mjs';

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

/** PSS in MB of each process of the program started under the driver, and their sum. */
function programMemory(driverPid) {
  const parts = [];
  for (const { pid, name } of descendants(driverPid)) {
    if (name === 'WebKitWebDriver') continue;
    try {
      const kb = Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      parts.push({ name, mb: kb / 1024 });
    } catch {
      /* gone meanwhile */
    }
  }
  return { total: parts.reduce((sum, p) => sum + p.mb, 0), parts };
}

const settle = (driver) => driver.sleep(3_000);
const mb = (value) => `${value.toFixed(0)} MB`;
const byProcess = ({ parts }) =>
  parts
    .filter((p) => p.mb >= 1)
    .map((p) => `${p.name} ${mb(p.mb)}`)
    .join(', ');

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

  const lines = [];
  for (let i = 0; i < 10_000; i++) lines.push((`item ${String(i).padStart(5, '0')} ` + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
  await reloadWithWorkspace(driver, { flavor: 'pcre2', pattern: 'item \\d+', flags: 'g', text: lines.join('\n') + '\n' });
  await driver.wait(async () => /^10000 matches/.test(await driver.executeScript(() => document.getElementById('status').textContent)), 120_000);
  await settle(driver);
  const afterRun = programMemory(program.driverProcess.pid);

  console.log(`memory: PSS of the program with its web and network processes; bare WebKitGTK page (probe) ${mb(floor.total)} (${byProcess(floor)})`);
  console.log(`memory: Glimmet idle ${mb(idle.total)}, +${mb(idle.total - floor.total)} over the bare page (target ≤ +50 MB) (${byProcess(idle)})`);
  console.log(
    `memory: Glimmet after a PCRE2 run over 1 MB (10,000 matches) ${mb(afterRun.total)}, +${mb(afterRun.total - floor.total)} over the bare page (target ≤ +120 MB) (${byProcess(afterRun)})`,
  );
} catch (error) {
  console.log(`memory: failed: ${error instanceof Error ? error.message : error}`);
  process.exitCode = 1;
} finally {
  await program?.stop();
}
