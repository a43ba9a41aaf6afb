// Bundles the page into build/page/ (or --out DIR): the main module, every module worker (files named
// `*-worker.ts` under page/, engines/, files/ and emulated/), and the static files of page/
// (index.html, style sheets, images, JSON) copied as they stand, the window's icon drawn as PNG,
// and third-party-licenses.json, the licences of what the build ships (tools/gather-licenses.mjs).
// The host embeds build/page/.
//
// `--host EXECUTABLE` names the program whose libraries the licence list covers (a build of the
// host over the same libraries: `make page` builds build/host/glimmet_probe first for this).
import * as esbuild from 'esbuild';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, extname, basename } from 'node:path';
import { spawnSync } from 'node:child_process';
import { gatherLicenses } from './gather-licenses.mjs';

const top = new URL('..', import.meta.url).pathname;
// `--out DIR` builds elsewhere (so that several builds can live side by side).
const outArg = process.argv.indexOf('--out');
const out = outArg > 0 ? join(process.cwd(), process.argv[outArg + 1]) : join(top, 'build/page');
const production = process.argv.includes('--production') || process.env.GLIMMET_DEV !== '1';
const hostArg = process.argv.indexOf('--host');
const host = hostArg > 0 ? join(process.cwd(), process.argv[hostArg + 1]) : join(top, 'build/host/glimmet_probe');

function walk(dir, found = []) {
  if (!existsSync(dir)) return found;
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name.startsWith('.')) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, found);
    else found.push(path);
  }
  return found;
}

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

const entryPoints = [];
if (existsSync(join(top, 'page/main.ts'))) entryPoints.push({ in: join(top, 'page/main.ts'), out: 'main' });
// The workbench, which the small main module loads: an entry of its own, so that it sits beside the
// main module, where code that names page files relative to itself may live.
if (existsSync(join(top, 'page/start.ts'))) entryPoints.push({ in: join(top, 'page/start.ts'), out: 'start' });
for (const folder of ['page', 'workbench', 'engines', 'files', 'emulated']) {
  for (const path of walk(join(top, folder))) {
    if (path.endsWith('-worker.ts')) entryPoints.push({ in: path, out: basename(path, '.ts') });
  }
}

// The versions of the engines this build ships (written by the engine build), for the flavors' titles.
const versionsFile = join(top, 'build/engines/versions.json');
const engineVersions = existsSync(versionsFile) ? JSON.parse(readFileSync(versionsFile, 'utf8')) : {};

// The page's own modules and the workers are bundled apart: bundled together, the code they share
// would lie in dozens of small chunks, each a request of its own before the page can start.
const pageEntries = entryPoints.filter((entry) => !entry.in.endsWith('-worker.ts'));
const workerEntries = entryPoints.filter((entry) => entry.in.endsWith('-worker.ts'));
const metafile = { inputs: {}, outputs: {} };
for (const group of [pageEntries, workerEntries]) {
  if (group.length === 0) continue;
  const built = await esbuild.build({
    metafile: true,
    define: { GLIMMET_ENGINE_VERSIONS: JSON.stringify(engineVersions) },
    entryPoints: group,
    outdir: out,
    bundle: true,
    // Grammars of the code colourer and other dynamic imports become chunks of their own, loaded
    // on first use; the embedding step takes every file of the folder and hashes every script.
    splitting: true,
    chunkNames: 'chunks/[name]-[hash]',
    format: 'esm',
    target: 'safari16',
    minify: production,
    sourcemap: false,
    legalComments: 'none',
    logLevel: 'warning',
    loader: { '.wasm': 'file', '.json': 'json' },
  });
  Object.assign(metafile.inputs, built.metafile.inputs);
  Object.assign(metafile.outputs, built.metafile.outputs);
}

// Code that names a file relative to its own module must stay in a module beside the page: in a
// chunk, `import.meta.url` is the chunk's folder, where no page file is.
for (const [path, output] of Object.entries(metafile.outputs)) {
  if (!path.includes('/chunks/')) continue;
  for (const input of Object.keys(output.inputs)) {
    if (input.startsWith('node_modules/') || !existsSync(input)) continue;
    if (readFileSync(input, 'utf8').includes('import.meta.url')) {
      console.error(`build-page: ${input} reads import.meta.url but was bundled into ${relative(out, path)}; name page files with pageFile()`);
      process.exit(1);
    }
  }
}

