// Gathers the licence list the page shows (third-party-licenses.json) from what this build really
// ships, in three groups:
//
//   engines  every module in build/engines/: the Debian packages its folder pins (engines/NAME/source;
//            debian/copyright of a source package, fetched with tools/fetch-source.sh, or
//            /usr/share/doc/PACKAGE/copyright of an installed one), the WebAssembly toolchain's
//            libraries the C and C++ engines link (wasi-libc, libc++, libc++abi, compiler-rt), the Emacs*
//            character tables, the Pyodide pack placed beside the program, and the .NET pack's
//            runtime where the build made one;
//   page     every npm package esbuild bundled into the page (its metafile), with the package's
//            `license` field and its LICENSE file;
//   host     nlohmann-json (compiled into the program) and each library the executable names as
//            NEEDED, through the package that holds it (`dpkg -S`).
//
// Versions come from dpkg-query, package.json and build/engines/versions.json. A Debian copyright
// that points to a licence in /usr/share/common-licenses gets that text too. A component for which
// no licence text is found fails the build: nothing is listed without its text.
//
//   node tools/gather-licenses.mjs --metafile META.json --host EXECUTABLE --out FILE
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const top = new URL('..', import.meta.url).pathname;
const commonLicenses = '/usr/share/common-licenses';

/** Runs a program (never through a shell); its standard output, or null when it failed. */
function run(program, args) {
  const result = spawnSync(program, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
  return result.status === 0 ? result.stdout : null;
}

/** The upstream part of a Debian version: no epoch, no Debian revision ("1:14.0.6-12" → "14.0.6"). */
export function upstreamVersion(version) {
  const noEpoch = version.replace(/^\d+:/, '');
  const dash = noEpoch.lastIndexOf('-');
  return dash > 0 ? noEpoch.slice(0, dash) : noEpoch;
}

/**
 * The licence of a Debian copyright file in the machine-readable format: the `License` of the
 * paragraph for `Files: *` (or of the header), or null when the file is free-form.
 */
export function debianLicense(copyright) {
  if (!/^Format:/m.test(copyright)) return null;
  const paragraphs = copyright.split(/\n[ \t]*\n/);
  // A field's value with its continuation lines (those that begin with white space).
  const field = (paragraph, name) => new RegExp(`^${name}:([^\\n]*(?:\\n[ \\t][^\\n]*)*)`, 'mi').exec(paragraph)?.[1].trim();
  const withFiles = paragraphs.filter((p) => field(p, 'Files') !== undefined);
  // The paragraph for every file, else the first one (the main body of the work).
  const main = withFiles.find((p) => field(p, 'Files').split(/\s+/).includes('*')) ?? withFiles[0];
  const license = (main && field(main, 'License')) || field(paragraphs[0], 'License');
  return license ? license.split('\n')[0].trim() || null : null;
}

/** The licences of /usr/share/common-licenses that a copyright text points to, by file name. */
export function commonLicenseReferences(copyright) {
  const names = new Set();
  for (const match of copyright.matchAll(/\/usr\/share\/common-licenses\/([A-Za-z0-9.+_-]*[A-Za-z0-9+])/g)) names.add(match[1]);
  return [...names].filter((name) => existsSync(join(commonLicenses, name)));
}

/** A licence's name as it appears in the common-licenses file names (SPDX ids mostly match). */
function commonLicenseFor(spdx) {
  const name = spdx.replace(/-only$/, '').replace(/-or-later$/, '');
  return existsSync(join(commonLicenses, name)) ? name : null;
}

/** The distinct texts, each stored once, and the items citing them by index. */
class TextStore {
  texts = [];
  #index = new Map();
  add(text) {
    const normal = text.replace(/\r\n/g, '\n').replace(/\s+$/, '') + '\n';
    let index = this.#index.get(normal);
    if (index === undefined) {
      index = this.texts.length;
      this.texts.push(normal);
      this.#index.set(normal, index);
    }
    return index;
  }
}

/** A Debian copyright text and the common licences it points to, as an item's texts. */
function debianTexts(store, copyright) {
  const texts = [store.add(copyright)];
  for (const name of commonLicenseReferences(copyright)) {
    texts.push(store.add(readFileSync(realpathSync(join(commonLicenses, name)), 'utf8')));
  }
  return [...new Set(texts)];
}

/** The licence field shown for a Debian package: its machine-readable licence, or the common licences it cites. */
function debianLicenseField(copyright) {
  const license = debianLicense(copyright);
  if (license) return license;
  const cited = commonLicenseReferences(copyright).map((name) => realpathSync(join(commonLicenses, name))).map((path) => basename(path));
  return cited.length > 0 ? [...new Set(cited)].join(' and ') : 'see the copyright notice';
}

/** An installed Debian package's version, or a failure naming it. */
function installedVersion(pkg) {
  const version = run('dpkg-query', ['-W', '-f=${Version}', pkg]);
  if (!version) throw new Error(`gather-licenses: ${pkg} is not installed (run tools/install-deps.sh)`);
  return version;
}

/** An installed package's copyright file, or a failure naming the package. */
function installedCopyright(pkg) {
  const path = `/usr/share/doc/${pkg}/copyright`;
  if (!existsSync(path)) throw new Error(`gather-licenses: ${pkg} has no licence text (${path} is missing)`);
  return readFileSync(path, 'utf8');
}

function installedItem(store, pkg, name = pkg) {
  const copyright = installedCopyright(pkg);
  return { name, version: upstreamVersion(installedVersion(pkg)), license: debianLicenseField(copyright), texts: debianTexts(store, copyright) };
}

// ---------------------------------------------------------------------------------------------
// Engines

/** Readable names of the Debian packages the engines carry. */
const packageNames = {
  pcre2: 'PCRE2',
  perl: 'Perl',
  icu: 'ICU',
  'lua5.4': 'Lua',
  musl: 'musl (its regex, from TRE)',
  re2: 'RE2',
  'ruby3.1': 'Ruby (its Onigmo)',
  vim: 'Vim (its regexp.c)',
  'golang-1.19-src': 'Go (its regexp and runtime, and wasm_exec.js)',
  'libstd-rust-dev-wasm32': 'Rust’s standard library',
  'librust-regex-dev': 'regex crate',
  'librust-regex-syntax-dev': 'regex-syntax crate',
  'libc++-14-dev-wasm32': 'libc++ (LLVM)',
  'libc++abi-14-dev-wasm32': 'libc++abi (LLVM)',
  'libclang-rt-14-dev-wasm32': 'compiler-rt builtins (LLVM)',
  'wasi-libc': 'wasi-libc',
  'unicode-data': 'Unicode Character Database',
  'emacs-common': 'GNU Emacs (the Emacs* character tables)',
};

/**
 * What an engine's pinned packages do not say: packages that only build it (a compiler, cargo)
 * and are not in the module, and data it is made from that its own package does not carry.
 */
const engineFacts = {
  go: { buildOnly: ['golang-1.19-go'], wasi: false },
  rust: { buildOnly: ['rustc', 'cargo'], wasi: false },
  // RE2's Unicode tables are generated from the Unicode Character Database.
  re2: { extra: ['unicode-data'] },
};

/** The libraries clang links into the C and C++ modules built for wasm32-wasi. */
const wasiToolchain = ['wasi-libc', 'libc++-14-dev-wasm32', 'libc++abi-14-dev-wasm32', 'libclang-rt-14-dev-wasm32'];

/** The pinned packages of an engine folder: [package, version, sha256 or "installed"]. */
export function pinnedPackages(sourceText) {
  return sourceText
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => line.split(/\s+/));
}

