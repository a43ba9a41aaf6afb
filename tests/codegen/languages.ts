// How each language's generated code is wrapped into one program, built and run: every case
// becomes a block that prints what it found, and the blocks' outputs are cut apart by a line.

import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { goImports } from '../../workbench/code/imports';
import { indent } from '../../workbench/code/literals';
import { withSubject } from '../../workbench/code/subject';
import type { FlavorId } from '../../flavors/registry';
import type { Family } from './cases';
import { runProgram } from './spawn';

export const separator = '--8<--';

/** One block of a program: the generated lines and what it prints after them. */
export interface Block {
  kind: 'test' | 'find' | 'replace' | 'echo';
  /** The language whose code it holds. */
  language: string;
  imports: string[];
  /** The code as the Code tab shows it, the text's definition included (none for a literal). */
  body: string[];
  /** For a literal: the text, written with the language's own string literal. */
  text: string;
}

export interface Driver {
  id: string;
  /** The language whose code it runs, when the id names a second library for it. */
  language?: string;
  /** Blocks ("replace <case>") where the library itself is known to answer otherwise, and why. */
  knownDifferences?: Readonly<Record<string, string>>;
  flavor: FlavorId;
  family: Family;
  /** The unit of the offsets that `find` prints. */
  unit: 'utf16' | 'codepoint' | 'byte';
  /** What `find` prints for a group that took no part; null: it prints no line. */
  unset: string | null;
  /** Group lines print the group's name or number (JavaScript, TypeScript) rather than its label. */
  groupByName?: boolean;
  /** The programs a build and run needs; the first missing one fails the language. */
  tools: string[];
  /** Characters its literals can't carry in a program (C strings end at NUL, for one). */
  cannotCarry?: RegExp;
  /** Writes the program and runs it, answering its standard output. */
  run(folder: string, blocks: Block[]): Promise<string>;
  /** A toolchain this machine may lack (the .NET SDK): without it the language is skipped and says so. */
  optional?: true;
}

const goBin = '/usr/lib/go-1.19/bin/go';

async function exec(program: string, args: string[], options: { cwd: string; env?: Record<string, string> }): Promise<string> {
  const result = await runProgram(program, args, options);
  if (result.status !== 0) throw new Error(`${program} ${args.join(' ')} failed (${result.status}):
${result.stdout}${result.stderr}`);
  return result.stdout;
}

const unionOf = (blocks: readonly Block[]): string[] => [...new Set(blocks.flatMap((b) => b.imports))];

/** The blocks joined, each printed as `print(kind)` says, with the separator after each. */
function joined(blocks: readonly Block[], each: (block: Block) => string[]): string[] {
  return blocks.flatMap(each);
}

