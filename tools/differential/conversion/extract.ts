// Real regular expressions taken from what the machine has installed, for the conversion sweep:
// Python's through Python's own ast (extract-python.py), JavaScript's regular-expression literals
// through TypeScript's parser over the npm packages, Perl's qr// and m// with slashes over the Perl
// modules, and Emacs Lisp's string arguments of the regexp functions through Emacs's own reader
// (extract-emacs.el). Each list is made once into build/differential/ and read from there.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import ts from 'typescript';
import { folderOf, top } from '../runner';

export interface RealPattern {
  pattern: string;
  flags: string;
  origin: string;
}

const here = folderOf(import.meta.url);

/** Every file below `folder` whose name passes `keep`, in sorted order; links are not followed. */
function filesBelow(folder: string, keep: (name: string) => boolean, limit = Infinity): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    let entries;
    try {
      entries = readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name));
    } catch {
      return;
    }
    for (const entry of entries) {
      if (found.length >= limit) return;
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile() && keep(entry.name)) found.push(path);
    }
  };
  walk(folder);
  return found;
}

function unique(patterns: RealPattern[]): RealPattern[] {
  const seen = new Set<string>();
  return patterns.filter((p) => {
    const key = `${p.flags}/${p.pattern}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

const jsonLines = (text: string): RealPattern[] =>
  text
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as RealPattern);

function run(program: string, args: string[]): string {
  const ran = spawnSync(program, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
  if (ran.status !== 0) throw new Error(`${program} ended with ${ran.status ?? ran.signal}:\n${ran.stderr}`);
  return ran.stdout;
}

function python(): RealPattern[] {
  return [...jsonLines(run('/usr/bin/python3', [join(here, 'extract-python.py'), '/usr/lib/python3.11'])), ...jsonLines(run('/usr/bin/python3', [join(here, 'extract-python.py'), '/usr/lib/python3/dist-packages']))];
}

/** Regular-expression literals of the JavaScript files of the npm packages. */
function javascript(all: boolean): RealPattern[] {
  const found: RealPattern[] = [];
  const files = filesBelow(join(top, 'node_modules'), (name) => /\.(?:c|m)?js$/.test(name) && !name.endsWith('.min.js'), all ? 6000 : 600);
  for (const file of files) {
    if (statSync(file).size > 300_000) continue;
    const text = readFileSync(file, 'utf8');
    if (!text.includes('/')) continue;
    const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, false, ts.ScriptKind.JS);
    const visit = (node: ts.Node) => {
      if (node.kind === ts.SyntaxKind.RegularExpressionLiteral) {
        const literal = (node as ts.RegularExpressionLiteral).text;
        const end = literal.lastIndexOf('/');
        const line = source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;
        found.push({ pattern: literal.slice(1, end), flags: literal.slice(end + 1).replace(/[dy]/g, ''), origin: `${file}:${line}` });
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return found;
}

/**
 * Perl's qr/…/ and m/…/ (or =~ /…/) with slashes, in the Perl modules, where the body
 * interpolates no variable: a $ or @ before a name or a brace leaves the pattern out.
 */
function perl(): RealPattern[] {
  const found: RealPattern[] = [];
  const literal = /(?:\bqr|=~\s*m?)\/((?:[^/\\\n]|\\.)+)\/([msixpn]*)/g;
  for (const file of filesBelow('/usr/share/perl', (name) => name.endsWith('.pm'))) {
    const text = readFileSync(file, 'latin1');
    const podless = text.replace(/^=[a-z][\s\S]*?^=cut\b/gm, (pod) => pod.replace(/[^\n]/g, ' '));
    for (const m of podless.matchAll(literal)) {
      const body = m[1];
      if (/[$@](?:[\w{:]|\^)/.test(body.replace(/\\./g, ''))) continue;
      const line = podless.slice(0, m.index).split('\n').length;
      found.push({ pattern: body, flags: [...new Set(m[2].replace(/[po]/g, ''))].join(''), origin: `${file}:${line}` });
    }
  }
  return found;
}

/** Emacs's Lisp: every file, or for a quick run the progmodes folder alone. */
function emacs(all: boolean): RealPattern[] {
  const folder = all ? '/usr/share/emacs/28.2/lisp' : '/usr/share/emacs/28.2/lisp/progmodes';
  return jsonLines(run('emacs', ['--batch', '-Q', '-l', join(here, 'extract-emacs.el'), folder]));
}

const extractors = { python, javascript, perl, emacs } as const;
export type SourceFlavor = keyof typeof extractors;

/**
 * The real patterns of one flavor, made once into build/differential/real-FLAVOR.jsonl (or, from
 * fewer files for a quick run, real-FLAVOR-some.jsonl).
 */
export function realPatterns(flavor: SourceFlavor, all: boolean): RealPattern[] {
  const folder = join(top, 'build/differential');
  const file = join(folder, `real-${flavor}${all ? '' : '-some'}.jsonl`);
  if (!existsSync(file)) {
    mkdirSync(folder, { recursive: true });
    const patterns = unique(extractors[flavor](all));
    writeFileSync(`${file}.${process.pid}`, patterns.map((p) => JSON.stringify(p)).join('\n') + '\n');
    renameSync(`${file}.${process.pid}`, file);
  }
  return jsonLines(readFileSync(file, 'utf8'));
}
