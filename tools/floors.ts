// The program's floors, read from its imports. flavors/ is the ground floor; engines/ stands on it;
// emulated/ and files/ stand on engines/; workbench/, the page's state and what it computes without a
// DOM, stands on those; page/, the views, is on top. A module imports from its own floor or below,
// never from above; workbench/ imports no view of CodeMirror's. Inside page/ the rooms stand in the
// order of `pageRooms` and import only from rooms below them; the modules at page/'s top (the
// entry and the workbench that wires the views) stand above every room. A worker's entry module (`*-worker.ts`) is the top of a program of its
// own: it puts that program together from any floor, and nothing imports it. tools/ and tests/
// stand outside the program: only test code (files named `*.test.ts`, `*.bench.ts` or
// `*.testing.ts`, and the fakes, `fake-*.ts`) reaches into them. And no chain of imports, type imports included, leads back to
// the module it started from.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join, posix } from 'node:path';
import ts from 'typescript';

/** The program's folders by floor, lowest first. */
export const floors: Readonly<Record<string, number>> = { flavors: 0, engines: 1, emulated: 2, files: 2, workbench: 3, page: 4 };

/** The rooms of page/, lowest first. */
export const pageRooms: readonly string[] = [
  'host', 'widgets', 'editors', 'explain', 'insert', 'code', 'compare', 'files', 'panels', 'workspace', 'dialogs',
];

/** What workbench/ may not import: the views. */
const viewPackages = /^@codemirror\/view(\/|$)/;

/** A page/ module's room's place in `pageRooms`; the top's modules stand above them all. */
function roomLevel(path: string): number {
  const parts = path.split('/');
  if (parts.length <= 2) return pageRooms.length;
  const at = pageRooms.indexOf(parts[1]);
  return at >= 0 ? at : -1;
}

const outside = new Set(['tools', 'tests']);
const testCode = /\.(test|bench|testing)\.ts$|(^|\/)fake-[^/]*\.ts$/;
const workerEntry = /(^|\/)(?!fake-)[^/]*-worker\.ts$/;

/** Every import a module makes, as written: static, type-only, re-exports and `import()`. */
export function importsOf(text: string): string[] {
  return ts.preProcessFile(text, true, true).importedFiles.map((file) => file.fileName);
}

/** The module a relative import names (a path from the top of the tree), or undefined for a package. */
function resolveImport(from: string, specifier: string, modules: ReadonlyMap<string, string>): string | undefined {
  if (!specifier.startsWith('.')) return undefined;
  const base = posix.normalize(posix.join(posix.dirname(from), specifier));
  return [`${base}.ts`, `${base}/index.ts`, base].find((path) => modules.has(path)) ?? base;
}

const folderOf = (path: string) => path.split('/')[0];

export interface ImportReport {
  /** Imports that run up a floor, or from the program into tools/ or tests/. */
  upward: string[];
  /** Each circle once, as the chain of modules that leads back to its first. */
  circles: string[];
}

/** Checks `modules` (path from the top of the tree → source text) against the floors. */
export function checkImports(modules: ReadonlyMap<string, string>): ImportReport {
  const upward: string[] = [];
  const edges = new Map<string, string[]>();
  for (const [from, text] of modules) {
    const targets: string[] = [];
    if (folderOf(from) === 'page' && roomLevel(from) < 0 && !workerEntry.test(from) && !testCode.test(from)) {
      upward.push(`${from} stands in no room of page/`);
    }
    for (const specifier of importsOf(text)) {
      if (folderOf(from) === 'workbench' && viewPackages.test(specifier) && !testCode.test(from)) {
        upward.push(`${from} imports ${specifier}, a view`);
      }
      const to = resolveImport(from, specifier, modules);
      if (to === undefined) continue;
      const fromFloor = floors[folderOf(from)];
      const toFolder = folderOf(to);
      if (outside.has(toFolder)) {
        if (!testCode.test(from)) upward.push(`${from} imports ${to}, outside the program`);
      } else if (workerEntry.test(to)) {
        upward.push(`${from} imports ${to}, a worker's entry`);
      } else if (toFolder in floors && floors[toFolder] > fromFloor && !workerEntry.test(from)) {
        upward.push(`${from} imports ${to}, a floor above it`);
      } else if (folderOf(from) === 'page' && toFolder === 'page' && !workerEntry.test(from) && !testCode.test(from)) {
        const fromRoom = roomLevel(from);
        if (fromRoom >= 0 && roomLevel(to) > fromRoom) upward.push(`${from} imports ${to}, a room above it`);
      }
      if (modules.has(to)) targets.push(to);
    }
    edges.set(from, targets);
  }
  return { upward, circles: circlesOf(edges) };
}

/** The strongly connected parts of the graph (Tarjan's, with an explicit stack), each as one circle. */
function circlesOf(edges: ReadonlyMap<string, readonly string[]>): string[] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const circles: string[] = [];
  let counter = 0;
  for (const root of [...edges.keys()].sort()) {
    if (index.has(root)) continue;
    const work: { node: string; next: number }[] = [{ node: root, next: 0 }];
    index.set(root, counter);
    low.set(root, counter++);
    stack.push(root);
    onStack.add(root);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      const targets = edges.get(frame.node) ?? [];
      if (frame.next < targets.length) {
        const target = targets[frame.next++];
        if (!index.has(target)) {
          index.set(target, counter);
          low.set(target, counter++);
          stack.push(target);
          onStack.add(target);
          work.push({ node: target, next: 0 });
        } else if (onStack.has(target)) {
          low.set(frame.node, Math.min(low.get(frame.node)!, index.get(target)!));
        }
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1].node;
        low.set(parent, Math.min(low.get(parent)!, low.get(frame.node)!));
      }
      if (low.get(frame.node) !== index.get(frame.node)) continue;
      const part = new Set<string>();
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        part.add(member);
      } while (member !== frame.node);
      const selfImport = (edges.get(frame.node) ?? []).includes(frame.node);
      if (part.size > 1 || selfImport) circles.push(chainWithin(part, edges).join(' → '));
    }
  }
  return circles;
}

/** A shortest chain from the part's first module (by name) back to itself, staying inside the part. */
function chainWithin(part: ReadonlySet<string>, edges: ReadonlyMap<string, readonly string[]>): string[] {
  const start = [...part].sort()[0];
  const cameFrom = new Map<string, string>();
  const queue = [start];
  for (let at = 0; at < queue.length; at++) {
    const node = queue[at];
    for (const target of edges.get(node) ?? []) {
      if (!part.has(target)) continue;
      if (target === start) {
        const chain = [start];
        for (let back: string | undefined = node; back !== undefined && back !== start; back = cameFrom.get(back)) chain.splice(1, 0, back);
        return [...chain, start];
      }
      if (!cameFrom.has(target)) {
        cameFrom.set(target, node);
        queue.push(target);
      }
    }
  }
  return [start, start];
}

/** Every TypeScript module of the program's folders under `top`, by path from `top`. */
export function readProgram(top: string): Map<string, string> {
  const modules = new Map<string, string>();
  const walk = (folder: string) => {
    for (const name of readdirSync(join(top, folder))) {
      if (name === 'node_modules' || name.startsWith('.')) continue;
      const path = `${folder}/${name}`;
      if (statSync(join(top, path)).isDirectory()) walk(path);
      else if (name.endsWith('.ts')) modules.set(path, readFileSync(join(top, path), 'utf8'));
    }
  };
  for (const folder of Object.keys(floors)) if (existsSync(join(top, folder))) walk(folder);
  return modules;
}