export const drivers: readonly Driver[] = [
  javaScriptDriver('javascript'),
  javaScriptDriver('typescript'),
  {
    id: 'python', flavor: 'python', family: 'backslash', unit: 'codepoint', unset: 'None', tools: ['/usr/bin/python3'],
    async run(folder, blocks) {
      const lines = [...unionOf(blocks), ...joined(blocks, (b, ) => {
        const name = `case_${blocks.indexOf(b)}`;
        return [
          `def ${name}():`,
          ...indent(blockLines(b, { test: "print('true' if matched else 'false')", replace: 'print(result)', echo: 'print(text)' }), 4),
          `${name}()`,
          `print('${separator}')`,
        ];
      })];
      writeFileSync(join(folder, 'main.py'), lines.join('\n') + '\n');
      return exec('/usr/bin/python3', ['main.py'], { cwd: folder, env: { PYTHONIOENCODING: 'utf-8' } });
    },
  },
  {
    id: 'php', flavor: 'pcre2', family: 'brace', unit: 'byte', unset: '', tools: ['php'],
    async run(folder, blocks) {
      // A warning (an undefined variable, say) ends the program as an error would.
      const lines = ['<?php', 'set_error_handler(function (int $level, string $message) { throw new ErrorException($message, 0, $level); });', ...joined(blocks, (b) => {
        const name = `case_${blocks.indexOf(b)}`;
        return [
          `function ${name}() {`,
          ...indent(blockLines(b, { test: "echo ($matched ? 'true' : 'false'), \"\\n\";", replace: 'echo $result, "\\n";', echo: 'echo $text, "\\n";' }), 4),
          '}',
          `${name}();`,
          `echo "${separator}\\n";`,
        ];
      })];
      writeFileSync(join(folder, 'main.php'), lines.join('\n') + '\n');
      return exec('php', ['-d', 'error_reporting=E_ALL', '-d', 'display_errors=stderr', 'main.php'], { cwd: folder });
    },
  },
  {
    id: 'perl', flavor: 'perl', family: 'perl', unit: 'codepoint', unset: '', tools: ['perl'],
    async run(folder, blocks) {
      const lines = ['use strict;', 'use warnings FATAL => "all";', ...new Set(['use utf8;', ...unionOf(blocks)]), "binmode(STDOUT, ':utf8');", ...joined(blocks, (b) => [
        '{',
        ...indent(blockLines(b, { test: 'print(($matched ? "true" : "false") . "\\n");', replace: 'print "$result\\n";', echo: 'print "$text\\n";' }), 4),
        '}',
        `print "${separator}\\n";`,
      ])];
      writeFileSync(join(folder, 'main.pl'), lines.join('\n') + '\n');
      return exec('perl', ['main.pl'], { cwd: folder });
    },
  },
  {
    id: 'ruby', flavor: 'ruby', family: 'ruby', unit: 'codepoint', unset: '', tools: ['ruby'],
    async run(folder, blocks) {
      const lines = ['# encoding: utf-8', ...unionOf(blocks), ...joined(blocks, (b) => {
        const name = `case_${blocks.indexOf(b)}`;
        return [
          `def ${name}`,
          ...indent(blockLines(b, { test: "puts(matched ? 'true' : 'false')", replace: 'puts result', echo: 'puts text' }), 2),
          'end',
          name,
          `puts '${separator}'`,
        ];
      })];
      writeFileSync(join(folder, 'main.rb'), lines.join('\n') + '\n');
      return exec('ruby', ['main.rb'], { cwd: folder });
    },
  },
  {
    id: 'java', flavor: 'java', family: 'java', unit: 'utf16', unset: 'null', tools: ['java'],
    async run(folder, blocks) {
      const lines = [...unionOf(blocks), '', 'public class Main {', ...joined(blocks, (b) => [
        `    static void case${blocks.indexOf(b)}() {`,
        ...indent(blockLines(b, { test: 'System.out.println(matched);', replace: 'System.out.println(result);', echo: 'System.out.println(text);' }), 8),
        '    }',
      ]), '    public static void main(String[] args) {', ...blocks.flatMap((b, i) => [`        case${i}();`, `        System.out.println("${separator}");`]), '    }', '}'];
      writeFileSync(join(folder, 'Main.java'), lines.join('\n') + '\n');
      return exec('java', ['-Dfile.encoding=UTF-8', '-Dstdout.encoding=UTF-8', 'Main.java'], { cwd: folder });
    },
  },
  {
    // Kotlin on the JVM: its Regex is java.util.regex, and its replace takes Java's syntax.
    id: 'kotlin', flavor: 'java', family: 'java', unit: 'utf16', unset: '', tools: ['kotlinc', 'java'],
    async run(folder, blocks) {
      const lines = [...unionOf(blocks), '', ...joined(blocks, (b) => [
        `fun case${blocks.indexOf(b)}() {`,
        ...indent(blockLines(b, { test: 'println(matched)', replace: 'println(result)', echo: 'println(text)' }), 4),
        '}',
      ]), 'fun main() {', ...blocks.flatMap((b, i) => [`    case${i}()`, `    println("${separator}")`]), '}'];
      writeFileSync(join(folder, 'main.kt'), lines.join('\n') + '\n');
      await exec('kotlinc', ['-nowarn', 'main.kt', '-include-runtime', '-d', 'main.jar'], { cwd: folder });
      return exec('java', ['-Dfile.encoding=UTF-8', '-Dstdout.encoding=UTF-8', '-jar', 'main.jar'], { cwd: folder });
    },
  },
  {
    id: 'go', flavor: 'go', family: 'brace', unit: 'byte', unset: '', tools: [goBin],
    async run(folder, blocks) {
      const imports = [...new Set([...unionOf(blocks), 'fmt'])].sort();
      const lines = ['package main', '', ...goImports(imports), '', ...joined(blocks, (b) => [
        `func case${blocks.indexOf(b)}() {`,
        ...indent(blockLines(b, { test: 'fmt.Println(matched)', replace: 'fmt.Println(result)', echo: 'fmt.Println(text)' }), '\t'),
        '}',
      ]), 'func main() {', ...blocks.flatMap((b, i) => [`\tcase${i}()`, `\tfmt.Println("${separator}")`]), '}'];
      writeFileSync(join(folder, 'main.go'), lines.join('\n') + '\n');
      return exec(goBin, ['run', 'main.go'], { cwd: folder, env: { GO111MODULE: 'off', GOCACHE: join(folder, '..', 'gocache'), GOFLAGS: '' } });
    },
  },
  {
    id: 'rust', flavor: 'rust', family: 'brace', unit: 'byte', unset: '', tools: ['/usr/bin/rustc'],
    async run(folder, blocks) {
      const lib = await regexCrate(join(folder, '..', 'rust-regex'));
      const lines = [...new Set(['use regex::Regex;', ...unionOf(blocks)]), '', ...joined(blocks, (b) => [
        '#[allow(unused_variables)]',
        `fn case${blocks.indexOf(b)}() {`,
        ...indent(blockLines(b, { test: 'println!("{}", matched);', replace: 'println!("{}", result);', echo: 'println!("{}", text);' }), 4),
        '}',
      ]), 'fn main() {', ...blocks.flatMap((b, i) => [`    case${i}();`, `    println!("${separator}");`]), '}'];
      writeFileSync(join(folder, 'main.rs'), lines.join('\n') + '\n');
      await exec('/usr/bin/rustc', ['--edition', '2021', '-L', lib, '--extern', `regex=${join(lib, 'libregex.rlib')}`, '-o', 'main', 'main.rs'], { cwd: folder });
      return exec(join(folder, 'main'), [], { cwd: folder });
    },
  },
  cDriver('c', 'musl-gcc'),
  cDriver('c-glibc', 'gcc'),
  cppDriver('cpp', 'g++', []),
  cppDriver('cpp-libc++', 'clang++-14', ['-stdlib=libc++'], {
    'replace empty matches': 'libc++ 14’s std::regex_replace drops the text between empty matches ("----" for "-a--b-")',
  }),
  {
    id: 'shell', flavor: 'posix-ere', family: 'posix', unit: 'byte', unset: null, tools: ['dash', 'grep', 'sed'], cannotCarry: /\0/,
    async run(folder, blocks) {
      // Unset variables are faults, as an undefined name is in the other languages.
      const lines = ['set -u', ...joined(blocks, (b) => [
        ...blockLines(b, { test: '', replace: 'printf \'%s\\n\' "$result"', echo: 'printf \'%s\\n\' "$text"' }),
        `echo '${separator}'`,
      ])];
      writeFileSync(join(folder, 'main.sh'), lines.join('\n') + '\n');
      return exec('dash', ['main.sh'], { cwd: folder });
    },
  },
  {
    id: 'lua', flavor: 'lua', family: 'lua', unit: 'byte', unset: '', tools: ['lua5.4'],
    async run(folder, blocks) {
      const lines = joined(blocks, (b) => [
        'do',
        ...indent(blockLines(b, { test: "print(matched and 'true' or 'false')", replace: 'print(result)', echo: 'print(text)' }), 2),
        'end',
        `print('${separator}')`,
      ]);
      writeFileSync(join(folder, 'main.lua'), lines.join('\n') + '\n');
      return exec('lua5.4', ['main.lua'], { cwd: folder });
    },
  },
  {
    id: 'vim', flavor: 'vim', family: 'backslash', unit: 'byte', unset: '', tools: ['vim'], cannotCarry: /\0/,
    async run(folder, blocks) {
      // Vim script prints to its screen, so the blocks' output is collected and written to a file.
      const lines = ['let g:out = []', ...joined(blocks, (b) => [
        ...blockLines(b, { test: "call add(g:out, matched ? 'true' : 'false')", replace: "call add(g:out, join(getline(1, '$'), \"\\n\"))", echo: "call add(g:out, join(getline(1, '$'), \"\\n\"))" }),
        // The window the code opened for its text.
        'bwipeout!',
        `call add(g:out, '${separator}')`,
      ]), "call writefile(split(join(g:out, \"\\n\") . \"\\n\", \"\\n\", 1), 'out.txt', 'b')"];
      writeFileSync(join(folder, 'main.vim'), lines.join('\n') + '\n');
      await exec('vim', ['-Nu', 'NONE', '-i', 'NONE', '-es', '-c', 'source main.vim', '-c', 'qa!'], { cwd: folder });
      return readFileSync(join(folder, 'out.txt'), 'utf8');
    },
  },
  {
    id: 'elisp', flavor: 'emacs', family: 'emacs', unit: 'codepoint', unset: '', tools: ['emacs'],
    async run(folder, blocks) {
      const lines = [';; -*- coding: utf-8; lexical-binding: t -*-', "(set-language-environment \"UTF-8\")", "(setq coding-system-for-write 'utf-8)", ...joined(blocks, (b) => [
        '(let ((matched nil) (result nil))',
        ...indent(blockLines(b, { test: '(princ (if matched "true\\n" "false\\n"))', replace: '(princ (concat result "\\n"))', echo: '(princ (concat text "\\n"))' }), 2),
        '  (ignore matched result))',
        `(princ "${separator}\\n")`,
      ])];
      writeFileSync(join(folder, 'main.el'), lines.join('\n') + '\n');
      return exec('emacs', ['--batch', '-Q', '-l', 'main.el'], { cwd: folder });
    },
  },
  dotnetDriver('csharp', 'cs', (blocks) => [
    ...unionOf(blocks).filter((line) => line !== 'using System;'), 'using System;', '', 'public static class Program', '{', ...joined(blocks, (b) => [
      `    static void Case${blocks.indexOf(b)}()`,
      '    {',
      ...indent(blockLines(b, { test: 'Console.WriteLine(matched ? "true" : "false");', replace: 'Console.WriteLine(result);', echo: 'Console.WriteLine(text);' }), 8),
      '    }',
    ]), '    public static void Main()', '    {', ...blocks.flatMap((b, i) => [`        Case${i}();`, `        Console.WriteLine("${separator}");`]), '    }', '}',
  ]),
  dotnetDriver('fsharp', 'fs', (blocks) => [
    ...unionOf(blocks), 'open System', '', ...joined(blocks, (b) => [
      `let case${blocks.indexOf(b)} () =`,
      ...indent(blockLines(b, { test: 'printfn "%s" (if matched then "true" else "false")', replace: 'printfn "%s" result', echo: 'printfn "%s" text' }), 4),
      '    ()',
    ]), '', '[<EntryPoint>]', 'let main _ =', ...blocks.flatMap((b, i) => [`    case${i} ()`, `    printfn "${separator}"`]), '    0',
  ]),
  dotnetDriver('vb', 'vb', (blocks) => [
    ...unionOf(blocks), 'Imports System', '', 'Module Program', ...joined(blocks, (b) => [
      `    Sub Case${blocks.indexOf(b)}()`,
      ...indent(blockLines(b, { test: 'Console.WriteLine(If(matched, "true", "false"))', replace: 'Console.WriteLine(result)', echo: 'Console.WriteLine(text)' }), 8),
      '    End Sub',
    ]), '    Sub Main()', ...blocks.flatMap((b, i) => [`        Case${i}()`, `        Console.WriteLine("${separator}")`]), '    End Sub', 'End Module',
  ]),
];

