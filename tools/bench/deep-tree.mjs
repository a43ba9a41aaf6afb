// Listing a deep folder tree for the Files tab in the real program: a chain of 1,000 and of 2,500
// folders, one inside the next, each holding one small file. Each figure is the time the page's
// file bridge takes to list the whole tree, by the host's one walk of it (what the Files tab asks
// for, the folders to leave out given by name) and by the walk the page makes itself, one
// listing call per folder (the road a skip test without names takes), whose every call reaches its
// folder from the top again: its time grows with the square of the depth.
//
//   node tools/bench/deep-tree.mjs               (starts its own display and session bus)
//   node tools/bench/deep-tree.mjs --no-walk     (the host's walk only)
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pageBundle, startBenchProgram } from './lib/program.mjs';

const { startGlimmet, freshHome } = await startBenchProgram(import.meta.url);
const withWalk = !process.argv.includes('--no-walk');
const depths = [1_000, 2_500];
const load = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);

const root = realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-bench-deep-')));
/** A chain of `depth` folders below `root`/`name`, one file in each; answers the chain's top. */
function makeChain(name, depth) {
  const chain = join(root, name);
  mkdirSync(chain);
  // Made a level at a time from inside the one before: a path of 2,500 levels is far past PATH_MAX.
  const back = process.cwd();
  process.chdir(chain);
  try {
    for (let i = 0; i < depth; i++) {
      writeFileSync(`f${i}.txt`, `file ${i}\n`);
      mkdirSync(`d${i}`);
      process.chdir(`d${i}`);
    }
  } finally {
    process.chdir(back);
  }
  return chain;
}

const chains = depths.map((depth) => ({ depth, path: makeChain(`chain-${depth}`, depth) }));

const bundle = await pageBundle(`
      import { createHostShell } from './page/host/shell';
      import { createFileBridge } from './files/file-bridge';
      const bridge = createFileBridge(createHostShell({ target: {} }));
      globalThis.benchList = async (path, byName) => {
        // The Files tab's skip test names the folders to leave out; one without names is asked
        // about each folder by the page's own walk.
        const skip = byName ? Object.defineProperty(() => false, 'names', { get: () => [] }) : () => false;
        const began = performance.now();
        const folder = await bridge.scanFolder(path, skip);
        return { ms: performance.now() - began, files: folder.files.length, unreadable: folder.unreadable };
      };
    `);

const home = freshHome();
mkdirSync(join(home, '.local/state/se.corvel.glimmet'), { recursive: true });
writeFileSync(join(home, '.local/state/se.corvel.glimmet/file-scope'), `folder\t${root}\n`);
const program = await startGlimmet({ home });
try {
  const { driver } = program;
  await driver.manage().setTimeouts({ script: 900_000 });
  await driver.executeScript(bundle);
  const list = (path, byName) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       globalThis.benchList(arguments[0], arguments[1]).then(done, (error) => done({ error: String(error) }));`,
      path,
      byName,
    );
  for (const { depth, path } of chains) {
    const roads = withWalk ? [['one walk', true], ['a call per folder', false]] : [['one walk', true]];
    for (const [road, byName] of roads) {
      const loadThen = load();
      const answer = await list(path, byName).catch((error) => ({ error: error instanceof Error ? error.message : String(error) }));
      // Said on the output: the inner run's errors go nowhere else.
      if (answer.error) {
        console.log(`deep-tree: ${depth.toLocaleString('en')} folders deep, ${road}: failed: ${answer.error}`);
        continue;
      }
      const listed = answer.files === depth ? '' : ` (${answer.files} files listed, ${answer.unreadable} folders unreadable)`;
      console.log(`deep-tree: ${depth.toLocaleString('en')} folders deep, ${road}: ${(answer.ms / 1000).toFixed(2)} s${listed}, load ${loadThen.toFixed(2)}`);
    }
  }
} finally {
  await program.stop().catch(() => {});
  // GNU rm walks by descriptors: Node's removal builds each path whole, past PATH_MAX here.
  spawnSync('rm', ['-rf', root]);
}