/** A pinned source package's debian/copyright, from its tree in the source cache (fetched when missing). */
function sourceCopyright(pkg, version, sha256) {
  const result = spawnSync(join(top, 'tools/fetch-source.sh'), [pkg, version, sha256], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  if (result.status !== 0) throw new Error(`gather-licenses: could not fetch the source of ${pkg} ${version}`);
  const path = join(result.stdout.trim(), 'debian/copyright');
  if (!existsSync(path)) throw new Error(`gather-licenses: ${pkg} ${version} has no debian/copyright`);
  return readFileSync(path, 'utf8');
}

function engineItems(store, enginesDir, versions) {
  const items = [];
  const seen = new Set();
  const add = (key, make) => {
    if (seen.has(key)) return;
    seen.add(key);
    items.push(make());
  };
  const modules = readdirSync(enginesDir).filter((name) => name.endsWith('.wasm')).map((name) => basename(name, '.wasm')).sort();
  let wasi = false;
  for (const engine of modules) {
    const source = join(top, 'engines', engine, 'source');
    if (!existsSync(source)) {
      throw new Error(`gather-licenses: build/engines/${engine}.wasm has no engines/${engine}/source naming what it is built from, so its licence is unknown`);
    }
    const facts = engineFacts[engine] ?? {};
    if (facts.wasi !== false) wasi = true;
    const pinned = pinnedPackages(readFileSync(source, 'utf8'));
    pinned.forEach(([pkg, version, sha256], i) => {
      if (facts.buildOnly?.includes(pkg) || wasiToolchain.includes(pkg)) return;
      add(pkg, () => {
        const name = packageNames[pkg] ?? pkg;
        if (sha256 === 'installed') return installedItem(store, pkg, name);
        const copyright = sourceCopyright(pkg, version, sha256);
        // The engine's own package is named by the version its build reports.
        const built = i === 0 && versions[engine] ? versions[engine] : upstreamVersion(version);
        return { name, version: built, license: debianLicenseField(copyright), texts: debianTexts(store, copyright) };
      });
    });
    for (const pkg of facts.extra ?? []) add(pkg, () => installedItem(store, pkg, packageNames[pkg] ?? pkg));
  }
  if (wasi) for (const pkg of wasiToolchain) add(pkg, () => installedItem(store, pkg, packageNames[pkg] ?? pkg));
  if (existsSync(join(enginesDir, 'emacs-tables.json'))) add('emacs-common', () => installedItem(store, 'emacs-common', packageNames['emacs-common']));
  return items;
}

// ---------------------------------------------------------------------------------------------
// npm packages

/** The folder of the npm package a bundled file belongs to, or null for the project's own files. */
export function packageFolder(input) {
  const at = input.lastIndexOf('node_modules/');
  if (at < 0) return null;
  const rest = input.slice(at + 'node_modules/'.length).split('/');
  const length = rest[0].startsWith('@') ? 2 : 1;
  return input.slice(0, at + 'node_modules/'.length) + rest.slice(0, length).join('/');
}

/** An npm package's licence texts: its LICENSE (or LICENCE, COPYING) files, else the common licence it names. */
function npmItem(store, folder) {
  const manifest = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
  const license = typeof manifest.license === 'string' ? manifest.license : manifest.license?.type ?? '';
  const files = readdirSync(folder).filter((name) => /^(licen[cs]e|copying)([.-].*)?$/i.test(name)).sort();
  const texts = files.map((name) => store.add(readFileSync(join(folder, name), 'utf8')));
  if (texts.length === 0) {
    // A package that ships no licence file of its own but names a licence whose whole text is
    // standard (MPL-2.0, Apache-2.0, …) is given that text.
    const common = license && commonLicenseFor(license);
    if (common) texts.push(store.add(readFileSync(realpathSync(join(commonLicenses, common)), 'utf8')));
  }
  if (texts.length === 0) throw new Error(`gather-licenses: the npm package ${manifest.name} ships no licence text`);
  return { name: manifest.name, version: manifest.version, license: license || 'see the licence text', texts };
}

function pageItems(store, metafile) {
  const folders = new Set();
  for (const input of Object.keys(metafile.inputs)) {
    const folder = packageFolder(input);
    if (folder) folders.add(folder);
  }
  const items = [...folders].map((folder) => npmItem(store, join(top, folder)));
  return items.sort((a, b) => a.name.localeCompare(b.name, 'en'));
}

// ---------------------------------------------------------------------------------------------
// The host

/** The libraries an ELF executable names as NEEDED, in its order. */
export function neededLibraries(executable) {
  const dynamic = run('readelf', ['--dynamic', '--wide', executable]);
  if (dynamic === null) throw new Error(`gather-licenses: readelf could not read ${executable}`);
  return [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((match) => match[1]);
}

/** The installed packages that hold the shared libraries named, by soname. */
function packagesOfLibraries(sonames) {
  // ldconfig lists each library once per architecture; the program's own (64-bit) one comes first.
  const paths = new Map();
  const lines = [...(run('ldconfig', ['-p']) ?? '').matchAll(/^\s*(\S+) \(([^)]*)\) => (\S+)$/gm)];
  for (const [, name, , path] of lines.sort((a, b) => Number(b[2].includes('64')) - Number(a[2].includes('64')))) {
    if (!paths.has(name)) paths.set(name, path);
  }
  const candidates = new Map();
  for (const soname of sonames) {
    const path = paths.get(soname);
    if (!path) throw new Error(`gather-licenses: the program needs ${soname}, which ldconfig does not know`);
    // With merged /usr, dpkg knows a library by the path its package installed it under.
    const forms = new Set([path, realpathSync(path)]);
    for (const form of [...forms]) forms.add(form.startsWith('/usr/') ? form.slice(4) : '/usr' + form);
    candidates.set(soname, [...forms]);
  }
  // One dpkg -S for them all: it is slow to start. Paths no package holds are left out of its output.
  const result = spawnSync('dpkg', ['-S', ...[...candidates.values()].flat()], { encoding: 'utf8' });
  const owners = new Map();
  for (const line of result.stdout.split('\n')) {
    const match = /^([^:,]+)(?::[^:,\s]+)?(?:, [^:]+)?: (.*)$/.exec(line);
    if (match) owners.set(match[2], match[1]);
  }
  return sonames.map((soname) => {
    const owner = candidates.get(soname).map((path) => owners.get(path)).find(Boolean);
    if (!owner) throw new Error(`gather-licenses: no installed package holds ${soname}, a library the program needs`);
    return owner;
  });
}

function hostItems(store, executable) {
  const items = [installedItem(store, 'nlohmann-json3-dev', 'nlohmann/json')];
  const packages = new Set(packagesOfLibraries(neededLibraries(executable)));
  for (const pkg of [...packages].sort()) items.push(installedItem(store, pkg));
  return items;
}

// ---------------------------------------------------------------------------------------------

/**
 * The whole list: { generated, groups, texts }. `metafile` is esbuild's metafile of the page's
 * bundle, `executable` the host program whose NEEDED libraries are listed.
 */
export function gatherLicenses({ metafile, executable, enginesDir = join(top, 'build/engines'), date = new Date() }) {
  const store = new TextStore();
  const versionsFile = join(enginesDir, 'versions.json');
  const versions = existsSync(versionsFile) ? JSON.parse(readFileSync(versionsFile, 'utf8')) : {};
  const engines = existsSync(enginesDir) ? engineItems(store, enginesDir, versions) : [];
  // The Pyodide pack, placed beside the program from npm, and the CPython it carries.
  const pyodide = join(top, 'node_modules/pyodide');
  if (existsSync(join(pyodide, 'package.json'))) {
    engines.push(npmItem(store, pyodide));
    const python = versions.python;
    const copyright = installedCopyright('libpython3.11-minimal');
    engines.push({
      name: 'CPython (in Pyodide)',
      version: python || upstreamVersion(installedVersion('libpython3.11-minimal')),
      license: 'PSF-2.0 (the Python Software Foundation License, as Debian’s CPython carries it)',
      texts: debianTexts(store, copyright),
    });
  }
  // The .NET pack, where the build made one: the runtime for the web, under its own licence and
  // third-party notices, from the package it came in.
  const dotnetLicenses = join(enginesDir, 'dotnet-licenses');
  if (versions.dotnet && existsSync(dotnetLicenses)) {
    engines.push({
      name: '.NET runtime for the web (the .NET pack, with System.Text.RegularExpressions)',
      version: versions.dotnet,
      license: 'MIT, with the third-party notices of its parts',
      texts: readdirSync(dotnetLicenses).sort().map((name) => store.add(readFileSync(join(dotnetLicenses, name), 'utf8'))),
    });
  }
  const groups = [
    { name: 'Regular-expression engines and what they are built with', items: engines },
    { name: 'The page’s packages', items: pageItems(store, metafile) },
    { name: 'The desktop program’s libraries', items: hostItems(store, executable) },
  ];
  for (const group of groups) {
    for (const item of group.items) {
      if (item.texts.length === 0) throw new Error(`gather-licenses: ${item.name} has no licence text`);
    }
  }
  return { generated: date.toISOString().slice(0, 10), groups, texts: store.texts };
}

if (process.argv[1] && realpathSync(process.argv[1]) === realpathSync(new URL(import.meta.url).pathname)) {
  const option = (name) => {
    const at = process.argv.indexOf(name);
    return at > 0 ? process.argv[at + 1] : undefined;
  };
  const metafilePath = option('--metafile');
  const executable = option('--host');
  const out = option('--out');
  if (!metafilePath || !executable || !out) {
    console.error('usage: node tools/gather-licenses.mjs --metafile META.json --host EXECUTABLE --out FILE');
    process.exit(2);
  }
  try {
    const list = gatherLicenses({ metafile: JSON.parse(readFileSync(metafilePath, 'utf8')), executable });
    writeFileSync(out, JSON.stringify(list));
  } catch (error) {
    console.error(error instanceof Error ? error.message : String(error));
    process.exit(1);
  }
}