/**
 * C#, F# and Visual Basic: one console program per language, built by the .NET SDK (its packages
 * restored into the cache outside the checkout, as the .NET pack's are) and run on the machine's
 * .NET runtime, in the invariant culture the .NET pack runs in.
 */
function dotnetDriver(id: 'csharp' | 'fsharp' | 'vb', extension: string, program: (blocks: Block[]) => string[]): Driver {
  return {
    id, flavor: 'dotnet', family: 'dollar', unit: 'utf16', unset: '', tools: ['dotnet'], optional: true,
    async run(folder, blocks) {
      const project = [
        `<Project Sdk="Microsoft.NET.Sdk">`,
        '  <PropertyGroup>',
        '    <TargetFramework>net10.0</TargetFramework>',
        '    <OutputType>Exe</OutputType>',
        '    <InvariantGlobalization>true</InvariantGlobalization>',
        '    <Nullable>disable</Nullable>',
        '    <TreatWarningsAsErrors>false</TreatWarningsAsErrors>',
        id === 'vb' ? '    <RootNamespace>Main</RootNamespace>' : '',
        '  </PropertyGroup>',
        id === 'fsharp' ? `  <ItemGroup><Compile Include="Main.fs" /></ItemGroup>` : '',
        '</Project>',
      ];
      writeFileSync(join(folder, `main.${extension}proj`), project.filter((line) => line !== '').join('\n') + '\n');
      writeFileSync(join(folder, `Main.${extension}`), program(blocks).join('\n') + '\n');
      const env = {
        DOTNET_CLI_TELEMETRY_OPTOUT: '1', DOTNET_NOLOGO: '1', DOTNET_CLI_USE_MSBUILD_SERVER: '0',
        NUGET_PACKAGES: process.env.NUGET_PACKAGES ?? join(process.env.XDG_CACHE_HOME ?? join(process.env.HOME ?? '/root', '.cache'), 'glimmet/nuget'),
      };
      await exec('dotnet', ['build', '-c', 'Release', '-o', 'out', '--disable-build-servers', '-nodeReuse:false', '-v', 'quiet', '-nologo'], { cwd: folder, env });
      return exec('dotnet', [join(folder, 'out/main.dll')], { cwd: folder, env });
    },
  };
}