// Static files: everything in page/ that is not TypeScript.
const staticKinds = new Set(['.html', '.js', '.css', '.svg', '.png', '.ico', '.json', '.woff2', '.el', '.txt']);
for (const path of walk(join(top, 'page'))) {
  if (!staticKinds.has(extname(path))) continue;
  const target = join(out, relative(join(top, 'page'), path));
  mkdirSync(join(target, '..'), { recursive: true });
  cpSync(path, target);
}

// The page's modules, named in index.html to be fetched as the document is read: the main module's
// chunks, then the workbench and its chunks. Found only by reading each module, they would come a
// round trip after the one that names them, and the workbench's only once the main module runs.
const staticClosure = (entry) => {
  const found = [];
  const visit = (path) => {
    if (found.includes(path)) return;
    found.push(path);
    for (const imported of metafile.outputs[path].imports) if (imported.kind === 'import-statement') visit(imported.path);
  };
  const start = Object.keys(metafile.outputs).find((path) => metafile.outputs[path].entryPoint === entry);
  if (start) visit(start);
  return found;
};
const mainModules = staticClosure('page/main.ts');
const preloaded = [...mainModules.slice(1), ...staticClosure('page/start.ts').filter((path) => !mainModules.includes(path))];
const indexFile = join(out, 'index.html');
if (preloaded.length > 0 && existsSync(indexFile)) {
  const mainScript = '<script type="module" src="/main.js"></script>\n';
  const index = readFileSync(indexFile, 'utf8');
  if (!index.includes(mainScript)) {
    console.error('build-page: index.html no longer loads /main.js as a module; the preloads have no place to go');
    process.exit(1);
  }
  // Before the first script of the document: a classic script holds the reading of the document
  // until it has run, and WebKit looks ahead for scripts and style sheets but not for module preloads.
  const links = preloaded.map((path) => `<link rel="modulepreload" href="/${relative(out, path)}">\n`).join('');
  const firstScript = index.indexOf('<script');
  writeFileSync(indexFile, index.slice(0, firstScript) + links + index.slice(firstScript));
}

// The window's icon at the two sizes the host sets, drawn from favicon.svg here: drawn at run time,
// the SVG would make the host load an SVG renderer (about 7 MB) for two small images.
for (const size of [32, 128]) {
  const drawn = spawnSync('rsvg-convert', ['--width', `${size}`, '--height', `${size}`, '--format', 'png', '--output', join(out, `icon-${size}.png`), join(top, 'page/favicon.svg')]);
  if (drawn.status !== 0) {
    console.error(`build-page: rsvg-convert could not draw the ${size} px icon: ${drawn.error?.message ?? drawn.stderr}`);
    process.exit(1);
  }
}

// Engine modules built by tools/build-engines.sh (and ICU's data file) land in build/engines/; the
// page serves them under wasm/.
const wasmDir = join(top, 'build/engines');
if (existsSync(wasmDir)) {
  for (const path of walk(wasmDir)) {
    if (!path.endsWith('.wasm') && !path.endsWith('.dat')) continue;
    mkdirSync(join(out, 'wasm'), { recursive: true });
    cpSync(path, join(out, 'wasm', basename(path)));
  }
  // The Emacs* character tables, extracted from the installed Emacs by tools/build-emacs-tables.sh.
  const tables = join(wasmDir, 'emacs-tables.json');
  if (existsSync(tables)) cpSync(tables, join(out, 'emacs-tables.json'));
}

// The licences of everything the build ships; a component without its licence text fails the build.
if (!existsSync(host)) {
  console.error(`build-page: ${host} is missing; the licence list needs the host program's libraries (run make page)`);
  process.exit(1);
}
try {
  writeFileSync(join(out, 'third-party-licenses.json'), JSON.stringify(gatherLicenses({ metafile, executable: host })));
  // What went into the bundle, kept beside the page (not embedded) for the checks that read it.
  writeFileSync(`${out}.metafile.json`, JSON.stringify(metafile));
} catch (error) {
  console.error(error instanceof Error ? error.message : String(error));
  process.exit(1);
}
