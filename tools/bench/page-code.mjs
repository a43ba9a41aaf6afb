// The page's script, as the web view has to read it: the code it needs before the workbench starts
// (the main module, the workbench module it loads, and every module they import), the matching
// worker's, and what the page loads only on first use (later tools, the code colourer's grammars).
// Read from the metafile that tools/build-page.mjs writes beside build/page; every byte here passes
// through the page scheme and is compiled by the web process, so it counts for start-up and memory.
//
//   node tools/bench/page-code.mjs
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const top = new URL('../..', import.meta.url).pathname;
const metafileFile = join(top, 'build/page.metafile.json');
if (!existsSync(metafileFile)) {
  console.log('page-code: no build/page.metafile.json; build the page first (make build)');
  process.exit(1);
}
const { outputs } = JSON.parse(readFileSync(metafileFile, 'utf8'));
const scripts = Object.keys(outputs).filter((path) => path.endsWith('.js'));
const entryOf = (source) => scripts.find((path) => outputs[path].entryPoint === source);

/** A module and everything it imports before it runs; `alsoLoaded` names dynamic imports that are loaded at once too. */
function closure(path, alsoLoaded = new Set()) {
  const found = new Set();
  const visit = (at) => {
    if (!at || found.has(at)) return;
    found.add(at);
    for (const { path: imported, kind } of outputs[at]?.imports ?? []) {
      if (kind === 'import-statement' || alsoLoaded.has(imported)) visit(imported);
    }
  };
  visit(path);
  return found;
}
const bytes = (paths) => [...paths].reduce((sum, path) => sum + outputs[path].bytes, 0);
const line = (label, paths) =>
  console.log(`page-code: ${label}: ${(bytes(paths) / 1024).toFixed(0)} KB in ${paths.size} files`);

const main = entryOf('page/main.ts');
const start = entryOf('page/start.ts');
const atStart = closure(main, new Set(start ? [start] : []));
const worker = closure(entryOf('emulated/matching-worker.ts'));
const later = new Set(scripts.filter((path) => !atStart.has(path) && !worker.has(path) && !outputs[path].entryPoint?.endsWith('-worker.ts')));
line('before the workbench starts (main module, workbench and their imports)', atStart);
line('the matching worker', worker);
line('loaded on first use (later tools, grammars, other workers\' shared code)', later);