function cDriver(id: string, compiler: string): Driver {
  return {
    id, language: 'c', flavor: 'posix-ere', family: 'posix', unit: 'byte', unset: null, tools: [compiler], cannotCarry: /\0/,
    async run(folder, blocks) {
      const includes = [...new Set(['#include <locale.h>', '#include <stdio.h>', '#include <stdlib.h>', ...unionOf(blocks)])];
      const lines = ['#define _GNU_SOURCE', ...includes, '', ...joined(blocks, (b) => [
        `static int case${blocks.indexOf(b)}(void) {`,
        ...indent(blockLines(b, { test: 'printf("%s\\n", matched ? "true" : "false");', replace: 'printf("%s\\n", result);\nfree(result);', echo: 'printf("%s\\n", text);' }), 4),
        '    return 0;',
        '}',
      ]), 'int main(void) {', '    setlocale(LC_ALL, "C.UTF-8");', ...blocks.flatMap((b, i) => [`    if (case${i}() != 0) return 1;`, `    printf("${separator}\\n");`]), '    return 0;', '}'];
      writeFileSync(join(folder, 'main.c'), lines.join('\n') + '\n');
      await exec(compiler, ['-std=c11', '-Wall', '-Werror', '-Wno-unused-variable', '-O0', '-o', 'main', 'main.c'], { cwd: folder });
      return exec(join(folder, 'main'), [], { cwd: folder });
    },
  };
}

function cppDriver(id: string, compiler: string, flags: string[], knownDifferences?: Record<string, string>): Driver {
  return {
    id, language: 'cpp', flavor: 'cpp-ecmascript', family: 'dollar', unit: 'byte', unset: '', tools: [compiler], cannotCarry: /\0/, knownDifferences,
    async run(folder, blocks) {
      const includes = [...new Set(['#include <iostream>', ...unionOf(blocks)])];
      const lines = [...includes, '', ...joined(blocks, (b) => [
        `static int case${blocks.indexOf(b)}() {`,
        ...indent(blockLines(b, { test: 'std::cout << (matched ? "true" : "false") << "\\n";', replace: 'std::cout << result << "\\n";', echo: 'std::cout << text << "\\n";' }), 4),
        '    return 0;',
        '}',
      ]), 'int main() {', ...blocks.flatMap((b, i) => [`    case${i}();`, `    std::cout << "${separator}\\n";`]), '}'];
      writeFileSync(join(folder, 'main.cc'), lines.join('\n') + '\n');
      await exec(compiler, ['-std=c++17', ...flags, '-Wall', '-Werror', '-O0', '-o', 'main', 'main.cc'], { cwd: folder });
      return exec(join(folder, 'main'), [], { cwd: folder });
    },
  };
}

/**
 * A block's lines: the generated code (which defines the text itself) and the line that prints
 * what it found; `find` prints by itself. A literal's block defines the text as the code does and
 * prints it.
 */
function blockLines(block: Block, lines: { test: string; replace: string; echo: string }): string[] {
  if (block.kind === 'echo') return withSubject(block.language, block.text, lines.echo.split('\n'));
  const line = block.kind === 'find' ? '' : lines[block.kind];
  return [...block.body, ...(line === '' ? [] : line.split('\n'))];
}

function javaScriptDriver(id: 'javascript' | 'typescript'): Driver {
  const typed = id === 'typescript';
  return {
    id, flavor: 'javascript', family: 'dollar', unit: 'utf16', unset: 'undefined', groupByName: true, tools: ['node'],
    async run(folder, blocks) {
      const lines = joined(blocks, (b) => [
        '{',
        ...indent(blockLines(b, { test: 'console.log(String(matched))', replace: 'console.log(result)', echo: 'console.log(text)' }), 2),
        '}',
        `console.log('${separator}')`,
      ]);
      const source = join(folder, typed ? 'main.ts' : 'main.mjs');
      writeFileSync(source, lines.join('\n') + '\n');
      if (!typed) return exec('node', [source], { cwd: folder });
      const top = join(folder, '..', '..', '..');
      const config = { compilerOptions: { strict: true, noEmit: true, target: 'es2022', lib: ['es2022', 'dom'], types: [] }, files: ['main.ts'] };
      writeFileSync(join(folder, 'tsconfig.json'), JSON.stringify(config));
      await exec(join(top, 'node_modules/.bin/tsc'), ['-p', folder], { cwd: folder });
      await exec(join(top, 'node_modules/.bin/esbuild'), [source, '--outfile=main.mjs', '--log-level=error'], { cwd: folder });
      return exec('node', ['main.mjs'], { cwd: folder });
    },
  };
}

/**
 * Debian's regex crate (librust-regex-dev) built with rustc alone, offline, once: its Unicode
 * features on, and the literal optimisations, which need crates Debian ships apart, off.
 */
export async function regexCrate(folder: string): Promise<string> {
  const registry = '/usr/share/cargo/registry';
  if (existsSync(join(folder, 'libregex.rlib'))) return folder;
  mkdirSync(folder, { recursive: true });
  const syntax = readdirSync(registry).find((name) => name.startsWith('regex-syntax-'));
  const regex = readdirSync(registry).find((name) => /^regex-\d/.test(name));
  if (!syntax || !regex) throw new Error(`the regex crate is missing from ${registry}: install librust-regex-dev`);
  const unicode = ['unicode', 'unicode-age', 'unicode-bool', 'unicode-case', 'unicode-gencat', 'unicode-perl', 'unicode-script', 'unicode-segment'];
  const features = (list: string[]) => list.flatMap((f) => ['--cfg', `feature="${f}"`]);
  const common = ['--edition', '2018', '--crate-type', 'rlib', '-C', 'opt-level=1', '--cap-lints', 'allow'];
  await exec('/usr/bin/rustc', [...common, '--crate-name', 'regex_syntax', ...features([...unicode, 'default']), join(registry, syntax, 'src/lib.rs'), '-o', 'libregex_syntax.rlib'], { cwd: folder });
  await exec('/usr/bin/rustc', [
    ...common, '--crate-name', 'regex', ...features([...unicode, 'std', 'perf-cache', 'perf-dfa', 'perf-inline']),
    '--extern', 'regex_syntax=libregex_syntax.rlib', join(registry, regex, 'src/lib.rs'), '-o', 'libregex.rlib.part',
  ], { cwd: folder });
  renameSync(join(folder, 'libregex.rlib.part'), join(folder, 'libregex.rlib'));
  return folder;
}

/** A fresh folder for one language's program under build/codegen. */
export function programFolder(top: string, id: string): string {
  const folder = join(top, 'build/codegen', id);
  if (!existsSync(folder)) mkdirSync(folder, { recursive: true });
  return folder;
}
